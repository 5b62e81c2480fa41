// Diffusive wave river channels: the continuity of every channel cell and
// the momentum without inertia (bed slope, water-surface gradient, Manning
// friction) of every interval between two cells, solved implicitly for each
// segment by Newton's method on a five-wide band.
#pragma once

#include <array>
#include <vector>

#include "classic/channels.h"

// One Jacobian row: entry k is the derivative by variable row - 2 + k.
using BandRow = std::array<double, 5>;
// The multipliers of one row of the band factorisation.
using BandMultipliers = std::array<double, 2>;

// Downstream conditions of a segment's last cell.
enum DownstreamType : int32_t {
  DS_LEVEL = 0,   // a water level: HFIX, HVAR, or the level of the cell a tributary joins
  DS_FREE = 1,    // free outfall at normal depth
  DS_RATING = 2,  // the level a rating gives for the outflow discharge
};

// What the residual and the Jacobian of one segment read.  The unknowns
// are A0, Q0, A1, Q1, ... (the flow area of each cell and the discharge it
// passes on downstream).
struct DiffusiveSegment {
  int n;
  const double* width;
  const double* manning;
  const double* slope_root;
  const double* spacing;
  const CellStorage* storage;
  double dt;
  double qin;            // discharge entering cell 0
  const double* inflow;  // lateral and point inflow of each cell (m3/s; < 0 where water leaves)
  int32_t type;          // DownstreamType
  double depth;          // DS_LEVEL: the downstream depth
  const TimeSeries* rating;  // DS_RATING: level against discharge
  double bed;            // DS_RATING: bed of the last cell
  double free_slope;     // DS_FREE: bed slope of the outfall
  double free_root;      // DS_FREE: its root (the outfall uses its size)
};

// Residual F (2n entries) at the iterate cur, from the state old at the
// start of the step.
void calcF(const std::vector<double>& old, const std::vector<double>& cur, std::vector<double>* F,
           const DiffusiveSegment& d);
// The band rows of the Jacobian of calcF at cur (the derivatives of every
// row, the outfall rows included).
void calcJ(const std::vector<double>& cur, std::vector<BandRow>* J, const DiffusiveSegment& d);

// Band LU factorisation with partial pivoting of the N rows of a (two
// sub-diagonals, two super-diagonals) in place; multipliers into al,
// interchanges into indx.  A zero pivot becomes 1e-20.
void bandec(std::vector<BandRow>* a, std::vector<BandMultipliers>* al, std::vector<int>* indx);
// Solves the factorised system for the right-hand side b in place.
void banbks(const std::vector<BandRow>& a, const std::vector<BandMultipliers>& al, const std::vector<int>& indx,
            std::vector<double>* b);

// Advances the segments of one river by one channel step of data.dt: one
// Newton solve of the whole step; where it does not converge, withdrawals
// taken first from the water there and the step halved as often as needed
// (at most 6 times, a smallest sub-step that still fails taken by the
// kinematic rule, which always has a solution); every step closes the
// continuity exactly.
void DiffusiveRiver(const ChannelStepData& data, RiverRange river, RiverResult* result);
