#include "subgrid/setup.h"

int32_t RowStride(int32_t xsz) { return (xsz + 9 + 7) / 8 * 8; }

void PartitionRows(int32_t rows, WetDryRowBound* bounds) {}

void Fast_MainInit(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, BoundCs* BCptr, Stage* Stageptr, Arrays* Arrptr,
                   SGCprams* SGCptr, DamData* DamDataptr, int verbose) {}
