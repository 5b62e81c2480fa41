// Sources and sinks of the classic solver: rainfall, flow routing,
// infiltration and evaporation.  All keep the cumulative volume totals of
// the mass balance in Pars.
#pragma once

#include <vector>

#include "classic/steprows.h"
#include "core/records.h"

// Adds the rain depth of the step to every cell that is not a wall.
void Rainfall(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// Its two parts for a team (see steprows.h): the depths and each row's rain
// volume in volumes[j]; then, on one thread, the volumes added to the rain
// total in row order.
void RainfallRows(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr, double* volumes);
void AddRainfall(Pars* Parptr, const std::vector<double>& volumes);

// Adds the rain of the step (when rainfall is on) and moves water from
// shallow or steep cells towards their routing target.
void Routing(const States* Statesptr, Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Removes Pars.infiltration_rate * Tstep from every wet floodplain cell.
void Infiltration(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Removes the evaporation depth of the step (series value at Solver.t, the
// start of the step) from every wet floodplain cell.
void Evaporation(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Infiltration and evaporation (as switched on) for a team (see
// steprows.h): the depths row by row, what each cell gave up noted in
// rows->infiltrated and rows->evaporated.  BookLosses then adds it to the
// totals on one thread, in cell order.
void LossRows(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
              Arrays* Arrptr, StepRows* rows);
void BookLosses(const States* Statesptr, Pars* Parptr, const StepRows& rows);
