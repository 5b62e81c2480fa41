/*
 * Decides from simulated time and wall-clock time when a time loop has to write, check or stop. No
 * state is kept here: schedules, totals and switches live in the records the caller passes in.
 * MassTimeDue, SaveDue and CheckpointDue leave the schedule alone, so each needs its follow-up
 * call (CloseMassBalance, AdvanceSave, CheckpointWritten) or the event stays due. The overpass and
 * steady-state calls advance their own state. After a collapsed step, FindFastestCell supplies the
 * cell that ReportStepCollapse prints.
 */
#include "core/schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Consecutive passed checks that end a run at steady state.
constexpr int kSteadyPasses = 10;

double SecondsSince(time_t start, time_t now) { return difftime(now, start); }

}  // namespace

void OpenMassBalance(double volume, Solver* Solverptr) {
  Solverptr->previous_volume = volume;
  Solverptr->timing_update_t = Solverptr->t;
}

void StartStepClock(Solver* Solverptr) {
  // With t past zero and a positive MinTstep, both step values stay as the earlier run left them.
  if (Solverptr->t == 0.0) {
    Solverptr->Tstep = Solverptr->initial_tstep;
    Solverptr->MinTstep = Solverptr->initial_tstep;
  } else if (!(Solverptr->MinTstep > 0.0)) {
    // Started at tstart without a checkpoint: no smaller step is known yet.
    Solverptr->MinTstep = Solverptr->initial_tstep;
  }
}

bool TakeInundationReset(States* Statesptr, const Pars* Parptr, double t) {
  if (!(Statesptr->resettimeinit == 1 && t > Parptr->reset_time)) return false;
  Statesptr->resettimeinit = 0;
  return true;
}

bool MassTimeDue(const Pars* Parptr, double t) { return t >= Parptr->next_mass; }

// Volume error of the interval: previous minus present volume, plus boundary
// inflow minus outflow, plus the rain minus infiltration and evaporation of
// the interval (summed left to right in this order).
MassLine CloseMassBalance(double volume, double flooded_area, Pars* Parptr, Solver* Solverptr,
                          BoundCs* BCptr) {
  Solverptr->volume = volume;
  // Previous volume 100, present 130, inflow 50, outflow 15, rain total up from 10 to 12 and
  // infiltration from 2 to 3 give 100 - 130 + 50 - 15 + 2 - 1 = 6, water unaccounted for.
  Solverptr->Verror = Parptr->rain_total - Parptr->infiltration_total -
                      Parptr->evaporation_total - Solverptr->volume + BCptr->vol_in -
                      BCptr->vol_out + Parptr->infiltration_last + Parptr->evaporation_last -
                      Parptr->rain_last + Solverptr->previous_volume;
  // Boundary volumes restart at zero each interval, while rain, infiltration and evaporation keep
  // running totals and need their last values stored. Both must follow the Verror sum, which reads
  // the old values.
  BCptr->vol_in = 0.0;
  BCptr->vol_out = 0.0;
  Parptr->rain_last = Parptr->rain_total;
  Parptr->infiltration_last = Parptr->infiltration_total;
  Parptr->evaporation_last = Parptr->evaporation_total;
  Solverptr->Qerror = Solverptr->Verror / Parptr->massint;
  Solverptr->flooded_area = flooded_area;
  const MassLine line{Solverptr->t,      Solverptr->Tstep,  Solverptr->MinTstep,
                      Solverptr->NumTsteps, flooded_area,   volume,
                      BCptr->Qin,        Solverptr->Hds,    BCptr->Qout,
                      Solverptr->Qerror, Solverptr->Verror,
                      Parptr->rain_total - Parptr->infiltration_total - Parptr->evaporation_total};
  Solverptr->previous_volume = volume;
  // Once per step, however far t has passed it.
  Parptr->next_mass += Parptr->massint;
  return line;
}

bool SaveDue(const Pars* Parptr, double t) { return t >= Parptr->next_save; }

