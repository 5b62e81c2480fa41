// Hot start of the sub-grid path: channels that begin with flowing water.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Every face between two neighbouring channel cells gets the uniform-flow
// channel discharge of the start levels on the classic face grids
// Arrays.Qcx / Arrays.Qcy (positive east or south).  Arrays.H is the depth
// above the channel bed in channel cells.  Faces with still water, with a
// dry upstream cell or without a channel on both sides keep their values.
void SGC_hotstart(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr);

// The channel flows of the sub-grid model take the discharge the hot start
// left on their faces as their starting state.
void SubGridStartFlows(const SubGridRowList* rows, SubGridState* state, int32_t ysz, const Pars* Parptr,
                       const Arrays* Arrptr);
