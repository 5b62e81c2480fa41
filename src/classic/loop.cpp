#include "classic/loop.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "classic/boundary.h"
#include "classic/channel_step.h"
#include "classic/collapse.h"
#include "classic/faces.h"
#include "classic/flux.h"
#include "classic/rain.h"
#include "classic/roe.h"
#include "classic/rowsum.h"
#include "classic/setup.h"
#include "classic/steprows.h"
#include "classic/update.h"
#include "classic/weir.h"
#include "core/fatal.h"
#include "core/memory.h"
#include "core/schedule.h"
#include "core/threads.h"
#include "output/checkpoint.h"
#include "output/results.h"
#include "output/tsfiles.h"

namespace {

// Depth above which a cell counts towards the flooded area.
constexpr double kFloodedDepth = 0.01;

double FloodedArea(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  return RowOrderedSum(Parptr->ysz, xsz, [&](int j) {
    double row = 0.0;
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      if (!(Arrptr->H[c] > kFloodedDepth)) continue;
      double a = (Statesptr->latlong == 1) ? Arrptr->cell_areas[c] : Parptr->cell_area;
      if (Statesptr->porfile == 1) a *= Arrptr->porosity[c];
      row += a;
    }
    return row;
  });
}

void WriteStageLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                    const Arrays* Arrptr) {
  std::vector<double> depth(static_cast<size_t>(Stageptr->stage_count), 0.0);
  for (int k = 0; k < Stageptr->stage_count; k++) {
    if (Stageptr->stage_on_grid[k] == 1)
      depth[k] = Arrptr->H[Stageptr->stage_col[k] + Stageptr->stage_row[k] * Parptr->xsz];
  }
  ::WriteStageLine(file, t, depth.data(), Stageptr->stage_on_grid, Stageptr->stage_count);
}

// Speed at a stage point: the speed of its cell.
void WriteVelocityLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                       const Arrays* Arrptr) {
  std::vector<double> speed(static_cast<size_t>(Stageptr->stage_count), 0.0);
  for (int k = 0; k < Stageptr->stage_count; k++) {
    if (Stageptr->stage_on_grid[k] != 1) continue;
    speed[k] = CellSpeed(Arrptr, FacesOf(Stageptr->stage_col[k], Stageptr->stage_row[k], Parptr->xsz));
  }
  ::WriteStageLine(file, t, speed.data(), Stageptr->stage_on_grid, Stageptr->stage_count);
}

// Discharge across a gauge line: y faces along a row (N, S) or x faces down a
// column (E, W), counted positive towards the gauge's direction.
double GaugeDischarge(const Stage* Stageptr, int g, const Pars* Parptr, const Arrays* Arrptr) {
  const int w = Parptr->xsz + 1;
  const int f0 = Stageptr->gauge_row[g] * w + Stageptr->gauge_col[g];
  const int n = Stageptr->gauge_ncells[g];
  const int dir = Stageptr->gauge_direction[g];
  double sum = 0.0;
  if (dir == DIR_N || dir == DIR_S) {
    for (int k = 0; k < n; k++) sum += Arrptr->Qy[f0 + k];
  } else if (dir == DIR_E || dir == DIR_W) {
    for (int k = 0; k < n; k++) sum += Arrptr->Qx[f0 + k * w];
  } else {
    return 0.0;
  }
  if ((dir == DIR_N || dir == DIR_W) && sum != 0.0) sum = -sum;
  return sum;
}

void WriteDischargeLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                        const Arrays* Arrptr) {
  std::vector<double> q(static_cast<size_t>(Stageptr->gauge_count), 0.0);
  for (int g = 0; g < Stageptr->gauge_count; g++) q[g] = GaugeDischarge(Stageptr, g, Parptr, Arrptr);
  ::WriteDischargeLine(file, t, q.data(), Stageptr->gauge_count);
}

// The timing grids: every step, or with mint_hk only at mass times, when
// the duration grid gains the whole time since its previous update.
void UpdateTimingGrids(const Model* m, bool mass_time) {
  Solver* v = m->solver;
  if (m->states->mint_hk == 0) {
    UpdateWetTiming(m->pars, v, m->arrays, v->Tstep / 3600.0);
  } else if (mass_time) {
    UpdateWetTiming(m->pars, v, m->arrays, (v->t - v->timing_update_t) / 3600.0);
    v->timing_update_t = v->t;
  }
}

