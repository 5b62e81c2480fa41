// The step length of a classic step.  After the time loop has set the
// initial step, Solver.Tstep is changed only here: by the CFL rule of the
// inertial or Roe formulation before the faces are swept, and by the stable
// steps that adaptive faces and edges propose after it.
#pragma once

#include "classic/setup.h"
#include "core/records.h"

// Step of the acceleration formulation: min(Tstep, cfl dx / sqrt(g hmax)) over
// the floodplain cells, or the initial step while the floodplain is dry.
void CalcT(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr);
// Its two parts: the deepest floodplain cell of row j (0 when there is none);
// and the step that the deepest floodplain cell hmax of the grid allows.
double FloodplainRowMaxDepth(int j, const Pars* Parptr, const Arrays* Arrptr);
void SetInertialStep(double hmax, const Pars* Parptr, Solver* Solverptr);

// Roe time step: Tstep := min(initial_tstep, cfl dx / ((|u| + c) + (|v| + c))) over
// the wet cells, c = sqrt(g h).  Both directions update a cell at once, so their
// Courant numbers add up.
void CalcTRoe(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr);
// Its two parts: the shortest Roe step of the wet cells of row j, starting
// from Solver.initial_tstep; and Solver.Tstep := the shortest of `count` row
// steps, taken in row order.
double RoeRowStep(int j, const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr);
void SetRoeStep(Solver* Solverptr, const double* rows, int count);

// The step the faces of this step are computed with: the CFL rule of the
// formulation; the diffusive formulations keep the step they start from.
void StepBeforeFaces(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr);

// The same for the threads of a team (see steprows.h): each row's deepest
// cell or shortest step goes to rows[j], one thread merges them in row order
// and sets Solver.Tstep, and every thread reads it after the final barrier.
void StepBeforeFacesRows(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr,
                         double* rows);

// Whether faces and edges propose their stable steps (adaptive formulation).
inline bool FacesProposeSteps(const States* Statesptr, const Solver* Solverptr) {
  return FormulationIn(Statesptr, Solverptr) == FORM_ADAPTIVE;
}

// Lowers Solver.Tstep to the shortest step the faces or edges proposed.
void LowerStep(Solver* Solverptr, double shortest);
