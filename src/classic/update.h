// Closing a classic time step: the dry check, the depth update with point
// boundaries, the speed and hazard maxima, and the domain volume.
#pragma once

#include <vector>

#include "classic/steprows.h"
#include "core/records.h"

// Scales down the outgoing discharges of every wet cell that would lose more
// water in the step than it holds.  Visits cells in row order.
void DryCheck(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);
// Its two parts for a team (see steprows.h): the cells that may be drained,
// found row by row into rows->dry, then, on one thread, the passes in row
// order over them.
void DryCheckRows(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr, StepRows* rows);
void DryCheckPasses(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                    const StepRows* rows);

// Applies point sources, the face discharges of the step and point levels to
// the depths; sets BoundCs.point_Qin and point_Qout.
void UpdateH(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
             BoundCs* BCptr, Arrays* Arrptr);
// Its three parts for a team (see steprows.h): the point discharges, noted
// in *sinks (one thread); the cells, row by row (every thread); the sinks'
// book-keeping and the point levels (one thread).
void UpdateHPoints(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   BoundCs* BCptr, Arrays* Arrptr, std::vector<SinkCell>* sinks);
void UpdateHRow(int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                Arrays* Arrptr);
void UpdateHLevels(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   BoundCs* BCptr, Arrays* Arrptr, const std::vector<SinkCell>& sinks);

// Keeps the running maxima of cell speed (with its depth) and of the hazard
// value (speed + 1.5) * depth.
void UpdateV(const Pars* Parptr, Arrays* Arrptr);
// The same shared out among a team, without a barrier at the end.
void UpdateVRows(const Pars* Parptr, Arrays* Arrptr);

// Water volume (m3) of the floodplain and the river channels.
double DomainVol(const States* Statesptr, const Pars* Parptr,
                 const ChannelSegmentType* ChannelSegments, const Arrays* Arrptr,
                 const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr);
