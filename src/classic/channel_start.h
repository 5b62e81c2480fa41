// Initial states of the river channels: start discharges accumulated from
// the inflows of every segment, and start depths either uniform or from
// those discharges (normal depth, or a backwater profile for the diffusive
// solver).
#pragma once

#include <vector>

#include "core/records.h"

// Flow of every cell: the running sum of the QFIX, QVAR (at time 0) and
// tributary inflows along each segment, tributaries first; a tributary's
// total becomes the inflow of the cell it joins.
void CalcChannelStartQ(std::vector<ChannelSegmentType>* segments, const std::vector<int>* rivers);

// Every channel cell starts at Pars.ch_start_h (a tributary's last cell in
// its junction_depth).
void SetChannelStartH(const Pars* Parptr, Arrays* Arrptr, std::vector<ChannelSegmentType>* segments,
                      const std::vector<int>* rivers);

// Start depths from the start discharges: normal depth for the kinematic
// solver; for the diffusive solver the depth the downstream boundary sets,
// then upstream cell by cell the depth that balances the energy heads.
void SetChannelStartHfromQ(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                           std::vector<ChannelSegmentType>* segments, const Solver* Solverptr,
                           const std::vector<int>* rivers);

// The depth h > 0 at a cell upstream of a known cell that balances
// dx (r0(h)^2 + r1^2) / 2 + E1 = z + h + dynsw V(h)^2 / (2g), with
// r0(h) = Q n / (w h^(5/3)) and V(h) = Q / (w h): a bracket from start, then
// bisection until the residual is within 1.5e-5 m.  False when no depth
// balances the heads.
bool StandardStepDepth(double E1, double r1, double dx, double z, double Q, double n, double w,
                       double velocity_heads, double inv_2g, double start, double* depth);
