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
