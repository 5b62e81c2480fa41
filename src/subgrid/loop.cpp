#include "subgrid/loop.h"

void Fast_IterateLoop(SubGridModel* model, Fnames* Fnameptr, Files* Fptr, Stage* Stageptr,
                      States* Statesptr, Pars* Parptr, Solver* Solverptr, DamData* DamDataptr,
                      SGCprams* SGCptr, int verbose) {}
