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

// Before the time loop: every owner cell shows the depth of the grid; in a
// run not restored from a checkpoint the channel clock also starts at the
// start time, the channel depths are those of the grid and nothing is
// pending exchange.
void StartChannels(const Model* m);

// Once the face discharges of a floodplain step are known: a channel cell
// gives the floodplain (and an outflow edge) at most the water it holds
// until the next channel step; outgoing discharges that would take more are
// scaled down to it.
void LimitChannelDraw(const Model* m);

// After each floodplain step: the water each channel cell gained across its
// faces (edge inflows included) and from the floodplain routines, held until
// the next channel step takes it; the cell then shows the depth of the water
// it holds.
void GatherChannelExchange(const Model* m);

// The channel step rule, called after every floodplain step: every
// Solver.ts_multiple floodplain steps the channels advance over the time of
// those steps, so that the books of the step see channels and floodplain at
// the same time.
void ChannelStep(const Model* m);

// One channel step of dt seconds by the kinematic or the diffusive solver:
// the segment states, the depths of channel cells, the junction inflows,
// BoundCs.channel_Qout and Solver.Hds; the boundary inflow and the outflow
// of the step are booked into BoundCs.vol_in and vol_out, and BoundCs.Qin
// and Qout become the floodplain's rates of the last step plus these.
void ChannelQ(double dt, const Model* m);
void ChannelQ_Diff(double dt, const Model* m);

// Water held by the channels (m3): each cell's storage over its storage
// length, plus the water waiting to enter the channels.
double ChannelVolume(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                     const std::vector<ChannelSegmentType>* segments);

// The long profiles of every river, when profile output is on.
void WriteProfiles(const Model* m, int number, const char* suffix);