// The mass time: balance line, then the stage, velocity and discharge lines.
void WriteMassTime(const Model* m) {
  const States* s = m->states;
  const Pars* p = m->pars;
  const Files* f = m->files;
  const Arrays* a = m->arrays;
  const double volume = DomainVol(s, p, FirstSegment(m), a, m->channels);
  const double area = FloodedArea(s, p, a);
  const MassLine line = CloseMassBalance(volume, area, m->pars, m->solver, m->bcs);
  if (f->mass != nullptr) WriteMassLine(f->mass, &line, 0);
  const double t = m->solver->t;
  if (s->stagefile == 1 && f->stage != nullptr) WriteStageLine(f->stage, m->stage, p, t, a);
  if (s->stagefile == 1 && s->voutput_stage == 1 && f->velocity != nullptr)
    WriteVelocityLine(f->velocity, m->stage, p, t, a);
  if (s->gaugefile == 1 && f->discharge != nullptr)
    WriteDischargeLine(f->discharge, m->stage, p, t, a);
}

void WriteOverpasses(const Model* m, int verbose) {
  const double t = m->solver->t;
  for (const OverpassDue& op : TakeDueOverpasses(m->states, m->pars, t)) {
    write_overpass(m->names, op.number, m->solver, m->states, m->pars, m->arrays);
    WriteProfiles(m, op.number, op.number < 0 ? ".profile" : "-T.profile");
    if (verbose == 1) {
      if (op.number < 0)
        printf("Writing overpass at %lf seconds\n", t);
      else
        printf("Writing overpass %d at %lf seconds\n", op.number, op.time);
    }
    write_overpass_elevation(m->names, op.number, m->solver, m->states, m->pars, m->arrays);
  }
}

// What falls due after a step; false when the run stops here (kill time or
// steady state).
bool FollowSchedule(const Model* m, const StepCarry& carry, int verbose) {
  States* s = m->states;
  Pars* p = m->pars;
  Solver* v = m->solver;
  const double t = v->t;
  if (TakeInundationReset(s, p, t)) {
    const uint64_t cells = static_cast<uint64_t>(p->xsz) * p->ysz;
    std::fill(m->arrays->first_wet_time, m->arrays->first_wet_time + cells, kNoData);
    if (verbose == 1) printf("\n Time of initial inundation reset \n");
  }
  const bool mass_time = MassTimeDue(p, t);
  if (!carry.timing_done) UpdateTimingGrids(m, mass_time);
  if (mass_time) WriteMassTime(m);
  if (SaveDue(p, t)) {
    ReportProgress(s, v);
    write_regular_output(m->names, v, s, p, m->arrays, m->sgc);
    WriteProfiles(m, p->save_number, ".profile");
    AdvanceSave(p);
  }
  WriteOverpasses(m, verbose);
  if (KillTimeReached(s, p, v)) {
    if (verbose == 1) printf("Simulation kill time reached... ");
    return false;
  }
  if (SteadyStateReached(s, p, m->bcs, t)) return false;
  // The checkpoint of a mass time holds the whole step: its snapshot,
  // overpasses and steady-state check, so a restart from it repeats none
  // of them.  A run stopped by its kill time or a steady state gets its
  // last checkpoint from the driver.
  if (CheckpointDue(mass_time, s, p, v)) {
    WriteCheckpoint(m->names, s, p, v, m->bcs, m->channels, m->arrays, verbose);
    CheckpointWritten(p, v);
  }
  return true;
}

void PrintMode(const States* Statesptr) {
  if (Statesptr->adaptive == 1)
    printf("adaptive mode\n\n");
  else if (Statesptr->acceleration == 1)
    printf("acceleration mode\n\n");
  else if (Statesptr->Roe == 1)
    printf("Roe mode\n\n");
  else
    printf("non-adaptive mode\n\n");
}

}  // namespace

void EnsureVelocityGrids(States* Statesptr, const Pars* Parptr, Arrays* Arrptr) {
  if (!(Statesptr->stagefile == 1 && Statesptr->voutput_stage == 1)) return;
  Statesptr->voutput = 1;
  if (Arrptr->Vx != nullptr) return;
  const uint64_t faces = static_cast<uint64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
  Arrptr->Vx = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->Vy = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->maxVx = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->maxVy = memory_allocate_zero_numeric_legacy(faces);
}

