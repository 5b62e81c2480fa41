// Result rasters of the sub-grid path, from plain row arrays and a stride:
// the snapshot rasters of a save time and the end-of-run rasters.
#pragma once

#include <cstdint>

#include "core/records.h"

// Row arrays of the sub-grid path, row stride pitch: cell grids and x-face
// grids ysz rows, y-face grids ysz + 1 rows.  h is the depth above the
// floodplain surface, h + bank_depth the total depth; max_h holds the total
// depth in channel cells.  Grids a run does not keep may be null when the
// switches that write them are off.
struct SubGridRasterGrids {
  int32_t xsz, ysz, pitch;
  double depth_threshold;
  const double *h, *dem, *qx, *qy, *vx, *vy, *bank_depth, *max_h, *max_h_time, *first_wet_time,
      *wet_duration, *max_vc, *max_vcd, *max_hazard, *max_vx, *max_vy;
};

// Sub-grid cells and flows, row-slotted with one stride: row r holds
// cell_count[r] cells and flow_count[r] flows in slots r * row_stride + k.
// Indices are padded cell indices (column + pitch * row).
struct SubGridChannelArrays {
  int32_t row_stride;  // 0: the run has no sub-grid cell
  const int32_t *cell_count, *cell_index, *cell_wide;
  const double *cell_width, *cell_bankfull;
  const int32_t *flow_count, *flow_cell_index;  // 2s first / 2s+1 second padded index
  const double *flow_q, *flow_v;
  const double* edge_channel_q;  // channel discharge of the edge ring's 2(xsz+ysz) slots
};

// Snapshot rasters numbered with Pars.save_number, as the switches of
// States ask.  scratch holds three grids of (ysz + 1) * pitch doubles each.
void write_regular_output(const char* root, const SubGridRasterGrids* grids,
                          const SubGridChannelArrays* channels, double* scratch[3],
                          const States* Statesptr, const Pars* Parptr);
// End-of-run rasters (timing, maxima), without a number; scratch as above.
void WriteOutput(const char* root, const SubGridRasterGrids* grids, double* scratch,
                 const States* Statesptr, const Pars* Parptr);
