// Terrain loader and the cell sizes it implies.
#pragma once

#include "core/records.h"

// Reads the terrain raster into a new Arrays.DEM (no-data cells become walls)
// and fixes the grid geometry in Pars.  The other grids of the model are
// allocated afterwards by AllocateModelGrids (core/model_grids.h).
void LoadDEM(const Fnames* Fnameptr, const States* Statesptr, Pars* Parptr, Arrays* Arrptr,
             int verbose);

// Size and area of every cell, in metres; from latitude on geographic grids.
// Fills the cell-size grids of AllocateModelGrids (which a geographic grid
// always has) and sets Pars.smallest_dx/dy/cell.
void CalcArrayDims(const States* Statesptr, Pars* Parptr, Arrays* Arrptr);
