// Row structures of the sub-grid path.  Every record is created value-initialised
// (all 0), filled once at set-up and kept for the run; arrays come from memory_allocate.
// -1 marks "none" in every index list.
#pragma once
#include <cstdint>
#include "core/records.h"  // TimeSeries, SGCprams, OutputParams

// Columns first .. end-1 of one row.  Empty when first >= end (an all-no-data row is
// {0, 0}; no kernel may start a loop at first-1 < 0 or read column -1).
struct ColumnRange { int32_t first; int32_t end; };

struct WetDryRowBound {
  ColumnRange* wet;        // [ysz] columns with h > thr; no wet cell: {xsz, -1}
  ColumnRange* wet_prev;   // [ysz] wet as it was before the last depth update
  ColumnRange* flow;       // [ysz] columns the flow kernels visit; = wet between steps,
                           //       widened by channel flows, edge cells (weirs, dams later)
  ColumnRange* flow_start; // [ysz] copy of flow taken after every widening of the
                           //       step (end of phase 5); read by neighbour rows in phase 7
  ColumnRange* h_bounds;   // [ysz] first..last terrain column + 1 (set-up, never changes)
  int32_t block_count;     // one per thread of the current team
  ColumnRange* blocks;     // [block_count] rows first..end-1 of each block, {-1,-1} if none
};

// A list of n cells (embedded in other records); n entries per array.
struct SubGridCellInfo {
  int32_t count;
  int32_t* x;               // column
  int32_t* y;               // row
  int32_t* index;           // padded index x + S*y
  double* row_area;         // cell area of row y (cell_areas of its first cell)
  double* DEM;              // floodplain (bank) surface
  double* SGCwidth;         // channel width (> 0 for a channel)
  double* bankfull_depth;   // sgc_bankfull
  double* bankfull_volume;  // sgc_bankfull_volume (= ChannelVolume at the bank-full depth)
  double* volume_coef;      // sgc_volume_coef c of V = c y^e
  double* volume_exponent;  // e of V = c y^e (1; 1 + 1/sl for type 2; 1.5 type 5)
  double* surface_share;    // width of the water surface at the bank over SGCwidth (0.5 types 3, 4; else 1)
  int32_t* group;           // channel class (index into SGCprams)
  int32_t* wide;            // 1 when SGCwidth >= 0.5 (dx + dy) of row y
};

struct SubGridFlowLookup { int32_t west, north, east, south; };  // flow slots, -1 none

struct SubGridRowList {
  int32_t row_stride;            // E: max(cells per row, flows per row) rounded up to 8; 0 if none
  int32_t* row_count;            // [ysz] flows of each row
  int32_t* cell_count;           // [ysz] sub-grid cells of each row
  double* flow_length;           // [ysz*E] 0.5 d (m_a + m_b), d = cell size along the flow
  double* flow_gn2;              // [ysz*E] g n_a n_b with a channel n grid, else g n2(class a)
  double* flow_width;            // [ysz*E] cell size across the flow
  SubGridCellInfo flow_cells;    // 2*ysz*E entries: 2s first cell, 2s+1 second cell
  int32_t* flow_cell_slots;      // [2*ysz*E] cell slots of the two cells
  SubGridFlowLookup* lookup;     // [ysz*E] per cell slot
  SubGridCellInfo cells;         // ysz*E entries; cells.count = total sub-grid cells
};

struct SubGridState {            // [ysz*E] each, per flow slot, 0 at start
  double* flow_q;                // channel discharge (inertia state), + from first to second cell
  double* flow_share;            // share of the face width taken by the channel, 0..1
  double* flow_v;                // channel velocity (last computed)
};

struct WaterSource {             // n slots
  int32_t count;
  int32_t* type;                 // BC_* code
  double* value;                 // level, discharge per unit width or slope; HVAR/QVAR points:
                                 // refreshed from series every step (phase 2)
  TimeSeries** series;           // owned by BoundCs; null when none
  SubGridCellInfo cells;         // the slot's cell
  double* Q;                     // floodplain discharge state (point FREE)
  double* Qprev;                 // channel discharge state (edge: signed like the faces)
  double* gn2;                   // g n^2, n = manning of the cell or fpfric
  double* gn2SGC;                // g n_sgc(cell)^2 with the channel grid, else g * SGCprams.n[class]
};

