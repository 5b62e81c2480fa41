// The cell that limits the time step, named when the step collapses.
#pragma once

#include "core/records.h"
#include "core/schedule.h"

// The first cell (in row order) whose depth or face discharges are not
// finite numbers; failing that, the wet cell (depth above
// Solver.depththresh) with the largest flow speed plus wave speed
// |u| + sqrt(g h), u taken from the larger face discharge on each axis.
// col is -1 when no cell is wet.  A serial scan, run once when a step
// collapses.
LimitingCell FindLimitingCell(const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr);
