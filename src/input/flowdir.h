// Flow-direction map for routing shallow water downhill.
#pragma once

#include "core/records.h"

// Chooses for every cell the neighbour its routed water goes to
// (Arrays.route_target) and the time it takes to cross the cell
// (Arrays.route_time); allocates route_buffer in the classic path.
void FlowDirDEM(const Pars* Parptr, Arrays* Arrptr, const States* Statesptr,
                const BoundCs* BCptr);