void ReportProgress(const States* Statesptr, Solver* Solverptr) {
  Solverptr->wall_now = time(nullptr);
  // Minutes of this run only, not of the runs before a restart.
  const double C = SecondsSince(Solverptr->wall_start, Solverptr->wall_now) / 60.0;
  // The clock counts whole seconds, so C is zero during the first second and M / C would divide by
  // it.
  if (C == 0.0 || Statesptr->comp_out != 1) return;
  const double M = Solverptr->t / 60.0;
  const double R = M / C;
  // At t = 1800 of 7200 s after 5 minutes, R is 30 / 5 = 6, so the remaining 90 minutes need 15
  // and ETot is 20.
  const double EFin = ((Solverptr->sim_time - Solverptr->t) / 60.0) / R;
  printf("T(mins): M: %.1lf, C: %.1lf, M/C: %.2lf, ETot: %.1lf, EFin: %.1lf\n", M, C, R, C + EFin,
         EFin);
}

void AdvanceSave(Pars* Parptr) {
  Parptr->save_number += 1;
  // Steps from the scheduled time, not from t: a save due at 100 but made at 103 is followed by
  // one at 200 when saveint is 100.
  Parptr->next_save += Parptr->saveint;
}

std::vector<OverpassDue> TakeDueOverpasses(States* Statesptr, Pars* Parptr, double t) {
  std::vector<OverpassDue> due;
  if (Statesptr->overpass == 1 && t >= Parptr->op) {
    due.push_back({-1, t});
    Statesptr->overpass = 0;
  }
  if (Statesptr->overpassfile != 1) return due;
  for (int32_t k = 0; k < Parptr->overpass_count; k++) {
    // The written flags let the whole list be scanned on each call, so its times need no order and
    // several passed in one step all come out.
    if (!(t >= Parptr->overpass_times[k]) || Parptr->overpass_written[k] != 0) continue;
    Parptr->overpass_written[k] = 1;
    due.push_back({k, Parptr->overpass_times[k]});
  }
  return due;
}

void UpdateComputeSeconds(Solver* Solverptr) {
  Solverptr->wall_now = time(nullptr);
  Solverptr->compute_seconds = SecondsSince(Solverptr->wall_start, Solverptr->wall_now) +
                               Solverptr->prior_compute_seconds;
}

bool KillTimeReached(const States* Statesptr, const Pars* Parptr, Solver* Solverptr) {
  if (Statesptr->kill != 1) return false;
  UpdateComputeSeconds(Solverptr);
  return Solverptr->compute_seconds >= Parptr->kill;
}

bool SteadyStateReached(const States* Statesptr, Pars* Parptr, const BoundCs* BCptr, double t) {
  if (!(Statesptr->steady == 1 && t >= Parptr->next_steady_check)) return false;
  Parptr->steady_qdiff = BCptr->Qin - BCptr->Qout;
  if (Parptr->steadytol > std::fabs(Parptr->steady_qdiff)) {
    // A miss, or a difference that is not a number, resets the count: nine passes and a miss need
    // ten new passes.
    if (++Parptr->steady_passes == kSteadyPasses) return true;
  } else {
    Parptr->steady_passes = 0;
  }
  Parptr->next_steady_check += Parptr->steady_interval;
  return false;
}

bool CheckpointDue(bool mass_time, const States* Statesptr, const Pars* Parptr,
                   Solver* Solverptr) {
  // Testing the mass time first avoids reading the clock on other steps.
  if (!mass_time || Statesptr->checkpoint != 1) return false;
  UpdateComputeSeconds(Solverptr);
  return Solverptr->compute_seconds >= Parptr->next_checkpoint;
}

void CheckpointWritten(Pars* Parptr, const Solver* Solverptr) {
  // Counts from the compute_seconds CheckpointDue last set: with 2 hours, one found due at 7300 s
  // puts the next at 14500.
  Parptr->next_checkpoint = 3600.0 * Parptr->checkpoint_hours + Solverptr->compute_seconds;
}

