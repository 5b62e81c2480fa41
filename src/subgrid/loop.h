// Time loop of the sub-grid path.
#pragma once

#include "core/records.h"
#include "subgrid/structures.h"

// Runs the sub-grid model to the end time and writes the final rasters.
void Fast_IterateLoop(SubGridModel* model, Fnames* Fnameptr, Files* Fptr, Stage* Stageptr,
                      States* Statesptr, Pars* Parptr, Solver* Solverptr, DamData* DamDataptr,
                      SGCprams* SGCptr, int verbose);
