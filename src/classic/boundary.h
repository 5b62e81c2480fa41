// Domain-edge boundary conditions of the classic solver and the boundary
// inflow/outflow totals of the mass balance.
#pragma once

#include <vector>

#include "core/records.h"

// Overwrites the discharges of the edge faces from the boundary type of each
// edge cell (FREE, HFIX, HVAR, QFIX, QVAR, or a closed wall); in adaptive mode
// the edges' stable steps may shorten Solver.Tstep.  Runs after the
// floodplain fluxes of a step.
void BCs(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, const BoundCs* BCptr,
         Arrays* Arrptr);

// Sums the discharges that cross the domain edge, the channel flows and the
// point flows of the step into BoundCs.Qin/Qout and adds the step's volumes
// to BoundCs.vol_in/vol_out, the channel volumes aside (the channel step
// books those).  Runs after the depth update of a step.
void BoundaryFlux(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                  BoundCs* BCptr, const ChannelSegmentType* ChannelSegments, const Arrays* Arrptr,
                  const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr);
