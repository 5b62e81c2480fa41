#include "subgrid/loop.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/fatal.h"
#include "core/memory.h"
#include "core/schedule.h"
#include "core/threads.h"
#include "output/sgcresults.h"
#include "output/sgcwrite.h"
#include "output/tsfiles.h"
#include "subgrid/rows.h"
#include "subgrid/step.h"
#include "subgrid/volume.h"
#include "subgrid/weirs.h"

namespace {

// Everything the single section between two steps works on.
struct LoopState {
  SubGridModel* model;
  SubGridStepShared* shared;
  SubGridRun run;
  Fnames* names;
  double* scratch[3];
  double thr;
  double t;                 // the loop time
  bool stop;
  bool bad_step;            // the next step was not finite and positive
  double bad_step_value;
  double total_write_time;  // seconds spent writing save rasters
  int verbose;
};

template <typename T>
T* Allocate(uint64_t n) {
  return static_cast<T*>(memory_allocate(sizeof(T) * n));
}

// The row arrays as the raster writers take them.
SubGridRasterGrids RasterGrids(const SubGridModel* m, double thr) {
  const SubGridGrids* g = &m->grid;
  return SubGridRasterGrids{g->xsz,          g->ysz,         g->pitch,    thr,       g->h,
                            g->dem,          g->qx,          g->qy,       g->vx,     g->vy,
                            g->bank_depth,   g->max_h,       g->max_h_time, g->first_wet_time,
                            g->wet_duration, g->max_vc,      g->max_vcd,  g->max_hazard,
                            g->max_vx,       g->max_vy};
}

SubGridChannelArrays ChannelArrays(const SubGridModel* m) {
  const SubGridRowList* r = &m->rows;
  return SubGridChannelArrays{r->row_stride,           r->cell_count,        r->cells.index,
                              r->cells.wide,           r->cells.SGCwidth,    r->cells.bankfull_depth,
                              r->row_count,            r->flow_cells.index,  m->state.flow_q,
                              m->state.flow_v,         m->edges.sources.Qprev};
}

// Water volume of the domain, rows added in row order.  Called between the
// steps of a stretch on one thread, its team follows the shared rule: a
// stretch that runs on one thread leaves the default team idle, and this
// loop on it would wait at every mass time for processors other work holds.
double DomainVolume(const SubGridModel* m) {
  const SubGridGrids* g = &m->grid;
  std::vector<double> rows(static_cast<size_t>(g->ysz), 0.0);
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(g->xsz) * g->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t r = 0; r < g->ysz; r++) {
      const double* v = g->volume + static_cast<int64_t>(r) * g->pitch;
      double sum = 0.0;
      for (int32_t c = 0; c < g->xsz; c++) sum += v[c];
      rows[static_cast<size_t>(r)] = sum;
    }
  });
  double total = 0.0;
  for (const double v : rows) total += v;
  return total;
}

// The edge rates and volumes in the form the shared mass balance reads.
BoundCs BalanceTotals(const SubGridModel* m, const DamData* dams) {
  BoundCs b{};
  b.Qin = m->edges.Qin;
  b.Qout = m->edges.Qout;
  b.vol_in = m->edges.Vin + dams->volume_balance;
  b.vol_out = m->edges.Vout;
  return b;
}

void WriteStageLine(const LoopState* ls) {
  const Stage* st = ls->run.stage;
  const SubGridGrids* g = &ls->model->grid;
  std::vector<double> depth(static_cast<size_t>(st->stage_count), 0.0);
  for (int k = 0; k < st->stage_count; k++) {
    if (st->stage_on_grid[k] != 1) continue;
    const int64_t i = static_cast<int64_t>(st->stage_row[k]) * g->pitch + st->stage_col[k];
    depth[static_cast<size_t>(k)] = g->h[i] + g->bank_depth[i];
  }
  ::WriteStageLine(ls->run.files->stage, ls->t, depth.data(), st->stage_on_grid, st->stage_count);
}

// Discharge across gauge g: north faces of n cells along its row (N, S) or
// west faces of n cells down its column (E, W); N and W count southward and
// eastward flow as negative.
double GaugeDischarge(const Stage* st, int k, const SubGridGrids* g) {
  const int64_t i = static_cast<int64_t>(st->gauge_row[k]) * g->pitch + st->gauge_col[k];
  const int dir = st->gauge_direction[k];
  double sum = 0.0;
  if (dir == DIR_N || dir == DIR_S) {
    for (int j = 0; j < st->gauge_ncells[k]; j++) sum += g->qy[i + j];
  } else if (dir == DIR_E || dir == DIR_W) {
    for (int j = 0; j < st->gauge_ncells[k]; j++) sum += g->qx[i + static_cast<int64_t>(j) * g->pitch];
  } else {
    return 0.0;
  }
  if ((dir == DIR_N || dir == DIR_W) && sum != 0.0) sum = -sum;
  return sum;
}

