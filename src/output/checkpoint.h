// Checkpoint file: the state of a run, saved so that an interrupted run can
// go on from it and end as if it had never stopped.
#pragma once

#include <vector>

#include "core/records.h"

// Writes Fnames.checkpoint_path atomically (via <path>.tmp and a rename).
// When the file cannot be opened, checkpointing is switched off.  A failed
// checkpoint keeps the run going but is noted (output/status.h), so the run
// ends with a non-zero status.
void WriteCheckpoint(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                     const Solver* Solverptr, const BoundCs* BCptr,
                     const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
                     const Arrays* Arrptr, int verbose);

// Restores the run state from the default checkpoint file, or from
// Fnames.loadcheck when no default file exists; leaves the loaded state
// untouched when there is no usable file.  A damaged or mismatching file ends
// the run.  Returns 1 when a checkpoint was restored, else 0, and sets
// Solver.restored.  Only stored values are restored: state a solver derives
// from them (the old unit discharges of the acceleration step) is completed
// by the time loop before its first step.
int ReadCheckpoint(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
                   BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
                   Arrays* Arrptr, int verbose);