// First wet time t, wet duration += dt and the maximum depth with its time,
// on the wet cells (h > depththresh) of row j.
void WetTimingRow(int j, const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                  double t_hours, double dt_hours) {
  const int xsz = Parptr->xsz;
  const double thresh = Solverptr->depththresh;
  for (int i = 0; i < xsz; i++) {
    const int c = i + j * xsz;
    const double h = Arrptr->H[c];
    if (!(h > thresh)) continue;
    if (Arrptr->first_wet_time[c] == kNoData) Arrptr->first_wet_time[c] = t_hours;
    Arrptr->wet_duration[c] += dt_hours;
    if (h > Arrptr->max_depth[c]) {
      Arrptr->max_depth[c] = h;
      Arrptr->max_depth_time[c] = t_hours;
    }
  }
}

void UpdateWetTiming(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                     double dt_hours) {
  const double t_hours = Solverptr->t / 3600.0;
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int j = 0; j < Parptr->ysz; j++)
      WetTimingRow(j, Parptr, Solverptr, Arrptr, t_hours, dt_hours);
  });
}

void CompleteRestoredState(const Model* m) {
  // Acceleration steps start from the unit discharges of the step before,
  // which are the restored discharges per unit width.
  if (m->states->acceleration == 1 && m->arrays->Qx_old != nullptr) UpdateQs(m->pars, m->arrays);
}

// A Roe cell costs about twice the work of a cell of the other formulations.
int ClassicStepThreads(const Model* m) {
  const int64_t cells = static_cast<int64_t>(m->pars->xsz) * m->pars->ysz;
  const int64_t weight = FormulationIn(m->states, m->solver) == FORM_ROE ? 2 : 1;
  return ThreadsForCells(weight * cells);
}

namespace {

// What the depth pass of a step does besides the depths, decided on one
// thread once the step length is final.
struct ClosePlan {
  bool old_discharges;  // the unit discharges the next acceleration step starts from
  bool timing;          // the timing grids, at t_hours, adding dt_hours
  double t_hours, dt_hours;
  bool deepest;         // each row's deepest floodplain cell, for the next step's length
};

// The timing update that the schedule would make right after the step
// (every step, or with mint_hk at mass times), made in the step instead;
// with carry->timing_done false the schedule makes it, which it must when
// the step collapses (the loop then stops before its schedule), the
// first-inundation reset falls due (the reset goes first) or there are
// river channels (their step comes between).
void PlanTiming(const Model* m, double t0, ClosePlan* plan, StepCarry* carry) {
  const States* s = m->states;
  Solver* v = m->solver;
  Solver after = *v;
  after.t = t0 + v->Tstep;
  const bool reset_due = s->resettimeinit == 1 && after.t > m->pars->reset_time;
  carry->timing_done = !StepCollapsed(&after, t0) && !reset_due && s->channels != 1;
  if (!carry->timing_done) return;
  plan->t_hours = after.t / 3600.0;
  if (s->mint_hk == 0) {
    plan->timing = true;
    plan->dt_hours = v->Tstep / 3600.0;
  } else if (MassTimeDue(m->pars, after.t)) {
    plan->timing = true;
    plan->dt_hours = (after.t - v->timing_update_t) / 3600.0;
    v->timing_update_t = after.t;
  }
}

// Rows with a cell that a point level sets after the depth pass.
void MarkLevelRows(const BoundCs* BCptr, StepRows* rows) {
  std::fill(rows->level_row.begin(), rows->level_row.end(), 0);
  const int ysz = static_cast<int>(rows->level_row.size());
  for (int p = 0; p < BCptr->point_count; p++) {
    const int type = BCptr->point_type[p], row = BCptr->point_row[p];
    if ((type == BC_HFIX || type == BC_HVAR) && row >= 0 && row < ysz) rows->level_row[row] = 1;
  }
}

// What reads the final depths of row j: the timing grids and the row's
// deepest floodplain cell.
void FinishRow(int j, const ClosePlan& plan, const Model* m, StepRows* rows) {
  if (plan.timing)
    WetTimingRow(j, m->pars, m->solver, m->arrays, plan.t_hours, plan.dt_hours);
  if (plan.deepest) rows->deepest[j] = FloodplainRowMaxDepth(j, m->pars, m->arrays);
}

// The depth pass: each row's depths, then, while the row's faces and cells
// are in cache, the stages that read them; the rows that the point levels
// set wait for FinishLevelRows.
void DepthPassRows(const ClosePlan& plan, const Model* m, StepRows* rows) {
  const Pars* Parptr = m->pars;
#pragma omp for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) {
    UpdateHRow(j, m->states, Parptr, m->solver, m->arrays);
    if (plan.old_discharges) UpdateQsRow(j, Parptr, m->arrays);
    if (rows->level_row[j] == 0) FinishRow(j, plan, m, rows);
  }
}

