// Decisions a classic run takes once, before its first step: the floodplain
// formulation from the States switches, the kind of every face, and the
// roots of the FREE edge slopes.
#pragma once

#include <cmath>

#include "core/records.h"

// The formulation the States switches choose.
FloodplainFormulation FormulationOf(const States* Statesptr);

// Takes every decision below.  Runs after the inputs are loaded and a
// checkpoint is restored; calling it again takes them again from the
// present records (the grids it built are reused).
void SetUpClassicSolver(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                        BoundCs* BCptr, Arrays* Arrptr);

// Derives Solver.formulation and builds Arrays.face_kind_x/y.
void SetUpFaces(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr);

// Fills BoundCs.edge_slope_root: sqrt of each FREE slope given (>= 0), the
// raw value otherwise (a slope below -0.999 asks for the local slope).
void SetUpEdges(const Pars* Parptr, BoundCs* BCptr);

// For callers that build the records by hand (tests, the benchmark): the
// set-up of the faces when it has not been done yet.
void EnsureFacesSetUp(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                      Arrays* Arrptr);

// The formulation of the run: the one decided at set-up, else (records built
// by hand and not set up) the one the switches choose.
inline FloodplainFormulation FormulationIn(const States* Statesptr, const Solver* Solverptr) {
  return Solverptr->formulation != FORM_UNSET ? static_cast<FloodplainFormulation>(Solverptr->formulation)
                                              : FormulationOf(Statesptr);
}

// The root the diffusive FREE edge uses for a stored slope v.
inline double FreeSlopeRoot(double v) { return v >= -0.999 ? std::sqrt(v) : v; }