bool StepCollapsed(const Solver* Solverptr, double t0) {
  const double floor = kCollapsedStepShare * Solverptr->initial_tstep;
  // The negated comparisons also catch values that are not numbers. The second test matters at
  // large t: near 1e9 s, adding 5e-8 s is lost in rounding.
  return !(Solverptr->Tstep >= floor) || !(Solverptr->t > t0);
}

void ReportStepCollapse(Solver* Solverptr, const LimitingCell* cell) {
  Solverptr->step_collapsed = 1;
  char where[512];
  if (cell->col >= 0) {
    snprintf(where, sizeof where,
             ", limited by the cell at column %d, row %d (counted from 1 at the north-west corner; "
             "x %.10g, y %.10g) with depth %g m and speed %g m/s",
             cell->col + 1, cell->row + 1, cell->x, cell->y, cell->depth, cell->speed);
  } else {
    snprintf(where, sizeof where, " with no wet cell to limit it");
  }
  char head[128];
  snprintf(head, sizeof head, "ERROR: time step collapsed to %g s at t = %g s", Solverptr->Tstep,
           Solverptr->t);
  printf("%s%s\n", head, where);
  fflush(stdout);
  fprintf(stderr, "%s%s\n", head, where);
}

namespace {

// The four face discharges of cell (i, j): west, east, north, south.
struct CellFlows {
  double west, east, north, south;
};

CellFlows FlowsOf(const FlowGridView* v, int32_t i, int32_t j) {
  // The 64-bit stride keeps the row product from overflowing on large grids.
  const int64_t f = i + j * v->face_stride;
  return {v->qx[f], v->qx[f + 1], v->qy[f], v->qy[f + v->face_stride]};
}

bool Finite(const CellFlows& q) {
  return std::isfinite(q.west) && std::isfinite(q.east) && std::isfinite(q.north) &&
         std::isfinite(q.south);
}

// Flow speed plus wave speed of a wet cell of width dx.
double CellWaveSpeed(const CellFlows& q, double h, double dx, double g) {
  // Dividing a face discharge by h * dx gives a velocity, so h must be above zero; 4 m3/s through
  // 2 m by 10 m is 0.2 m/s.
  const double u = std::max(std::fabs(q.west), std::fabs(q.east)) / (h * dx);
  const double v = std::max(std::fabs(q.north), std::fabs(q.south)) / (h * dx);
  return std::sqrt(u * u + v * v) + std::sqrt(g * h);
}

LimitingCell CellAt(const FlowGridView* v, int32_t i, int32_t j, double h, double speed) {
  // The half-cell offsets give the cell centre, and y falls as the row grows: with top_y 500 and
  // dx 10, row 0 lies at 495.
  return {i, j, v->xllcorner + (i + 0.5) * v->dx, v->top_y - (j + 0.5) * v->dx, h, speed};
}

}  // namespace

LimitingCell FindFastestCell(const FlowGridView* grid, double depththresh, double g) {
  LimitingCell fastest{-1, -1, 0.0, 0.0, 0.0, 0.0};
  for (int32_t j = 0; j < grid->ysz; j++) {
    for (int32_t i = 0; i < grid->xsz; i++) {
      const int64_t c = i + j * grid->cell_stride;
      const double h = grid->h[c] + (grid->bank_depth != nullptr ? grid->bank_depth[c] : 0.0);
      const CellFlows q = FlowsOf(grid, i, j);
      // Must precede the depth test, which would skip a depth that is not a number as if the cell
      // were dry.
      if (!std::isfinite(h) || !Finite(q)) return CellAt(grid, i, j, h, NAN);
      if (!(h > depththresh)) continue;
      const double speed = CellWaveSpeed(q, h, grid->dx, g);
      if (fastest.col < 0 || speed > fastest.speed) fastest = CellAt(grid, i, j, h, speed);
    }
  }
  return fastest;
}
