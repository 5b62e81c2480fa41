// Sub-grid cells (cells holding a channel) and the channel flows between
// neighbouring sub-grid cells, stored row by row.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

void AllocateSubGridCellInfo(int32_t n, SubGridCellInfo* info);
// Fills entry `entry` of info from cell (column, row).
void CopyToSubGridCellInfo(int32_t S, int32_t entry, int32_t column, int32_t row,
                           SubGridCellInfo* info, const Pars* Parptr, const Arrays* Arrptr,
                           const SGCprams* SGCptr);
// Counts and fills the cells and flows of every row; face_flow_x/y map each padded face to its
// flow slot (-1 none).
void InitSubGridStructureByRows(SubGridState* state, SubGridRowList* rows, int32_t S, double g,
                                int32_t* face_flow_x, int32_t* face_flow_y,
                                const States* Statesptr, const Pars* Parptr,
                                const Arrays* Arrptr, const SGCprams* SGCptr, int verbose);
