// Terrain loader and the grid arrays of the model.
#pragma once

#include "core/records.h"

// Reads the terrain raster into Arrays.DEM (no-data cells become walls),
// fixes the grid geometry in Pars and allocates the grids the switches ask
// for.  The switches of States must be final.
void LoadDEM(const Fnames* Fnameptr, const States* Statesptr, Pars* Parptr, Arrays* Arrptr,
             int verbose);

// Size and area of every cell, in metres; from latitude on geographic grids.
void CalcArrayDims(const States* Statesptr, Pars* Parptr, Arrays* Arrptr);
