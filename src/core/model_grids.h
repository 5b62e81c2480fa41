// Allocation of the grids of the model, the solver grids included.  The
// loaders fill what they read (the terrain allocates its own grid); every
// other grid the switches ask for is made here, once the grid size is known.
#pragma once

#include "core/records.h"

// Allocates, after the terrain fixed Pars.xsz and Pars.ysz, the grids the
// switches of States ask for (their final values): depths, discharges and
// their old values, the maximum and timing grids (timing grids start at
// kNoData), the velocity, hazard and sub-grid grids, the channel and segment
// masks (-1), the routing targets (kNoRouteTarget), the cell sizes and, in Roe
// mode, the Roe grids.  Every grid is zero unless stated.
void AllocateModelGrids(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr);

// Allocates, zeroed, every Roe grid that is not allocated yet: roe_hu, roe_hv,
// roe_x1..4, roe_y1..4 (cells) and roe_fx1..3, roe_fy1..3 (faces).
void AllocateRoeArrays(const Pars* Parptr, Arrays* Arrptr);
