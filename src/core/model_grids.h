// Allocation of the grids of the model, the solver grids included.  The
// loaders fill what they read (the terrain allocates its own grid); every
// other grid the switches ask for is made here, once the grid size is known.
#pragma once

#include "core/records.h"

// Allocates, after the terrain fixed Pars.xsz and Pars.ysz, the grids the
// switches of States (their final values) ask for: depths, discharges, the
// maximum and timing grids (timing grids start at kNoData), the channel mask
// (-1), and where a switch reads them the old discharges, the limited
// discharges (qloutput, kNoData), the velocity, hazard and sub-grid grids,
// the routing targets (kNoRouteTarget), the cell sizes and the Roe grids.
// Every grid is zero unless stated; a grid the run does not read stays null.
void AllocateModelGrids(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr);

// Whether a run keeps Qx_old/Qy_old (classic acceleration and Roe faces).
bool KeepsOldDischarges(const States* Statesptr);
// Whether a run keeps cell_dx/dy/areas (sub-grid path, geographic grids).
bool KeepsCellSizes(const States* Statesptr);

// The grids of river channels, once the run has a river file: the segment
// mask (-1), unless it exists already.
void AllocateRiverGrids(const Pars* Parptr, Arrays* Arrptr);

// Allocates, zeroed, every Roe grid that is not allocated yet: roe_hu, roe_hv,
// roe_x1..4, roe_y1..4 (cells) and roe_fx1..3, roe_fy1..3 (faces).
void AllocateRoeArrays(const Pars* Parptr, Arrays* Arrptr);
