// Result rasters of the sub-grid path, from plain row arrays and a stride.
#pragma once

#include <cstdint>

#include "core/records.h"

// Row arrays of the sub-grid path, row stride pitch.
struct SubGridRasterGrids {
  int32_t xsz, ysz, pitch;
  double depth_threshold;
  const double *h, *dem, *qx, *qy, *vx, *vy, *bank_depth, *max_h, *max_h_time, *first_wet_time,
      *wet_duration, *max_vc, *max_vcd, *max_hazard, *max_vx, *max_vy;
};

// Sub-grid cells and flows, row-slotted with one stride.
struct SubGridChannelArrays {
  int32_t row_stride;  // 0: the run has no sub-grid cell
  const int32_t *cell_count, *cell_index, *cell_wide;
  const double *cell_width, *cell_bankfull;
  const int32_t *flow_count, *flow_cell_index;  // 2s first / 2s+1 second padded index
  const double *flow_q, *flow_v;
  const double* edge_channel_q;  // edge ring of 2(xsz+ysz) slots
};

void write_regular_output(const char* root, const SubGridRasterGrids* grids,
                          const SubGridChannelArrays* channels, double* scratch[3],
                          const States* Statesptr, const Pars* Parptr);
void WriteOutput(const char* root, const SubGridRasterGrids* grids, double* scratch,
                 const States* Statesptr, const Pars* Parptr);
