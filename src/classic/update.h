// Closing a classic time step: the dry check, the depth update with point
// boundaries, the speed and hazard maxima, and the domain volume.
#pragma once

#include <vector>

#include "core/records.h"

// Scales down the outgoing discharges of every wet cell that would lose more
// water in the step than it holds.  Visits cells in row order.
void DryCheck(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// Applies point sources, the face discharges of the step and point levels to
// the depths; sets BoundCs.point_Qin and point_Qout.
void UpdateH(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
             BoundCs* BCptr, Arrays* Arrptr);

// Keeps the running maxima of cell speed (with its depth) and of the hazard
// value (speed + 1.5) * depth.
void UpdateV(const Pars* Parptr, Arrays* Arrptr);

// Water volume (m3) of the floodplain and the river channels.
double DomainVol(const States* Statesptr, const Pars* Parptr,
                 const ChannelSegmentType* ChannelSegments, const Arrays* Arrptr,
                 const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr);
