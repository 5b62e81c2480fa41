// The river channels in the classic time loop: their set-up, the channel
// step every Solver.ts_multiple floodplain steps (rivers solved in
// parallel, junction flows within one river), the water they exchange with
// the floodplain, their volume in the mass balance, and their long profiles.
#pragma once

#include <vector>

#include "core/model.h"
#include "core/records.h"

// Once the channels are loaded and linked: the channel step's own arrays,
// which entry of a shared grid cell exchanges water with the floodplain,
// the storage length of every cell for the solver in use (the upstream
// spacing for the kinematic solver, half of each neighbouring interval for
// the diffusive one), and a warning for a main channel without a
// downstream boundary (diffusive solver: FREE with the channel slope).
void PrepareChannels(const States* Statesptr, const Pars* Parptr, std::vector<ChannelSegmentType>* segments,
                     const std::vector<int>* rivers, int verbose);

// Before the time loop: unless a checkpoint restored the channel clock, the
// channel depths are those of the grid and nothing is pending exchange.
void StartChannels(const Model* m);

// After each floodplain step: the water each channel cell gained across its
// interior faces, held until the next channel step takes it.
void GatherChannelExchange(const Model* m);

// The channel step rule, called before the first floodplain step and after
// every later one: every Solver.ts_multiple calls the channels advance over
// the time since their last step.
void ChannelStep(const Model* m);

// One channel step of dt seconds by the kinematic or the diffusive solver:
// the segment states, the depths of channel cells, the junction inflows,
// BoundCs.channel_Qout and Solver.Hds; the boundary inflow and the outflow
// of the step are booked into BoundCs.vol_in and vol_out.
void ChannelQ(double dt, const Model* m);
void ChannelQ_Diff(double dt, const Model* m);

// Water held by the channels (m3): each cell's storage over its storage
// length, plus the water waiting to enter the channels.
double ChannelVolume(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                     const std::vector<ChannelSegmentType>* segments);

// The long profiles of every river, when profile output is on.
void WriteProfiles(const Model* m, int number, const char* suffix);