// After the point levels: the rows they set, then the deepest cell of the
// grid, merged in row order.
void FinishLevelRows(const ClosePlan& plan, const Model* m, StepRows* rows, StepCarry* carry) {
  const int ysz = m->pars->ysz;
  for (int j = 0; j < ysz; j++)
    if (rows->level_row[j] != 0) FinishRow(j, plan, m, rows);
  if (carry == nullptr) return;
  carry->deepest_known = plan.deepest;
  if (plan.deepest) carry->deepest = RowOrderedMax(rows->deepest, ysz);
}

// The step runs as one parallel region: its row loops are shared out among
// the team, and what must run in order (the edge boundaries, the dry-check
// passes, the sources kept in cell order, the point boundaries, the totals)
// runs on one thread between them, adjacent parts under one `single`.  With
// a carry, the step takes its length from the deepest cell the previous
// step left (see LoopStep).
void StepWith(const Model* m, StepCarry* carry) {
  States* Statesptr = m->states;
  Pars* Parptr = m->pars;
  Solver* Solverptr = m->solver;
  BoundCs* BCptr = m->bcs;
  Arrays* Arrptr = m->arrays;
  const double t0 = Solverptr->t;
  // Every step but one that starts at time 0 begins from the initial step;
  // a run from a negative start time would otherwise keep a step of 0.
  const bool counted = t0 != 0.0;
  if (counted) Solverptr->Tstep = Solverptr->initial_tstep;
  EnsureFacesSetUp(Statesptr, Parptr, Solverptr, Arrptr);
  const bool inertial = Solverptr->formulation == FORM_INERTIAL;
  const bool step_known = carry != nullptr && carry->deepest_known && inertial;
  if (step_known) SetInertialStep(carry->deepest, Parptr, Solverptr);
  const bool rain = Statesptr->rainfall == 1 && Statesptr->routing == 0;
  const bool drycheck = Statesptr->drycheck_on == 1;
  const bool losses = Statesptr->infiltration == 1 || Statesptr->evaporation == 1;
  const bool ordered = (drycheck && !losses) || losses || Statesptr->routing == 1 || !rain;
  const bool speeds_before_gather = Statesptr->hazard == 1 && Statesptr->channels == 1;
  ClosePlan plan{Statesptr->acceleration == 1, false, 0.0, 0.0, carry != nullptr && inertial};
  // Kept from step to step, so that the per-row lists keep their room; the
  // team works on the calling thread's.
  thread_local StepRows kept;
  StepRows& rows = kept;
  rows.Resize(Parptr->ysz);
  RunOnThreads(ClassicStepThreads(m), [&] {
    FloodplainQRows(Statesptr, Parptr, Solverptr, Arrptr, &rows, step_known, [&] {
      BCs(Statesptr, Parptr, Solverptr, BCptr, Arrptr);
      LimitChannelDraw(m);
      // The step length is final from here on.
      if (carry != nullptr) PlanTiming(m, t0, &plan, carry);
      MarkLevelRows(BCptr, &rows);
    });
    if (drycheck) DryCheckRows(Parptr, Solverptr, Arrptr, &rows);
    if (losses) {
      if (drycheck) {
#pragma omp single
        DryCheckPasses(Parptr, Solverptr, Arrptr, &rows);
      }
      LossRows(Statesptr, Parptr, Solverptr, Arrptr, &rows);
    }
    if (ordered) {
#pragma omp single
      {
        if (drycheck && !losses) DryCheckPasses(Parptr, Solverptr, Arrptr, &rows);
        if (losses) BookLosses(Statesptr, Parptr, rows);
        if (Statesptr->routing == 1) Routing(Statesptr, Parptr, Solverptr, Arrptr);
        if (!rain) UpdateHPoints(Statesptr, Parptr, Solverptr, BCptr, Arrptr, &rows.sinks);
      }
    }
    if (rain) {
      RainfallRows(Parptr, Solverptr, Arrptr, rows.x.data());
#pragma omp single
      {
        AddRainfall(Parptr, rows.x);
        UpdateHPoints(Statesptr, Parptr, Solverptr, BCptr, Arrptr, &rows.sinks);
      }
    }
    DepthPassRows(plan, m, &rows);
#pragma omp single
    {
      UpdateHLevels(Statesptr, Parptr, Solverptr, BCptr, Arrptr, rows.sinks);
      FinishLevelRows(plan, m, &rows, carry);
    }
    // The rest reads the step's final depths and discharges and writes
    // grids no other part reads, so nobody waits for anybody until the end.
    if (Statesptr->hazard == 1) UpdateVRows(Parptr, Arrptr);
    // Gathering the channel exchange rewrites channel-cell depths, which the
    // hazard speeds above read: they finish first.
    if (speeds_before_gather) {
#pragma omp barrier
    }
#pragma omp single nowait
    {
      BoundaryFlux(Statesptr, Parptr, Solverptr, BCptr, FirstSegment(m), Arrptr, m->channels);
      GatherChannelExchange(m);
    }
    if (Statesptr->Roe == 1) UpdateQsRoeRows(Statesptr, Parptr, Solverptr, Arrptr);
  });
  if (counted) Solverptr->MinTstep = std::min(Solverptr->MinTstep, Solverptr->Tstep);
  Solverptr->t = t0 + Solverptr->Tstep;
  Solverptr->NumTsteps += 1;
}

}  // namespace

