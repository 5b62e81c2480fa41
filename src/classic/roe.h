// Roe approximate Riemann solver of the classic floodplain: face fluxes of
// the full shallow-water equations, their edge-face twins, the Roe time step
// and the momentum update at the end of a step.
#pragma once

#include "classic/step.h"
#include "core/records.h"

// The Roe time step, CalcTRoe, is in step.h with the other step rules.

// Face fluxes of the x face between (i, j) and (i + 1, j) and of the y face
// between (i, j) and (i, j + 1).  Write the three flux components of the face,
// the bed-slope sources of the two cells and, when water enters a dry cell,
// a raise request that ApplyRoeRaises carries out.  Return the face discharge
// (m3/s, positive east / south).  Safe to call for different faces at once.
double CalcFPQxRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);
double CalcFPQyRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr);

// Raises every dry cell that a face fed in this step to depththresh by adding
// the missing volume to the discharge of its first feeding face (west, east,
// north, south), so the wet cell across pays for it, the dry check limits it
// with the cell's other outflows and the depth update moves it.  Runs after
// both face loops; each cell writes only its own feeding face.
void ApplyRoeRaises(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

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
// HVAR at water level `level`: a ghost cell mirrors the boundary cell (bed
// 2z - zn, depth max(0, level - bed), the cell's unit discharges).  Stores the
// face discharge in Qx/Qy and its unit discharge in Qx_old/Qy_old; returns it.
// The caller checks that the cell is wet and not a channel cell.
double RoeHvarEdge(int edge, int cell, int neighbour, int face, double level,
                   const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrptr);
// The HVAR ghost alone: writes the Roe fluxes of the face and returns the
// face discharge without storing it.  HFIX takes its momentum fluxes from it
// while its discharge comes from its own formula.
double RoeLevelGhost(int edge, int cell, int neighbour, int face, double level,
                     const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                     Arrays* Arrptr);
// QFIX and QVAR with face discharge Q (already stored by the caller): when the
// cell is deeper than momentumthresh, the momentum fluxes of the face come
// from a ghost carrying the unit discharge Q / dx.  The face discharge stays Q.
void RoeQvarEdge(int edge, int cell, int neighbour, int face, double Q, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// FREE edge of a wet cell: the momentum fluxes of the face are the cell's own
// (a ghost equal to the cell), so momentum leaves with the outflowing water.
// The face discharge is left to the caller's formula.
void RoeFreeEdge(int edge, int cell, int neighbour, int face, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// Closed edge (no boundary condition): wall momentum fluxes of a wet cell.
void RoeWallEdge(int edge, int cell, int face, const Solver* Solverptr, Arrays* Arrptr);

// Advances roe_hu, roe_hv over the step: momentum fluxes, bed-slope sources
// and semi-implicit Manning friction; cells at or below momentumthresh lose
// their momentum.  Called after the depth update.
void UpdateQsRoe(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