void WriteDischargeLine(const LoopState* ls) {
  const Stage* st = ls->run.stage;
  std::vector<double> q(static_cast<size_t>(st->gauge_count), 0.0);
  for (int k = 0; k < st->gauge_count; k++) q[static_cast<size_t>(k)] = GaugeDischarge(st, k, &ls->model->grid);
  ::WriteDischargeLine(ls->run.files->discharge, ls->t, q.data(), st->gauge_count);
}

void WriteDamLine(const LoopState* ls, double step) {
  const DamData* d = ls->run.dams;
  std::vector<double> v(static_cast<size_t>(8 * (d->dam_count > 0 ? d->dam_count : 0)), 0.0);
  for (int k = 0; k < d->dam_count; k++) {
    double* row = &v[static_cast<size_t>(8 * k)];
    row[0] = d->Area[k];
    row[1] = d->volume[k];
    row[2] = d->Vin[k];
    row[3] = d->Initial_H[k];
    row[4] = step * d->Qout[k];
    row[5] = d->Qspill[k];
    row[6] = d->Qoperation[k];
    row[7] = 0.0;
  }
  WriteDamLines(ls->run.files->dam, ls->t, step, v.data(), d->dam_count);
}

// The mass time: balance line, dam line, stage and discharge lines.
void WriteMassTime(LoopState* ls, double step) {
  SubGridModel* m = ls->model;
  const SubGridAccumulators& acc = ls->shared->acc;
  BoundCs totals = BalanceTotals(m, ls->run.dams);
  const MassLine line =
      CloseMassBalance(acc.reduce_domain_volume, acc.reduce_flood_area, ls->run.pars, ls->run.solver, &totals);
  if (ls->run.files->mass != nullptr) WriteMassLine(ls->run.files->mass, &line, 1);
  m->edges.Vin = 0.0;
  m->edges.Vout = 0.0;
  ls->run.dams->volume_balance = 0.0;
  const States* s = ls->run.states;
  if (s->damfile == 1 && ls->run.files->dam != nullptr) WriteDamLine(ls, step);
  if (s->stagefile == 1 && ls->run.files->stage != nullptr) WriteStageLine(ls);
  if (s->gaugefile == 1 && ls->run.files->discharge != nullptr) WriteDischargeLine(ls);
}

// Packs a cell grid into scratch (stride xsz): value(i) where keep(i), else
// other; then writes it.
template <typename Value, typename Keep>
void WritePacked(LoopState* ls, int32_t number, const char* suffix, Value value, Keep keep, double other) {
  const SubGridGrids* g = &ls->model->grid;
  const Pars* p = ls->run.pars;
  double* out = ls->scratch[0];
  for (int32_t r = 0; r < g->ysz; r++)
    for (int32_t c = 0; c < g->xsz; c++) {
      const int64_t i = static_cast<int64_t>(r) * g->pitch + c;
      out[static_cast<int64_t>(r) * g->xsz + c] = keep(i) ? value(i) : other;
    }
  write_grid(ls->names->output_root, number, suffix, out, g->xsz, g->ysz, p->xllcorner, p->yllcorner, p->dx,
             g->xsz, &ls->run.states->output);
}

void ClearMaxDepth(SubGridGrids* g) {
  for (int32_t r = 0; r < g->ysz; r++)
    std::memset(g->max_h + static_cast<int64_t>(r) * g->pitch, 0, sizeof(double) * static_cast<size_t>(g->xsz));
}

// Maximum depth of the interval (max_h already holds the depth from the
// channel bed in channel cells).
void WriteIntervalMaximum(LoopState* ls) {
  Pars* p = ls->run.pars;
  SubGridGrids* g = &ls->model->grid;
  const double thr = ls->thr;
  WritePacked(
      ls, p->maxint_number, ".wd_max", [&](int64_t i) { return g->max_h[i]; },
      [&](int64_t i) { return g->max_h[i] > thr; }, 0.0);
  ClearMaxDepth(g);
  p->maxint_number += 1;
  p->next_maxint += p->maxint;
}

