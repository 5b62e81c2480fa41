// Roe approximate Riemann solver of the classic floodplain: face fluxes of
// the full shallow-water equations, their edge-face twins, the Roe time step
// and the momentum update at the end of a step.
#pragma once

#include <cmath>

#include "classic/step.h"
#include "core/records.h"

// The Roe time step, CalcTRoe, is in step.h with the other step rules.

// Velocity of a cell with depth h and unit discharge q.  Below kappa (the
// momentum threshold) the velocity q / h is desingularised to
// 2 h q / (h^2 + kappa^2): equal at kappa, falling to 0 with h, and never
// above |q| / kappa, so a thin film cannot reach an unbounded speed from a
// finite discharge.  None without water.
inline double RoeVelocity(double h, double q, double kappa) {
  if (!(h > 0.0)) return 0.0;
  if (!(h < kappa)) return q / h;
  return 2.0 * h * q / (h * h + kappa * kappa);
}

// Length of the discharge q that Manning friction taken at the new discharge
// leaves of a discharge of length m: q (1 + a |q|) = m, so
// |q| = 2 m / (1 + sqrt(1 + 4 a m)), the form that stays exact as a m goes to
// 0.  It can only slow the flow, never reverse it.
inline double FrictionSlowedDischarge(double m, double a) {
  return 2.0 * m / (1.0 + sqrt(1.0 + 4.0 * a * m));
}

// Face fluxes of the x face between (i, j) and (i + 1, j) and of the y face
// between (i, j) and (i, j + 1).  Write the three flux components of the face
// and the bed-slope sources of the two cells; a dry cell fills through the
// face discharge alone.  Return the face discharge
// (m3/s, positive east / south).  Safe to call for different faces at once.
double CalcFPQxRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);
double CalcFPQyRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);

// The Roe solver on an edge face between two given states (first side = west
// of an x face, north of a y face).  edge: 1 north, 2 east, 3 south, 4 west.
// Writes the flux components of the face and the source entries of the
// boundary cell only; never raises a depth.  Returns the face discharge.
double RoeBCx(int edge, int cell, int neighbour, int face, double z1, double z2, double h1,
              double h2, double hu1, double hu2, double hv1, double hv2, const States* Statesptr,
              const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
double RoeBCy(int edge, int cell, int neighbour, int face, double z1, double z2, double h1,
              double h2, double hu1, double hu2, double hv1, double hv2, const States* Statesptr,
              const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Roe branches of the edge boundary conditions, for edge cell `cell` with
// interior neighbour `neighbour` and edge face `face` (index into Qx for
// edges 2 and 4, into Qy for edges 1 and 3).
//
// HVAR or HFIX at water level `level`: a ghost cell mirrors the boundary cell
// (bed 2z - zn, depth max(0, level - bed), the cell's unit discharges).
// Stores the face discharge in Qx/Qy and its unit discharge in Qx_old/Qy_old;
// returns it.  The caller checks that the cell is wet and not a channel cell.
double RoeHvarEdge(int edge, int cell, int neighbour, int face, double level,
                   const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrptr);
// QFIX and QVAR with face discharge Q (already stored by the caller): when the
// cell is deeper than momentumthresh, the momentum fluxes of the face come
// from a ghost of the cell's depth carrying the unit discharge Q / dx, on the
// mirrored bed 2z - zn where that lies within the cell's depth of z, else on
// the cell's own bed.  The face discharge stays Q.
void RoeQvarEdge(int edge, int cell, int neighbour, int face, double Q, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// FREE edge of a wet cell: the momentum fluxes of the face are the cell's own
// (a ghost equal to the cell), so momentum leaves with the outflowing water.
// The face discharge is left to the caller's formula.
void RoeFreeEdge(int edge, int cell, int neighbour, int face, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// Wall of an edge cell at any depth: the wall momentum flux, no mass and no
// bed source.  Every Roe edge face starts as a wall each step (so a cell
// wetted during the step never reads an old flux); open edges overwrite it.
void RoeWallEdge(int edge, int cell, int face, const Solver* Solverptr, Arrays* Arrptr);

// Advances roe_hu, roe_hv over the step: momentum fluxes, bed-slope sources
// and Manning friction solved implicitly at the new discharge (on the film
// velocity of RoeVelocity below the momentum threshold); cells at or below
// depththresh lose their momentum.  Called after the depth update.
void UpdateQsRoe(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// The same shared out among a team, without a barrier at the end, after the
// face sweep of the step (which may have summed the x sources of a cell).
void UpdateQsRoeRows(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                     Arrays* Arrptr);
