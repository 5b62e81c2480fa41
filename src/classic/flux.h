// Floodplain face fluxes of the classic solver and the step length they
// allow: the flux driver, the adaptive flow-limited (diffusive) flux and the
// acceleration (local inertia) flux.
#pragma once

#include <functional>

#include "classic/step.h"
#include "classic/steprows.h"
#include "core/records.h"

// Computes the discharge across every interior face, each by the kernel of
// its kind, and fixes the step length in Solver.Tstep (see step.h).  Sets up
// the faces first if that was not done.
void FloodplainQ(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr,
                 const SGCprams* SGCptr);

// FloodplainQ for the threads of a team (see steprows.h), the faces set up
// already: the step rule (unless step_known: the caller applied it before
// the team started), both face sweeps, then on one thread the shortest
// proposed step and `then` (when given).
void FloodplainQRows(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                     Arrays* Arrptr, StepRows* rows, bool step_known,
                     const std::function<void()>& then);

// Terms of the diffusive Manning flux across the floodplain face between
// cells a and b, before any flow limiter.
struct DiffusiveTerms {
  bool flows;    // false: the face carries no flow
  double Q;      // unlimited discharge (m3/s), positive from a to b
  double D;      // diffusion term; the face's stable step is 0.25 dy^2 / D
  double dh;     // head difference driving the flow
  double hflow;  // flow depth above the higher terrain, capped
};
DiffusiveTerms DiffusiveFaceTerms(int a, int b, const Pars* Parptr, const Solver* Solverptr,
                                  const Arrays* Arrptr);

// Diffusive Manning discharge (m3/s) across the x face between (i, j) and
// (i + 1, j), or the y face between (i, j) and (i, j + 1); positive towards
// the second cell.  In adaptive mode *tmin is lowered to the face's stable
// step; otherwise the discharge is capped by the flow limiter.  A channel
// face carries none.
double CalcFPQx(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin);
double CalcFPQy(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin);

// Local inertia discharge (m3/s) across the x or y face, from the previous
// step's unit discharges and a semi-implicit Manning friction term.
double CalcFPQxAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);
double CalcFPQyAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);

// Whether the inertial face sweep and the stored old discharges write their
// face grids past the caches, without reading their lines first: on grids
// far larger than the caches.
bool StreamsFaces(const Pars* Parptr);

// Stores the step's face discharges as unit discharges (Q / dx) in
// Qx_old and Qy_old, edge faces included.
void UpdateQs(const Pars* Parptr, Arrays* Arrptr);
// Its part for row j, which a team's depth pass takes row by row: the x
// faces of row j and the y faces above it (and below it, on the last row).
void UpdateQsRow(int j, const Pars* Parptr, Arrays* Arrptr);