void ClassicStep(const Model* m) { StepWith(m, nullptr); }

void LoopStep(const Model* m, StepCarry* carry) { StepWith(m, carry); }

void RunClassicLoop(const Model* m, int verbose) {
  States* s = m->states;
  Solver* v = m->solver;
  WarnClassicBridges(s, m->pars, m->arrays);
  EnsureVelocityGrids(s, m->pars, m->arrays);
  StartChannels(m);
  if (v->restored == 1)
    CompleteRestoredState(m);
  else
    OpenMassBalance(DomainVol(s, m->pars, FirstSegment(m), m->arrays, m->channels), v);
  if (verbose == 1) {
    printf("\nStarting time steps: ");
    fflush(stdout);
  }
  v->compute_seconds = v->prior_compute_seconds;
  if (verbose == 1) {
    PrintMode(s);
    printf("Classic step threads: %d of %d for %lld cells\n\n", ClassicStepThreads(m),
           omp_get_max_threads(), static_cast<long long>(m->pars->xsz) * m->pars->ysz);
  }
  StartStepClock(v);
  fflush(stdout);

  const double loop_start = omp_get_wtime();
  // The channels change only the depths of channel cells, which no step
  // hands on.
  StepCarry carry;
  while (v->sim_time > v->t) {
    const double t0 = v->t;
    LoopStep(m, &carry);
    if (StepCollapsed(v, t0)) {
      // The end-of-run rasters below and the driver's checkpoint keep what
      // the run reached.
      const LimitingCell cell = FindLimitingCell(m->pars, v, m->arrays);
      ReportStepCollapse(v, &cell);
      break;
    }
    // The channels catch up with the floodplain before the step's books.
    ChannelStep(m);
    if (!FollowSchedule(m, carry, verbose)) break;
  }

  printf("loop time %lf\n", omp_get_wtime() - loop_start);
  fileoutput(m->names, s, m->pars, m->arrays);
  write_max_elevation(m->names, s, m->pars, m->arrays);
  if (verbose == 1) printf("Finished.\n\n");
}

void IterateQ(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
              BoundCs* BCptr, Stage* Stageptr, ChannelSegmentType* ChannelSegments,
              Arrays* Arrptr, SGCprams* SGCptr, std::vector<int>* RiversIndexVecPtr,
              int* RiversIndexPtr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
              int verbose) {
  const Model m{Fnameptr, Fptr,   Statesptr, Parptr, Solverptr,
                BCptr,    Stageptr, Arrptr,  SGCptr, ChannelSegmentsVecPtr, RiversIndexVecPtr};
  RunClassicLoop(&m, verbose);
}
