#include "subgrid/cells.h"

void AllocateSubGridCellInfo(int32_t n, SubGridCellInfo* info) {}

void CopyToSubGridCellInfo(int32_t S, int32_t entry, int32_t column, int32_t row,
                           SubGridCellInfo* info, const Pars* Parptr, const Arrays* Arrptr,
                           const SGCprams* SGCptr) {}

void InitSubGridStructureByRows(SubGridState* state, SubGridRowList* rows, int32_t S, double g,
                                int32_t* face_flow_x, int32_t* face_flow_y,
                                const States* Statesptr, const Pars* Parptr,
                                const Arrays* Arrptr, const SGCprams* SGCptr, int verbose) {}
