// Sources and sinks of the classic solver: rainfall, flow routing,
// infiltration and evaporation.  All keep the cumulative volume totals of
// the mass balance in Pars.
#pragma once

#include "core/records.h"

// Adds the rain depth of the step to every cell that is not a wall.
void Rainfall(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Adds the rain of the step (when rainfall is on) and moves water from
// shallow or steep cells towards their routing target.
void Routing(const States* Statesptr, Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Removes Pars.infiltration_rate * Tstep from every wet floodplain cell.
void Infiltration(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Removes the evaporation depth of the step (series value at Solver.t, the
// start of the step) from every wet floodplain cell.
void Evaporation(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
