// Inundation timing of the sub-grid path: the running maximum depth and its
// time, the time of first inundation and the total time wet.
#pragma once

#include <cstdint>

#include "subgrid/structures.h"

// Rows of block `block`; T is the end time of the step and D its length,
// both in hours.
void SGC2_Inundation_block(int32_t block, int32_t pitch, const double* h,
                           const SubGridRowList* rows, const WetDryRowBound* bounds,
                           double* first_wet_time, double* wet_duration, double* max_h,
                           double* max_h_time, double thr, double T, double D);

// Row r: the largest cell speed sqrt(u^2 + v^2) (u, v the larger face speed
// of each axis), the depth h + bank_depth at that moment and the largest
// hazard (speed + 1.5) depth, over the columns the flow ranges of the row
// and its neighbours reach.  o = r * pitch.
void SGC2_UpdateHazard_row(int32_t r, int64_t o, int32_t ysz, int32_t pitch, const double* vx,
                           const double* vy, const double* h, const double* bank_depth, double* max_vc,
                           double* max_vcd, double* max_hazard, const WetDryRowBound* bounds);
