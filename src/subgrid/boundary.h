// Edge boundary conditions of the sub-grid path, run by one thread.
#pragma once

#include "core/records.h"
#include "subgrid/structures.h"

// Discharge of every edge face (floodplain and channel parts) for the step, and the edge
// inflow and outflow rates.
void SGC2_BCs(SubGridGrids* grid, double step, double t, double thr, double g,
              const States* Statesptr, const Pars* Parptr, BoundaryCondition* edges,
              const SGCprams* SGCptr, WetDryRowBound* bounds);
// Edge inflow and outflow rates from the final edge-face totals (after the outflow limiter),
// so that the balance books what actually left.
void SGC2_EdgeTotals(const SubGridGrids* grid, BoundaryCondition* edges);
