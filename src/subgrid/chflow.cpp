#include "subgrid/chflow.h"

#include <cmath>

#include "subgrid/cuberoot.h"
#include <cstdio>

namespace {

// Water depth above the higher of the two channel beds.
inline double ChannelFlowDepth(const SubGridCellInfo* c, int64_t ea, int64_t eb, const double* h) {
  const double ya = c->DEM[ea] + h[c->index[ea]], yb = c->DEM[eb] + h[c->index[eb]];
  const double za = c->DEM[ea] - c->bankfull_depth[ea], zb = c->DEM[eb] - c->bankfull_depth[eb];
  return (ya > yb ? ya : yb) - (za > zb ? za : zb);
}

}  // namespace

// Rectangular section of the narrower channel (the second on a tie):
//   A = w hflow, R = A / (w + 2 min(hflow, d)),
//   Q = (q0 - g dt A S) / (1 + dt gn2 |q0| / (R^(4/3) A)),  S = (yb - ya) / L,
// capped at max_froude sqrt(g R) A.  The face total is the floodplain
// discharge on the part of the face the channel leaves, plus Q.
void ProcessSubGridQBlock(int32_t r, int32_t pitch, double thr, double dt, double g,
                          const SubGridRowList* rows, SubGridState* state, const double* h,
                          WetDryRowBound* bounds, double* qx, double* qy, double* qx_fp,
                          double* qy_fp, double max_froude) {
  const int32_t count = rows->row_count[r];
  if (count == 0) return;
  const SubGridCellInfo* c = &rows->flow_cells;
  const int64_t first = static_cast<int64_t>(r) * rows->row_stride;
  for (int64_t s = first; s < first + count; s++) {
    const int64_t ea = 2 * s, eb = 2 * s + 1;
    const int64_t ia = c->index[ea], ib = c->index[eb];
    double Q = 0.0, share = 0.0;
    const double da = c->bankfull_depth[ea], db = c->bankfull_depth[eb];
    if (h[ia] + da > thr || h[ib] + db > thr) {
      const double ya = c->DEM[ea] + h[ia], yb = c->DEM[eb] + h[ib];
      const double hflow = ChannelFlowDepth(c, ea, eb, h);
      if (hflow > thr) {
        const double wa = c->SGCwidth[ea], wb = c->SGCwidth[eb];
        const double w = wb > wa ? wa : wb;
        const double d = wb > wa ? da : db;
        const double A = w * hflow;
        const double R = A / (w + 2.0 * (hflow < d ? hflow : d));
        share = w / rows->flow_width[s];
        if (share > 1.0) share = 1.0;
        const double S = (yb - ya) / rows->flow_length[s];
        const double q0 = state->flow_q[s];
        Q = (q0 - g * dt * A * S) /
            (1.0 + dt * rows->flow_gn2[s] * std::fabs(q0) / (Pow43(R) * A));
        const double Qmax = std::sqrt(g * R) * max_froude * A;
        if (!(Qmax > std::fabs(Q))) Q = std::copysign(Qmax, Q);
      }
    }
    state->flow_q[s] = Q;
    state->flow_share[s] = share;
  }
  for (int64_t s = first; s < first + count; s++) {
    const int64_t ia = c->index[2 * s], ib = c->index[2 * s + 1];
    const double Q = state->flow_q[s], share = state->flow_share[s];
    double* total = nullptr;
    double* fp = nullptr;
    if (ib == ia + 1) {
      total = qx;
      fp = qx_fp;
    } else if (ib == ia + pitch) {
      total = qy;
      fp = qy_fp;
    } else {
      printf("d8\n");
    }
    if (total != nullptr) {
      if (share < 1.0) {
        total[ib] = fp[ib] * (1.0 - share) + Q;
      } else {
        fp[ib] = 0.0;
        total[ib] = Q;
      }
    }
    if (Q == 0.0 && !(share > 0.0)) continue;
    ColumnRange* range = &bounds->flow[c->y[2 * s]];
    const int32_t x = c->x[2 * s];
    if (x < range->first) range->first = x;
    if (x + 1 > range->end) range->end = x + 1;
  }
}

// v = Q / min(hflow wa, hflow wb) for flows with |Q| above thr; a flow
// without discharge keeps its velocity while both its cells hold water and
// stops when one of them runs dry.
void SGC2_UpdateVelocitySubGrid_block(int32_t r, double thr, const SubGridRowList* rows,
                                      SubGridState* state, const double* h) {
  const int32_t count = rows->row_count[r];
  const SubGridCellInfo* c = &rows->flow_cells;
  const int64_t first = static_cast<int64_t>(r) * rows->row_stride;
  for (int64_t s = first; s < first + count; s++) {
    const double hflow = ChannelFlowDepth(c, 2 * s, 2 * s + 1, h);
    if (!(std::fabs(state->flow_q[s]) > thr) || !(hflow > thr)) {
      const bool dry = !(h[c->index[2 * s]] + c->bankfull_depth[2 * s] > thr) ||
                       !(h[c->index[2 * s + 1]] + c->bankfull_depth[2 * s + 1] > thr);
      if (dry) state->flow_v[s] = 0.0;
      continue;
    }
    const double wa = c->SGCwidth[2 * s], wb = c->SGCwidth[2 * s + 1];
    state->flow_v[s] = state->flow_q[s] / (hflow * (wa < wb ? wa : wb));
  }
}