void WriteSave(LoopState* ls) {
  const double w0 = omp_get_wtime();
  States* s = ls->run.states;
  Pars* p = ls->run.pars;
  ReportProgress(s, ls->run.solver);
  const SubGridRasterGrids grids = RasterGrids(ls->model, ls->thr);
  const SubGridChannelArrays channels = ChannelArrays(ls->model);
  write_regular_output(ls->names->output_root, &grids, &channels, ls->scratch, s, p);
  if (s->saveint_max == 1) ClearMaxDepth(&ls->model->grid);
  AdvanceSave(p);
  ls->total_write_time += omp_get_wtime() - w0;
}

void WriteOverpasses(LoopState* ls) {
  const SubGridGrids* g = &ls->model->grid;
  const double thr = ls->thr;
  for (const OverpassDue& op : TakeDueOverpasses(ls->run.states, ls->run.pars, ls->t)) {
    if (ls->verbose == 1) {
      if (op.number < 0)
        printf("Writing overpass at %lf seconds\n", ls->t);
      else
        printf("Writing overpass %d at %lf seconds\n", op.number, op.time);
    }
    const bool single = op.number < 0;
    auto wet = [&](int64_t i) { return g->h[i] > thr; };
    WritePacked(
        ls, op.number, single ? ".op" : "-T.op", [&](int64_t i) { return g->h[i] + g->bank_depth[i]; }, wet,
        kNoData);
    if (ls->run.states->elevoff == 1)
      WritePacked(
          ls, op.number, single ? ".opelev" : "-T.opelev", [&](int64_t i) { return g->h[i] + g->dem[i]; }, wet,
          kNoData);
  }
}

// The work of one thread between two steps: totals of the step, the next
// step, the time, and whatever falls due.
void AfterStep(LoopState* ls, double step) {
  SubGridModel* m = ls->model;
  States* s = ls->run.states;
  Pars* p = ls->run.pars;
  Solver* v = ls->run.solver;
  SubGridAccumulators* acc = &ls->shared->acc;
  const bool mass_step = ls->t + step >= p->next_mass;
  SumStepTotals(m, mass_step, acc);
  ReportBridgeCalcFails(&m->bridges, false);

  v->Tstep = step;
  ResetFlowBounds(m);
  const double qp = acc->reduce_Qpoint_timestep_pos / step;
  const double qn = acc->reduce_Qpoint_timestep_neg / step;
  p->evaporation_total += acc->reduce_evap_loss;
  p->rain_total += acc->reduce_rain_total;
  m->points.Qin = qp;
  m->points.Qout = qn;
  m->edges.Qin += qp;
  m->edges.Qout -= qn;
  m->edges.Vin += step * m->edges.Qin;
  m->edges.Vout += step * m->edges.Qout;
  v->volume = acc->reduce_domain_volume;
  v->flooded_area = acc->reduce_flood_area;

  const double next = NextSubGridStep(p->smallest_cell, acc->reduce_Hmax,
                                      static_cast<double>(ls->run.dams->depth_bound), v->g, p->SGCm, v->cfl,
                                      v->initial_tstep);
  if (!IsUsableStep(next)) {
    ls->bad_step = true;
    ls->bad_step_value = next;
    ls->stop = true;
  }
  v->subgrid_tstep = next;
  if (ls->t > 0.0) v->MinTstep = step < v->MinTstep ? step : v->MinTstep;
  const double t0 = ls->t;
  ls->t += step;
  v->t = ls->t;
  v->NumTsteps += 1;
  if (StepCollapsed(v, t0)) {
    const SubGridGrids* g = &m->grid;
    const FlowGridView view{g->h, g->bank_depth, g->pitch, g->qx, g->qy, g->pitch, g->xsz, g->ysz, p->dx,
                            p->xllcorner, p->top_y};
    const LimitingCell cell = FindFastestCell(&view, ls->thr, v->g);
    ReportStepCollapse(v, &cell);
    ls->stop = true;
    return;
  }
  // With mint_hk the step updated the timing grids up to its end.
  if (s->mint_hk == 1 && mass_step) v->timing_update_t = ls->t;

  if (MassTimeDue(p, ls->t)) WriteMassTime(ls, step);
  if (s->maxint == 1 && ls->t >= p->next_maxint) WriteIntervalMaximum(ls);
  if (SaveDue(p, ls->t)) WriteSave(ls);
  WriteOverpasses(ls);
  if (KillTimeReached(s, p, v)) {
    printf("Simulation kill time reached... ");
    ls->stop = true;
  }
  const BoundCs totals = BalanceTotals(m, ls->run.dams);
  if (SteadyStateReached(s, p, &totals, ls->t)) {
    printf("Simulation stop on steady state... ");
    ls->stop = true;
  }
}