struct BoundaryCondition {
  WaterSource sources;           // 2(xsz+ysz) ring slots, numbered as the edge ring (core/geometry.h)
  double Qin, Qout;              // edge rates of the step (m3/s), then + point rates
  double Vin, Vout;              // volumes since the last mass line
};

struct PointSourceRowList {
  int32_t row_stride;            // most points in a row, rounded up to 8; 0 if none
  int32_t* row_count;            // [ysz]
  WaterSource sources;           // ysz*row_stride slots, points of a row in point order
  double Qin, Qout;              // point rates of the step
};

// Weirs or bridges on cell faces, listed row by row (x faces of row r, y faces below
// row r); the per-structure arrays are indexed by the structure's number in the weir
// file.  Empty (row_stride 0, counts 0) without structures of the layout's kind.
struct WeirLayout {
  int32_t row_stride; int32_t* row_count_x; int32_t* row_count_y;
  int32_t* row_list_x; int32_t* row_list_y; int32_t count;
  int32_t* first_cell; double* crest; double* Cd; double* modular_limit; double* width;
  double* gn2; int32_t* direction; int32_t* kind; double* flow_q; int32_t* channel_flow;
  SubGridCellInfo cells;
  double* channel_length;        // channel length across the face, 0.5 d (m_a + m_b)
  double* channel_q;             // bridges: the part of flow_q in the channel below the floodplain
  double* crest_volume;          // two per structure: volume of each cell with its water at the crest
  double* opening_width;         // bridges: opening beside the channel strip, no wider than the face
  double* opening_gn2;           // bridges: g n^2 of the opening, no smoother than the plain face
  double* max_speed;             // largest speed of the structure's face so far
  int64_t* calc_fails;           // bridges: steps whose flow regime could not be told, per bridge
  double* first_fail_t;          // bridges: the time of the first of them
  bool fails_said;               // bridges: the first fail has been reported
};
struct RouteDynamicList {
  int32_t* route_count_x; int32_t* route_count_y;   // [ysz]
  int32_t* route_cols_x;  int32_t* route_cols_y;    // [ysz*S]
};
struct NetCDFVariable { double* values; };  // padded cell grid: evaporation depth of the step

// Budget of one row for one step; summed in row order.
struct VolumeHeightUpdateInfo { double evap_loss, rain_total, point_inflow, point_outflow; };

// Grids of the sub-grid path, row stride pitch; optional ones null when off.
struct SubGridGrids {
  int32_t xsz, ysz, pitch;
  double *h, *volume, *qx, *qy, *qx_fp, *qy_fp, *max_h, *max_h_time, *first_wet_time,
         *wet_duration, *max_vc, *max_vcd, *max_hazard, *vx, *vy, *max_vx, *max_vy, *dem,
         *gn2_x, *gn2_y, *n_x, *n_y, *row_dx, *row_dy, *row_area, *bank_depth, *rain_mask,
         *route_rate_x, *route_rate_y;
};

// Everything Fast_IterateLoop needs, in one record.
struct SubGridModel {
  SubGridGrids grid;
  SubGridRowList rows;
  SubGridState state;
  WetDryRowBound bounds;
  PointSourceRowList points;
  BoundaryCondition edges;
  WeirLayout weirs, bridges;     // empty until weirs are built
  RouteDynamicList routes;       // empty until routing is built
  NetCDFVariable evaporation;
  // Rain and evaporation series of the run (Arrays.rain_series / evap_series), null when off.
  const TimeSeries* rain_series;
  const TimeSeries* evap_series;
  int32_t thread_count;          // largest team: the set-up's, for which the rows below exist
  double** thread_rows;          // [thread_count] pitch doubles each, touched by their owner
  // Per-row partials of the step, summed in row order (allocated by Fast_IterateLoop).
  VolumeHeightUpdateInfo* row_budget;  // [ysz]
  double* row_hmax;              // [ysz]
  double* row_flood_area;        // [ysz]
  double* row_volume;            // [ysz]
};
