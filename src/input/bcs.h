// Boundary condition file (edges of the domain and points) and the
// time-varying boundary file that links named series to them.
#pragma once

#include <vector>

#include "core/records.h"

// Fills BoundCs from Fnames.bcifile (all edges closed without one).  The
// terrain (Arrptr->DEM, may be null) marks wall cells, on which inflow
// conditions are skipped.  Without point lines point_count stays -1 and the
// point arrays stay empty.  Values are stored as read, whatever the
// formulation: the FREE slope itself (-1 for the local water-surface slope),
// the HFIX level, the QFIX discharge per unit width.
void LoadBCs(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
             BoundCs* BCptr, const Arrays* Arrptr, int verbose);

// Reads Fnames.bdyfile, links each named series to the edge cells, river
// cells and points that name it, and disables the HVAR/QVAR conditions left
// without a series.  River segments are used only when States.channels is 1.
void LoadBCVar(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegments,
               int verbose);