// Cells of a sub-grid step per thread of its team: the 60 x 40 example
// catchment (2400 cells) ran 1.7 times faster on 2 threads than on one and
// 2.8 times faster on 15, so a thread pays for itself from a few hundred
// cells on.
constexpr int64_t kSubGridCellsPerThread = 200;

// Threads for the next stretch: the classic rule for the grid's size and the
// free processors, within the team the set-up prepared its rows for.
int SubGridTeam(const SubGridModel* model) {
  const int64_t cells = static_cast<int64_t>(model->grid.xsz) * model->grid.ysz;
  return std::max(1, std::min(model->thread_count, ThreadsForWork(cells, kSubGridCellsPerThread)));
}

}  // namespace

void Fast_IterateLoop(SubGridModel* model, Fnames* Fnameptr, Files* Fptr, Stage* Stageptr,
                      States* Statesptr, Pars* Parptr, Solver* Solverptr, DamData* DamDataptr,
                      SGCprams* SGCptr, int verbose) {
  SubGridGrids* g = &model->grid;
  const int32_t ysz = g->ysz, pitch = g->pitch;
  const double thr = Solverptr->depththresh, gravity = Solverptr->g;

  LoopState ls{};
  ls.model = model;
  ls.names = Fnameptr;
  ls.run = SubGridRun{Statesptr, Parptr, Solverptr, SGCptr, Fptr, Stageptr, DamDataptr};
  ls.thr = thr;
  ls.verbose = verbose;
  const uint64_t scratch_size = static_cast<uint64_t>(ysz + 1) * pitch;
  for (double*& s : ls.scratch) {
    s = Allocate<double>(scratch_size);
    std::memset(s, 0, sizeof(double) * static_cast<uint64_t>(ysz) * pitch);
  }
  AllocateRowPartials(model);
  SubGridStepShared shared{};
  AllocateStepShared(model, &shared);
  ls.shared = &shared;

  OpenMassBalance(DomainVolume(model), Solverptr);
  const double wall_start = omp_get_wtime();
  const time_t calendar_start = time(nullptr);
  SGC2_InitHBounds(model, thr);
  if (!IsUsableStep(Solverptr->subgrid_tstep))
    FatalError("the first time step of the sub-grid path is not finite and positive (%g). Aborting.\n",
               Solverptr->subgrid_tstep);
  ls.t = Solverptr->t;

  if (verbose == 1)
    printf("Sub-grid step threads: %d of %d for %lld cells\n", SubGridTeam(model),
           model->thread_count, static_cast<long long>(g->xsz) * ysz);
  // The run goes in stretches of kFreeReadingSeconds, each on the team
  // that the machine's free processors allow at its start, with the rows
  // split into one block per thread, so that a run other work starts to
  // crowd moves to fewer threads instead of waiting for descheduled ones.
  while (ls.t < Solverptr->sim_time && !ls.stop) {
    const int team = SubGridTeam(model);
    model->bounds.block_count = team;
    PartitionRows(ysz, &model->bounds);
    const double stretch_end = omp_get_wtime() + kFreeReadingSeconds;
    bool stretch_over = false;
    RunOnThreads(team, [&] {
      while (ls.t < Solverptr->sim_time && !ls.stop && !stretch_over) {
        const double step = Solverptr->subgrid_tstep;
        Do_Update(model, &shared, &ls.run, step, ls.t, thr, gravity, verbose);
#pragma omp single
        {
          AfterStep(&ls, step);
          stretch_over = omp_get_wtime() >= stretch_end;
        }
      }
    });
  }

  ReportBridgeCalcFails(&model->bridges, true);
  if (ls.bad_step)
    FatalError("the time step of the sub-grid path is not finite and positive (%g) at t = %lf s. Aborting.\n",
               ls.bad_step_value, ls.t);
  printf("Elapsed processing time:\t\t\t%.6lf (s) %ld\n", omp_get_wtime() - wall_start - ls.total_write_time,
         static_cast<long>(Solverptr->NumTsteps));
  printf("Output write time:\t\t\t%.6lf (s) %d\n", ls.total_write_time, Parptr->save_number);
  printf("loop time %lf\n", difftime(time(nullptr), calendar_start));
  const SubGridRasterGrids grids = RasterGrids(model, thr);
  WriteOutput(Fnameptr->output_root, &grids, ls.scratch[0], Statesptr, Parptr);
}
