// What the river channel solvers share: the rivers of the river index, the
// water a channel cell stores, Manning's conveyance of a wide rectangular
// channel, and the inputs of one channel step, which the calling thread
// works out before the rivers are solved in parallel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/records.h"

// Segments [first, end) of one river.
struct RiverRange {
  int first;
  int end;
};

// Rivers of the river index; without one, a single river holds every segment.
inline int RiverCount(const std::vector<int>* rivers) {
  return (rivers == nullptr || rivers->empty()) ? 1 : static_cast<int>(rivers->size());
}

inline RiverRange RiverOf(const std::vector<int>* rivers, int r, int segments) {
  if (rivers == nullptr || rivers->empty()) return {0, segments};
  const int first = r == 0 ? 0 : (*rivers)[static_cast<size_t>(r - 1)];
  return {first, std::min((*rivers)[static_cast<size_t>(r)], segments)};
}

// A tributary's last cell lies in the segment it joins.
inline bool IsJunctionCell(const ChannelSegmentType& seg, bool tributary, int k) {
  return tributary && k == seg.cell_count - 1;
}

inline int GridCell(const ChannelSegmentType& seg, int k, int xsz) { return seg.ChanX[k] + seg.ChanY[k] * xsz; }

// Water a channel cell holds per metre of channel.  In the channel it is the
// flow area A; with overbank storage the water above the bank also spreads
// over the rest of the cell, (dx - w) per metre of depth above the bank.
struct CellStorage {
  double overbank_ratio;  // (dx - w) / w; 0 without overbank storage
  double bank_area;       // flow area at bank level, w times the bank height
};

inline double Storage(const CellStorage& c, double A) {
  return A + c.overbank_ratio * std::max(0.0, A - c.bank_area);
}
// The flow area that stores S per metre: the inverse of Storage.
inline double StorageArea(const CellStorage& c, double S) {
  if (!(S > c.bank_area)) return std::max(S, 0.0);
  return c.bank_area + (S - c.bank_area) / (1.0 + c.overbank_ratio);
}
// dS/dA.
inline double StorageSlope(const CellStorage& c, double A) {
  return A > c.bank_area ? 1.0 + c.overbank_ratio : 1.0;
}

// The storage of cell k of a segment: overbank only on cells that show
// their depth in the grid, and where the cell is wider than the channel.
inline CellStorage StorageOf(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                             const ChannelSegmentType& seg, int k) {
  const double w = seg.Width[k];
  const bool owner = seg.owner != nullptr && seg.owner[k] == 1;
  if (!(Statesptr->overbank_storage == 1 && owner && Parptr->dx > w)) return {0.0, 0.0};
  const double bed = Arrptr->DEM[GridCell(seg, k, Parptr->xsz)];
  return {(Parptr->dx - w) / w, w * std::max(0.0, seg.BankZ[k] - bed)};
}

// The smallest non-zero |slope_root| of a segment, none when it is flat
// all along: the slope a flat outfall or a flat start takes.
inline double SmallestSlopeRoot(const ChannelSegmentType& seg, double none) {
  double root = 0.0;
  for (int k = 0; k < seg.cell_count; k++) {
    const double r = std::fabs(seg.slope_root[k]);
    if (r > 0.0 && (root == 0.0 || r < root)) root = r;
  }
  return root > 0.0 ? root : none;
}

// Conveyance a = s / (n w^(2/3)) of a wide channel: Q = a A^(5/3).
inline double Conveyance(double slope_root, double n, double w) {
  return std::fabs(slope_root) / (n * std::pow(w, 2.0 / 3.0));
}

// Flow area of discharge Q at normal depth: (|Q| n w^(2/3) / |s|)^0.6.
inline double NormalArea(double Q, double slope_root, double n, double w) {
  return std::pow(std::fabs(Q) * n * std::pow(w, 2.0 / 3.0) / std::fabs(slope_root), 0.6);
}

// Inputs of one segment for one channel step, worked out on the calling
// thread (every series is evaluated there, once per step).
struct SegmentInputs {
  double upstream;                // discharge entering cell 0: QFIX, QVAR, else 0
  std::vector<double> point;      // point inflow of each cell but the first: QFIX, QVAR
  std::vector<double> lateral;    // floodplain inflow of each cell over the step (m3/s)
  int32_t downstream;             // main channel: QID_FREE, QID_HFIX, QID_HVAR or QID_RATE
  double level;                   // downstream level of HFIX and HVAR
  const TimeSeries* rating;       // RATE: the level against discharge
  double free_slope;              // bed slope of the FREE outflow
  double free_root;               // and its square root, signed as the slope root
};

// Point inflow of cell k: the boundary inflow, and at a junction the
// discharge the tributary delivers in this step.
inline double PointInflow(const ChannelSegmentType& seg, const SegmentInputs& in, int k) {
  return seg.Q_Ident[k] == QID_TRIB ? seg.Q_Val[k] : in.point[k];
}

// What the solve of one river returns to the calling thread.
struct RiverResult {
  double inflow = 0.0;   // boundary discharge that entered the river (m3/s)
  double outflow = 0.0;  // discharge of its main channel's last cell
  double last_depth = 0.0;
  double shortfall = 0.0;  // boundary discharge asked for but not there to be taken (m3/s, <= 0)
  std::vector<int> unconverged;  // segments whose Newton solve took its last pass
  std::vector<int> kinematic;    // segments whose step was finished by the kinematic rule
};

// Everything the solvers of one channel step read.
struct ChannelStepData {
  double dt;
  const States* states;
  const Pars* pars;
  const Solver* solver;
  Arrays* arrays;
  std::vector<ChannelSegmentType>* segments;
  const std::vector<SegmentInputs>* inputs;
};

// The main channel's downstream condition, decided from its last cell: the
// four downstream codes, FREE with the channel slope for any other code.
inline bool HasDownstreamCode(int32_t code) {
  return code == QID_FREE || code == QID_HFIX || code == QID_HVAR || code == QID_RATE;
}
