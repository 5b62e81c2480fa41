// Weirs and bridges of the sub-grid path: their layout by rows, and the
// discharge each one sets on its face in every step.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Lays out the structures of one kind (WT_WEIR or WT_BRIDGE) of the weir
// file row by row.  face_flow_x / face_flow_y map each padded face to its
// sub-grid flow slot (-1 none).  A bridge without a channel flow beyond
// each of its two cells, with no opening above the floodplain or with no
// width ends the run with an ERROR naming it.  With weirs off the layout
// stays empty.
void InitWeirStructure(int32_t kind, WeirLayout* layout, int32_t ysz, int32_t xsz, int32_t S,
                       const int32_t* face_flow_x, const int32_t* face_flow_y, double g,
                       const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                       const SGCprams* SGCptr, int verbose);

// Discharge of weir w from cell a to cell b (negative from b to a).
// forward is the direction of a flow from a to b, backward of one from b
// to a; a one-way weir passes only its own direction.  The upstream cell
// gives at most half of its water per step and none below the crest.
// Widens the flow range of the first cell's row when it carries water.
double CalcWeirQ(const WeirLayout* weirs, int64_t a, int64_t b, int32_t w, double thr, double dt,
                 const double* h, const double* volume, WetDryRowBound* bounds, int32_t forward,
                 int32_t backward);

// Values of the bridge kernel that are the same for every bridge of a step.
struct BridgeStep {
  double g;
  double dt;
  double t;           // simulation time, for the warning
  double thr;         // depth threshold
  double max_froude;
};

// Discharge of bridge w from cell a to cell b over the flow distance L;
// reads the inertia states flow_q[w] and channel_q[w] and the channel
// discharges beside it, and keeps the channel part in channel_q[w].
double CalcBridgeQ(WeirLayout* bridges, int64_t a, int64_t b, int32_t w, double L, const BridgeStep* step,
                   const double* h, WetDryRowBound* bounds, const SubGridState* state);

// A bridge whose flow regime could not be told from its levels (levels
// that are not numbers) takes its free-surface flow; each such step is
// counted per bridge.  Said once, when first seen, and with the count at
// the end of the run; called by one thread between steps, so the lines do
// not depend on the thread count.
void ReportBridgeCalcFails(WeirLayout* bridges, bool end_of_run);

// Flow area of the face of weir w between cells a and b: its width times
// the head of the higher level over the crest (0 at or below the crest).
double WeirFlowArea(const WeirLayout* weirs, int32_t w, const double* h, int64_t a, int64_t b);

// Flow area of the face of bridge w between cells a and b: the channel
// section under the deck (up to the higher level, no higher than the
// soffit) and the opening beside it above the floodplain (no higher than
// the soffit).
double BridgeFlowArea(const WeirLayout* bridges, int32_t w, const double* h, int64_t a, int64_t b);

// The weirs of row r: x faces of the row, then the y faces below it; each
// discharge goes to the face total and to flow_q.
void SGC2_UpdateWeirsFlow_row(int32_t r, int32_t pitch, double thr, double dt, const double* h,
                              const double* volume, double* qx, double* qy, WetDryRowBound* bounds,
                              WeirLayout* weirs);

// The bridges of row r, likewise; L is row_dx[r] for x faces and row_dy[r]
// for y faces.
void SGC2_UpdateBridgesFlow_row(int32_t r, int32_t pitch, const double* row_dx, const double* row_dy,
                                const double* h, double* qx, double* qy, WetDryRowBound* bounds,
                                const SubGridState* state, WeirLayout* bridges,
                                const BridgeStep* step);
