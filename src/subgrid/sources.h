// Boundary cells of the domain edge and point sources of the sub-grid path.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

void AllocateWaterSource(int32_t n, WaterSource* sources);
// Slot k belongs to the cell that EdgeCell gives for k; flows Q and Qprev start at zero.
void InitBoundaryConditionStructure(BoundaryCondition* edges, int32_t ysz, int32_t S, int32_t xsz,
                                    double g, const Pars* Parptr, const Arrays* Arrptr,
                                    const BoundCs* BCptr, const SGCprams* SGCptr);
// Row j's points start at slot j * row_stride, in input order; a negative point_count is treated
// as zero.
void InitPointSourceInfoStructure(PointSourceRowList* points, int32_t ysz, int32_t S, int32_t xsz,
                                  double g, const Pars* Parptr, const Arrays* Arrptr,
                                  const BoundCs* BCptr, const SGCprams* SGCptr);
