// Boundary condition file (edges of the domain and points) and the
// time-varying boundary file that links named series to them.
#pragma once

#include <vector>

#include "core/records.h"

// Fills BoundCs from Fnames.bcifile (all edges closed without one).  The
// terrain (Arrptr->DEM, may be null) marks wall cells, on which inflow
// conditions are skipped.  Without point lines point_count stays -1 and the
// point arrays stay empty.
void LoadBCs(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
             BoundCs* BCptr, const Arrays* Arrptr, int verbose);

// Reads Fnames.bdyfile, links each named series to the edge cells, river
// cells and points that name it, and disables the HVAR/QVAR conditions left
// without a series.  River segments are used only when States.channels is 1.
void LoadBCVar(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegments,
               int verbose);

// Grid cell (column, row) of edge-ring slot k, numbered clockwise from the
// north-west corner (north row west to east, east column top down, south row
// east to west, west column bottom up).  Returns the side: DIR_N, DIR_E, DIR_S
// or DIR_W (1 top, 2 right, 3 bottom, 4 left).
int EdgeCell(const Pars* Parptr, int k, int* col, int* row);
