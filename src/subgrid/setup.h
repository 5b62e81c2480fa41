// Set-up of the sub-grid path: row-padded grids placed per thread, row
// ranges and blocks, cells and flows, boundary cells and point sources.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/rows.h"
#include "subgrid/structures.h"


// Builds the sub-grid model from the loaded classic grids: row grids placed by the thread
// that owns their block, row ranges and blocks, cells and flows, edge ring and point
// sources.  Prints the NUMA report and "Init done".  Releases the classic grids the model
// replaces (among them Arrays.H, Arrays.DEM and Arrays.sgc_bed).
void SubGridSetUp(SubGridModel* model, States* Statesptr, Pars* Parptr, Solver* Solverptr,
                  BoundCs* BCptr, Arrays* Arrptr, SGCprams* SGCptr, int verbose);

// Builds the sub-grid model (SubGridSetUp) and runs the sub-grid time loop.
void Fast_MainInit(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, BoundCs* BCptr, Stage* Stageptr, Arrays* Arrptr,
                   SGCprams* SGCptr, DamData* DamDataptr, int verbose);
