// The cell that limits the time step, named when the step collapses.
#pragma once

#include "core/records.h"
#include "core/schedule.h"

// FindFastestCell on the classic depth and face discharge grids.
LimitingCell FindLimitingCell(const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr);
