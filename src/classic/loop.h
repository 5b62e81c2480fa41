// The classic time loop: floodplain steps from Solver.t to Solver.sim_time,
// each followed by the run schedule (mass balance, time-series lines,
// snapshots, overpasses, kill time, steady-state stop, checkpoints), then
// the end-of-run rasters.
#pragma once

#include <vector>

#include "core/model.h"
#include "core/records.h"

// The loop under the argument list the driver was given; the first channel
// segment and the river index are reached through the segment vector.
void IterateQ(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
              BoundCs* BCptr, Stage* Stageptr, ChannelSegmentType* ChannelSegments,
              Arrays* Arrptr, SGCprams* SGCptr, std::vector<int>* RiversIndexVecPtr,
              int* RiversIndexPtr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
              int verbose);
void RunClassicLoop(const Model* m, int verbose);

// One floodplain step from Solver.t: fluxes, boundaries, sources and sinks,
// depth update and boundary totals; advances Solver.t and NumTsteps.
void ClassicStep(const Model* m);

// What one step of the time loop hands to the loop and to the next step.
struct StepCarry {
  bool deepest_known = false;  // deepest: the deepest floodplain cell the step left
  double deepest = 0.0;
  bool timing_done = false;    // the step updated the timing grids (when due) itself
};

// ClassicStep as the time loop takes it: the timing grids are updated in
// the depth pass when the schedule would update them right after the step
// (without river channels, whose step comes between),
// and an acceleration step takes its length from the deepest floodplain
// cell that the previous LoopStep with the same carry left.  Between two
// such steps only channel cells may change depth.
void LoopStep(const Model* m, StepCarry* carry);

// The number of threads a classic step of model m runs on (core/threads.h).
int ClassicStepThreads(const Model* m);

// Completes the state a checkpoint restored: the classic values derived
// from stored ones, which the checkpoint reader leaves alone.  The loop
// calls it before the first step of a restored run.
void CompleteRestoredState(const Model* m);

// Updates the first-wet, wet-duration and maximum-depth grids at time
// Solver.t, adding dt_hours of wet time to every wet cell.
void UpdateWetTiming(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                     double dt_hours);

// Stage velocities read the face velocity grids, so asking for them implies
// recording velocities: switches voutput on and allocates the grids when
// missing.  The driver calls it before a checkpoint restart fills them.
void EnsureVelocityGrids(States* Statesptr, const Pars* Parptr, Arrays* Arrptr);
