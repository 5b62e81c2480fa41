/*
 * Keeps the running records of a sub-grid run: first wet time, wet duration, and the peaks of
 * depth, speed and hazard. The inundation pass takes one block of rows and the hazard pass one
 * row, each writing only to cells of its own rows. Both update the grids in place, so they build
 * on the values left by earlier calls.
 */
#include "subgrid/timing.h"

#include <cmath>

#include "core/records.h"

// Floodplain cells count by their depth above the bank; channel cells by
// their depth above the bed, gaining wet time here only when the floodplain
// pass did not count them.
void SGC2_Inundation_block(int32_t block, int32_t pitch, const double* h,
                           const SubGridRowList* rows, const WetDryRowBound* bounds,
                           double* first_wet_time, double* wet_duration, double* max_h,
                           double* max_h_time, double thr, double T, double D) {
  const ColumnRange rows_of = bounds->blocks[block];
  for (int32_t r = rows_of.first; r < rows_of.end; r++) {
    const int64_t o = static_cast<int64_t>(r) * pitch;
    const ColumnRange wet = bounds->wet[r];
    // A row with no wet cell holds {xsz, -1}, so the loop does not run.
    for (int32_t c = wet.first < 0 ? 0 : wet.first; c < wet.end; c++) {
      const int64_t i = o + c;
      const double d = h[i];
      // Written as a negation so that a NaN depth is skipped too.
      if (!(d > thr)) continue;
      if (first_wet_time[i] == kNoData) first_wet_time[i] = T;
      wet_duration[i] += D;
      if (d > max_h[i]) {
        max_h_time[i] = T;
        max_h[i] = d;
      }
    }
    const int64_t first = static_cast<int64_t>(r) * rows->row_stride;
    const SubGridCellInfo* cells = &rows->cells;
    for (int64_t k = first; k < first + rows->cell_count[r]; k++) {
      const int64_t i = cells->index[k];
      const double d = h[i];
      const double e = d + cells->bankfull_depth[k];
      if (!(e > thr)) continue;
      if (first_wet_time[i] == kNoData) first_wet_time[i] = T;
      // With thr 0.01 and bankfull depth 1, d = -0.3 gives e = 0.7 and adds D here; d = 0.2 was
      // already timed above.
      if (!(d > thr)) wet_duration[i] += D;
      if (e > max_h[i]) {
        max_h[i] = e;
        max_h_time[i] = T;
      }
    }
  }
}

namespace {

inline bool IsEmpty(ColumnRange r) { return r.first >= r.end; }

// The smallest range that holds both; an empty range adds nothing.
inline ColumnRange Union(ColumnRange a, ColumnRange b) {
  if (IsEmpty(b)) return a;
  if (IsEmpty(a)) return b;
  return {a.first < b.first ? a.first : b.first, a.end > b.end ? a.end : b.end};
}

// Returns b when a is NaN, so the argument order matters.
inline double Larger(double a, double b) { return a > b ? a : b; }

}  // namespace

void SGC2_UpdateHazard_row(int32_t r, int64_t o, int32_t ysz, int32_t pitch, const double* vx,
                           const double* vy, const double* h, const double* bank_depth, double* max_vc,
                           double* max_vcd, double* max_hazard, const WetDryRowBound* bounds) {
  const ColumnRange own = bounds->flow[r];
  // Own range {5, 8} widens to {4, 9}; a neighbour's {2, 6} makes it {2, 9}, then terrain {3, 20}
  // cuts it to {3, 9}.
  ColumnRange win = IsEmpty(own) ? own : ColumnRange{own.first - 1, own.end + 1};
  if (r > 0) win = Union(win, bounds->flow[r - 1]);
  if (r < ysz - 1) win = Union(win, bounds->flow[r + 1]);
  const ColumnRange hb = bounds->h_bounds[r];
  int32_t first = win.first > hb.first ? win.first : hb.first;
  if (first < 0) first = 0;
  const int32_t end = win.end < hb.end ? win.end : hb.end;
  for (int32_t c = first; c < end; c++) {
    const int64_t i = o + c;
    const double u = Larger(std::fabs(vx[i]), std::fabs(vx[i + 1]));
    const double v = Larger(std::fabs(vy[i]), std::fabs(vy[i + pitch]));
    const double speed = std::sqrt(u * u + v * v);
    const double depth = h[i] + bank_depth[i];
    // A NaN product leaves the old maximum standing.
    max_hazard[i] = Larger((speed + 1.5) * depth, max_hazard[i]);
    if (speed > max_vc[i]) {
      max_vc[i] = speed;
      // Depth at the moment of peak speed, not the peak depth.
      max_vcd[i] = depth;
    }
  }
}
