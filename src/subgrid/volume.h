// Volume and depth update of the sub-grid path: the volume changes of one
// step (point sources, rain, evaporation, face discharges, channel
// evaporation, fixed point levels), then the depths and wet column ranges
// from the volumes.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Values of one step that the volume update reads.
struct VolumeStepInputs {
  double step;
  double thr;          // depth threshold
  double g;
  double evap_depth;   // evaporation depth of the step (0: none)
  double rain_depth;   // rain depth of the step (0: none)
  double width;        // W of point discharges: 1 on lat-long grids, else dx
  double max_froude;
  int32_t rain_masked;  // 1: rain is scaled by the rain mask
};

// Column window of the volume update of row r: the row's own flow range and
// those its neighbours had at the end of the flow phases (flow_start), one
// column wider on each side, clipped to the terrain range of the row.
ColumnRange VolumeWindow(const WetDryRowBound* bounds, ColumnRange own, int32_t r, int32_t ysz);

// The rows of one block: volumes, depths and wet ranges; fills
// model->row_budget and model->row_hmax of each row.  scratch and sinks are
// the thread's work rows (pitch doubles each, 0 on entry, left at 0).
// Returns the largest depth of the block.
double SGC2_UpdateVolumeHeight_block(int32_t block, SubGridModel* model,
                                     const VolumeStepInputs* in, double* scratch, double* sinks);

// Depths of row r from its volumes over the columns of both flow[r] and
// h_bounds[r], and of all its sub-grid cells; rewrites wet[r] (keeping the
// old one in wet_prev[r]).  Returns the row's largest depth for the time
// step: in channel cells StepDepth (subgrid/geometry.h) of the depth from
// the channel bed.
double SGC2_ProcessH_Row(int32_t r, int32_t xsz, int32_t pitch, double thr, double area,
                         const SubGridRowList* rows, double* h, double* volume,
                         WetDryRowBound* bounds);

// Depths and wet ranges of all rows from the volumes, once before the loop.
void SGC2_InitHBounds(SubGridModel* model, double thr);
