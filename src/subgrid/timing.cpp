#include "subgrid/timing.h"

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
    for (int32_t c = wet.first < 0 ? 0 : wet.first; c < wet.end; c++) {
      const int64_t i = o + c;
      const double d = h[i];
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
      if (!(d > thr)) wet_duration[i] += D;
      if (e > max_h[i]) {
        max_h[i] = e;
        max_h_time[i] = T;
      }
    }
  }
}
