#include "subgrid/boundary.h"

void SGC2_BCs(SubGridGrids* grid, double step, double t, double thr, double g,
              const States* Statesptr, const Pars* Parptr, BoundaryCondition* edges,
              const SGCprams* SGCptr, WetDryRowBound* bounds) {}

void SGC2_EdgeTotals(const SubGridGrids* grid, BoundaryCondition* edges) {}
