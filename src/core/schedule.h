// The run schedule and the mass balance shared by the time loops: when the
// mass-balance line, snapshots, overpasses, checkpoints, the kill time and
// the steady-state stop are due, and the balance of each mass interval.
// It knows no solver: the loop hands it the domain volume and flooded area
// it measured, and writes what falls due.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// Values of one mass-balance line, in column order.
struct MassLine {
  double t;
  double Tstep;
  double MinTstep;
  int64_t NumTsteps;
  double area;
  double volume;
  double Qin;
  double Hds;
  double Qout;
  double Qerror;
  double Verror;
  double net_rain;  // rain - (infiltration + evaporation) since the start
};

// Books the balance against the volume at the start of a fresh run.  A run
// continued from a checkpoint keeps the volume of its last mass time, which
// the boundary and rain totals since then are booked against, so the loop
// calls this only when Solver.restored is not 1.
void OpenMassBalance(double volume, Solver* Solverptr);

// Step length and smallest step before the first step of the loop.
void StartStepClock(Solver* Solverptr);

// The one-shot reset of the first-inundation grid: true once, at the first
// time t past Pars.reset_time, and the switch is then cleared.
bool TakeInundationReset(States* Statesptr, const Pars* Parptr, double t);

bool MassTimeDue(const Pars* Parptr, double t);

// Closes the mass interval ending at Solver.t with the present volume and
// flooded area: volume error, discharge error, interval totals cleared, the
// next mass time set.  Returns the balance line of the interval.
MassLine CloseMassBalance(double volume, double flooded_area, Pars* Parptr, Solver* Solverptr,
                          BoundCs* BCptr);

bool SaveDue(const Pars* Parptr, double t);
// Prints the progress line of a save time when States.comp_out asks for it.
void ReportProgress(const States* Statesptr, Solver* Solverptr);
// The next snapshot number and save time, once per save.
void AdvanceSave(Pars* Parptr);

// One overpass raster set due: number -1 is the single overpass, 0.. the
// entries of the overpass list; time is the overpass time it stands for.
struct OverpassDue {
  int32_t number;
  double time;
};
// The overpasses due at time t, in writing order; each is marked written.
std::vector<OverpassDue> TakeDueOverpasses(States* Statesptr, Pars* Parptr, double t);

// Solver.compute_seconds from the wall clock and the earlier runs.
void UpdateComputeSeconds(Solver* Solverptr);

// True when the kill time is on and the computation time has reached it.
bool KillTimeReached(const States* Statesptr, const Pars* Parptr, Solver* Solverptr);

// The steady-state check of time t: true when enough consecutive checks
// found inflow and outflow within the tolerance (the next check time then
// stays where it is).
bool SteadyStateReached(const States* Statesptr, Pars* Parptr, const BoundCs* BCptr, double t);

// A checkpoint is considered only at mass times, once the computation time
// reaches Pars.next_checkpoint.
bool CheckpointDue(bool mass_time, const States* Statesptr, const Pars* Parptr,
                   Solver* Solverptr);
// Sets the next checkpoint one interval past the computation time of the
// one just written.
void CheckpointWritten(Pars* Parptr, const Solver* Solverptr);

// A step shorter than this share of Solver.initial_tstep has collapsed: the
// run would take endless steps to reach its end time.
constexpr double kCollapsedStepShare = 1e-9;

// True when the step just taken from time t0 collapsed: Solver.Tstep below
// kCollapsedStepShare of Solver.initial_tstep, not a number, or too short to
// move Solver.t past t0.
bool StepCollapsed(const Solver* Solverptr, double t0);

// The cell that limited a collapsed step (column and row counted from 0 at
// the north-west corner, -1 when no cell is named) and its state.
struct LimitingCell {
  int32_t col;
  int32_t row;
  double x;
  double y;
  double depth;
  double speed;  // flow speed plus wave speed, m/s
};

// The depth and face discharges of a grid as both time loops hold them:
// cell (i, j) at i + j cell_stride; its west and east faces at
// i + j face_stride and one further, its north and south faces at
// i + j face_stride and face_stride further.  bank_depth (null when none)
// is added to h for the depth from a channel bed.
struct FlowGridView {
  const double* h;
  const double* bank_depth;
  int64_t cell_stride;
  const double* qx;
  const double* qy;
  int64_t face_stride;
  int32_t xsz, ysz;
  double dx, xllcorner, top_y;
};

// The first cell (in row order) whose depth or face discharges are not
// finite numbers; failing that, the wet cell (depth above depththresh) with
// the largest flow speed plus wave speed |u| + sqrt(g h), u taken from the
// larger face discharge on each axis.  col is -1 when no cell is wet.  A
// serial scan, run once when a step collapses.
LimitingCell FindFastestCell(const FlowGridView* grid, double depththresh, double g);

// Prints "ERROR: time step collapsed to %g s at t = %g s" with the limiting
// cell on standard output and standard error, and sets
// Solver.step_collapsed; the loop then stops and writes what it has.
void ReportStepCollapse(Solver* Solverptr, const LimitingCell* cell);
