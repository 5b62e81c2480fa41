#include "subgrid/step.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/schedule.h"
#include "core/threads.h"
#include "input/timeseries.h"
#include "output/tsfiles.h"
#include "subgrid/boundary.h"
#include "subgrid/cells.h"
#include "subgrid/chflow.h"
#include "subgrid/dams.h"
#include "subgrid/fpflow.h"
#include "subgrid/routing.h"
#include "subgrid/timing.h"
#include "subgrid/volume.h"
#include "subgrid/weirs.h"

namespace {

// Loss beyond the stored volume, relative to it, that a repeat pass of the
// outflow limiter leaves to rounding.
constexpr double kRepeatSlack = 1e-12;

inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

void ZeroRow(double* row, int32_t n) { std::memset(row, 0, sizeof(double) * static_cast<size_t>(n)); }

// Switches of the face kernels, the same for every row of one step.
struct FlowSwitches {
  bool diffusive;
  bool velocities;
  bool channel_velocities;
  bool routing;
  RouteStep route;
};

// Zeroes the discharge of the faces of row r that a structure layout lists.
void ClearStructureFaces_row(const WeirLayout* L, int32_t r, SubGridGrids* gr) {
  const int64_t slot = static_cast<int64_t>(r) * L->row_stride;
  for (int64_t s = slot; s < slot + L->row_count_x[r]; s++) gr->qx[L->first_cell[L->row_list_x[s]] + 1] = 0.0;
  for (int64_t s = slot; s < slot + L->row_count_y[r]; s++)
    gr->qy[L->first_cell[L->row_list_y[s]] + gr->pitch] = 0.0;
}

// Flow area of the face of structure w of layout L between cells a and b.
inline double StructureFlowArea(const WeirLayout* L, bool bridges, int32_t w, const double* h, int64_t a,
                                int64_t b) {
  return bridges ? BridgeFlowArea(L, w, h, a, b) : WeirFlowArea(L, w, h, a, b);
}

// Speed of a structure face carrying q: over the flow area the structure
// passes it through (never a floodplain depth that may vanish).
inline double StructureSpeed(const WeirLayout* L, bool bridges, int32_t w, const double* h, int64_t a, int64_t b,
                             double q) {
  if (q == 0.0) return 0.0;
  const double area = StructureFlowArea(L, bridges, w, h, a, b);
  return area > 0.0 ? q / area : 0.0;
}

// The structures of layout L listed in row r along one axis: slots
// [first, end) of list; the second cell of each face lies k past its first.
struct RowStructures {
  const int32_t* list;
  int64_t first, end, k;
};
inline RowStructures StructuresOfRow(const WeirLayout* L, int32_t r, bool along_x, int32_t pitch) {
  const int64_t slot = static_cast<int64_t>(r) * L->row_stride;
  return RowStructures{along_x ? L->row_list_x : L->row_list_y, slot,
                       slot + (along_x ? L->row_count_x[r] : L->row_count_y[r]), along_x ? 1 : pitch};
}

// Face velocities of the faces of row r that a structure layout lists,
// from the discharge the structure set, and their running maximum speed,
// kept per structure so that no other speed reaches the face's maximum.
void StructureVelocities_row(WeirLayout* L, bool bridges, int32_t r, SubGridGrids* gr) {
  for (int pass = 0; pass < 2; pass++) {
    const bool along_x = pass == 0;
    const RowStructures rs = StructuresOfRow(L, r, along_x, gr->pitch);
    const double* q = along_x ? gr->qx : gr->qy;
    double* v = along_x ? gr->vx : gr->vy;
    double* v_max = along_x ? gr->max_vx : gr->max_vy;
    for (int64_t s = rs.first; s < rs.end; s++) {
      const int32_t w = rs.list[s];
      const int64_t a = L->first_cell[w], f = a + rs.k;
      const double vel = StructureSpeed(L, bridges, w, gr->h, a, f, q[f]);
      v[f] = vel;
      const double speed = std::fabs(vel);
      if (!(L->max_speed[w] >= speed)) L->max_speed[w] = speed;
      v_max[f] = L->max_speed[w];
    }
  }
}

// The structure of layout L on the face f between cells a and b (b = a + 1
// along x, a + pitch along y; the structure is listed in the row of a), -1
// when there is none.
int32_t StructureOnFace(const WeirLayout* L, int32_t row, bool along_x, int64_t f, int32_t pitch) {
  if (L->row_stride == 0 || row < 0) return -1;
  const RowStructures rs = StructuresOfRow(L, row, along_x, pitch);
  for (int64_t s = rs.first; s < rs.end; s++)
    if (L->first_cell[rs.list[s]] + rs.k == f) return rs.list[s];
  return -1;
}

// Phase 1 for row r: floodplain x faces, the y faces below the row, the
// weirs, face speeds, then the channel flows of the row.
void FlowsOfRow(int32_t r, SubGridModel* m, const SubGridRun* run, const FlowSwitches* sw,
                double step, double thr, double g, double* slope_row) {
  SubGridGrids* gr = &m->grid;
  WetDryRowBound* bd = &m->bounds;
  const Pars* p = run->pars;
  const int32_t pitch = gr->pitch;
  const int64_t o = static_cast<int64_t>(r) * pitch;
  const double dx = gr->row_dx[r], dy = gr->row_dy[r];
  const ColumnRange hb = bd->h_bounds[r], wet = bd->wet[r], prev = bd->wet_prev[r];
  const int32_t xb = Max(prev.first - 1, hb.first), xc = Min(prev.end, hb.end - 1);
  const int32_t xd = Max(wet.first - 1, hb.first), xe = Min(wet.end, hb.end - 1);
  SGC2_UpdateQx_row(o, xb, xc, xd, xe, thr, dx, dy, g, step, p->max_Froude, slope_row, gr->dem,
                    gr->h, gr->gn2_x, gr->qx, gr->qx_fp);
  RouteDynamicList* routes = &m->routes;
  if (sw->routing)
    routes->route_count_x[r] = SGC2_RouteFlow_row(o, 1, xd, xe, gr->row_area[r], &sw->route, slope_row,
                                                  gr->route_rate_x, gr->dem, gr->h, gr->qx, gr->qx_fp,
                                                  routes->route_cols_x + o);
  else if (sw->diffusive)
    SGC2_DiffusiveRule_row(o, 1, xd, xe, thr, dx, dy, g, p->diffusive_froude_thresh,
                           run->solver->max_flow_depth, gr->dem, gr->h, gr->n_x, gr->qx, gr->qx_fp);
  const bool below = r < gr->ysz - 1;
  int32_t yb = 0, yc = 0, yd = 0, ye = 0;
  if (below) {
    const ColumnRange wet2 = bd->wet[r + 1], prev2 = bd->wet_prev[r + 1];
    yb = Min(prev.first, prev2.first), yc = Max(prev.end, prev2.end);
    yd = Min(wet.first, wet2.first), ye = Max(wet.end, wet2.end);
    SGC2_UpdateQy_row(o, yb, yc, yd, ye, pitch, thr, dx, dy, g, step, p->max_Froude, slope_row,
                      gr->dem, gr->h, gr->gn2_y, gr->qy, gr->qy_fp);
    if (sw->routing)
      routes->route_count_y[r] = SGC2_RouteFlow_row(o, pitch, yd, ye, gr->row_area[r], &sw->route, slope_row,
                                                    gr->route_rate_y, gr->dem, gr->h, gr->qy, gr->qy_fp,
                                                    routes->route_cols_y + o);
    else if (sw->diffusive)
      SGC2_DiffusiveRule_row(o, pitch, yd, ye, thr, dy, dx, g, p->diffusive_froude_thresh,
                             run->solver->max_flow_depth, gr->dem, gr->h, gr->n_y, gr->qy,
                             gr->qy_fp);
  } else if (sw->routing) {
    routes->route_count_y[r] = 0;
  }
  // The weirs set the discharge of their faces (from the depths alone)
  // before the face speeds are taken; a bridge face carries nothing until
  // its bridge sets its discharge after the boundaries.
  if (m->weirs.row_stride != 0)
    SGC2_UpdateWeirsFlow_row(r, pitch, thr, step, gr->h, gr->volume, gr->qx, gr->qy, bd, &m->weirs);
  if (m->bridges.row_stride != 0) ClearStructureFaces_row(&m->bridges, r, gr);
  if (sw->velocities) {
    SGC2_UpdateVelocity_row(o, xb, xc, xd, xe, 1, dy, gr->h, gr->dem, gr->qx, gr->vx, gr->max_vx);
    if (below)
      SGC2_UpdateVelocity_row(o, yb, yc, yd, ye, pitch, dx, gr->h, gr->dem, gr->qy, gr->vy, gr->max_vy);
    if (m->weirs.row_stride != 0) StructureVelocities_row(&m->weirs, false, r, gr);
  }
  ProcessSubGridQBlock(r, pitch, thr, step, g, &m->rows, &m->state, gr->h, bd, gr->qx, gr->qy,
                       gr->qx_fp, gr->qy_fp, p->max_Froude);
  if (sw->channel_velocities) SGC2_UpdateVelocitySubGrid_block(r, thr, &m->rows, &m->state, gr->h);
}

// Phase 5, by every thread: the routed discharges that would drain their
// source, the bridges (with the speeds of their faces when due), and then
// the hazard grids, which read the face speeds and the flow ranges of the
// neighbour rows only once every bridge has set and widened them.
void RoutingBridgesHazard(SubGridModel* m, const SubGridRun* run, double step, double t, double thr,
                          double g, bool velocities) {
  const States* s = run->states;
  SubGridGrids* gr = &m->grid;
  WetDryRowBound* bd = &m->bounds;
  const int32_t blocks = bd->block_count;
  if (s->routing_mass_check == 1) CorrectRoutedFlows(m, step);
  if (m->bridges.row_stride > 0) {
    const BridgeStep bridge_step{g, step, t, thr, run->pars->max_Froude};
#pragma omp for schedule(static)
    for (int32_t b = 0; b < blocks; b++)
      for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++) {
        SGC2_UpdateBridgesFlow_row(r, gr->pitch, gr->row_dx, gr->row_dy, gr->h, gr->qx, gr->qy, bd, &m->state,
                                   &m->bridges, &bridge_step);
        if (velocities) StructureVelocities_row(&m->bridges, true, r, gr);
      }
  }
  if (s->hazard == 1) {
#pragma omp for schedule(static)
    for (int32_t b = 0; b < blocks; b++)
      for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++)
        SGC2_UpdateHazard_row(r, static_cast<int64_t>(r) * gr->pitch, gr->ysz, gr->pitch, gr->vx, gr->vy, gr->h,
                              gr->bank_depth, gr->max_vc, gr->max_vcd, gr->max_hazard, bd);
  }
}

// Phase 2, on one thread: accumulators cleared, point series refreshed, the
// edge boundaries, and the rain and evaporation depths of the step.
void BoundarySection(SubGridModel* m, SubGridStepShared* sh, const SubGridRun* run, double step,
                     double t, double thr, double g) {
  sh->acc = SubGridAccumulators{};
  PointSourceRowList* pts = &m->points;
  if (pts->row_count != nullptr) {
    for (int32_t r = 0; r < m->grid.ysz; r++) {
      const int64_t slot = static_cast<int64_t>(r) * pts->row_stride;
      for (int64_t s = slot; s < slot + pts->row_count[r]; s++)
        if (pts->sources.series[s] != nullptr)
          pts->sources.value[s] = InterpolateTimeSeries(pts->sources.series[s], t);
    }
  }
  SGC2_BCs(&m->grid, step, t, thr, g, run->states, run->pars, &m->edges, run->sgc, &m->bounds);
  if (run->states->evaporation == 1 && m->evap_series != nullptr)
    sh->acc.evap_deltaH_step = EvaporationRate(m->evap_series, t) * step;
  if (run->states->rainfall == 1 && m->rain_series != nullptr)
    sh->acc.rain_deltaH_step = InterpolateTimeSeries(m->rain_series, t) * step;
  sh->reset_inundation = TakeInundationReset(run->states, run->pars, t);
}

// The channel flow slot across the face east of (along_x) or below cell a
// of row a_row, -1 when there is none.
int32_t ChannelFlowOnFace(const SubGridRowList* rows, int32_t a_row, bool along_x, int64_t a) {
  if (rows->row_stride == 0 || rows->cell_count == nullptr || a_row < 0) return -1;
  const int64_t slot = static_cast<int64_t>(a_row) * rows->row_stride;
  for (int64_t k = slot; k < slot + rows->cell_count[a_row]; k++)
    if (rows->cells.index[k] == a) return along_x ? rows->lookup[k].east : rows->lookup[k].south;
  return -1;
}

// Flow area of the face of channel flow s, width w: the section of the
// narrower channel above the higher bed, and the floodplain beside the
// channel's share of the face above the higher floodplain surface.
double ChannelFaceArea(const SubGridModel* m, int32_t s, const double* h, double w) {
  const SubGridCellInfo* c = &m->rows.flow_cells;
  const int64_t ea = 2 * static_cast<int64_t>(s), eb = ea + 1;
  const double ya = c->DEM[ea] + h[c->index[ea]], yb = c->DEM[eb] + h[c->index[eb]];
  const double y = ya > yb ? ya : yb;
  const double hc = y - HigherBed(c, s);
  double area = hc > 0.0 ? NarrowerChannel(c, s).width * hc : 0.0;
  const double hf = y - (c->DEM[ea] > c->DEM[eb] ? c->DEM[ea] : c->DEM[eb]);
  if (hf > 0.0) area += (1.0 - m->state.flow_share[s]) * w * hf;
  return area;
}

// Speed of the face between cells a and b (of row a_row) carrying q over
// width w: over the flow area the structure passes on a structure face, and
// over the channel section with the floodplain beside it on a face that
// carries a channel flow (q holds both), never over a floodplain depth
// that may vanish.
double FaceSpeed(const SubGridModel* m, int32_t a_row, bool along_x, int64_t a, int64_t b, double q, double w) {
  const SubGridGrids* gr = &m->grid;
  for (const bool bridges : {false, true}) {
    const WeirLayout* L = bridges ? &m->bridges : &m->weirs;
    const int32_t s = StructureOnFace(L, a_row, along_x, b, gr->pitch);
    if (s >= 0) return StructureSpeed(L, bridges, s, gr->h, a, b, q);
  }
  if (q == 0.0) return 0.0;
  const int32_t flow = ChannelFlowOnFace(&m->rows, a_row, along_x, a);
  if (flow >= 0) {
    const double area = ChannelFaceArea(m, flow, gr->h, w);
    return area > 0.0 ? q / area : 0.0;
  }
  if (!(gr->h[a] > 0.0 || gr->h[b] > 0.0)) return 0.0;
  return q / w / FaceFlowDepth(gr->dem, gr->h, a, b);
}

// Phase 4: one velocity line with the cell speed at every stage point.
void WriteStageVelocityLine(const SubGridModel* m, const SubGridRun* run, double t) {
  const Stage* st = run->stage;
  const SubGridGrids* gr = &m->grid;
  FILE* f = run->files->velocity;
  if (f == nullptr) return;
  fprintf(f, "%12.3lf", t);
  for (int k = 0; k < st->stage_count; k++) {
    if (st->stage_on_grid[k] != 1) {
      fprintf(f, "-\t");
      continue;
    }
    const int32_t r = st->stage_row[k], c = st->stage_col[k];
    const int64_t i = static_cast<int64_t>(r) * gr->pitch + c;
    const double uL = c > 0 ? FaceSpeed(m, r, true, i - 1, i, gr->qx[i], gr->row_dy[r]) : 0.0;
    const double uR = c < gr->xsz - 1 ? FaceSpeed(m, r, true, i, i + 1, gr->qx[i + 1], gr->row_dy[r]) : 0.0;
    const double vT = r > 0 ? FaceSpeed(m, r - 1, false, i - gr->pitch, i, gr->qy[i], gr->row_dx[r]) : 0.0;
    const double vB = r < gr->ysz - 1
                          ? FaceSpeed(m, r, false, i, i + gr->pitch, gr->qy[i + gr->pitch], gr->row_dx[r])
                          : 0.0;
    const double u = std::fmax(std::fabs(uL), std::fabs(uR));
    const double v = std::fmax(std::fabs(vT), std::fabs(vB));
    fprintf(f, "%10.4lf", std::sqrt(u * u + v * v));
  }
  fprintf(f, "\n");
  fflush(f);
}

// Volume that cell i sends out over its four faces in the step, inflows
// left out.
inline double OutflowVolume(const SubGridGrids* gr, int64_t i, double step) {
  const double* qx = gr->qx;
  const double* qy = gr->qy;
  const double east = qx[i + 1], west = qx[i], south = qy[i + gr->pitch], north = qy[i];
  return step * ((east > 0.0 ? east : 0.0) - (west < 0.0 ? west : 0.0) + (south > 0.0 ? south : 0.0) -
                 (north < 0.0 ? north : 0.0));
}

// The cells of row r that would be drained even without any inflow.
void FindDrainedCells(const SubGridModel* m, SubGridStepShared* sh, int32_t r, double step) {
  const SubGridGrids* gr = &m->grid;
  const ColumnRange win = VolumeWindow(&m->bounds, m->bounds.flow_start[r], r, gr->ysz);
  const int64_t o = static_cast<int64_t>(r) * gr->pitch;
  int32_t* cols = sh->drain_cols + o;
  int32_t count = 0;
  for (int32_t c = win.first; c < win.end; c++) {
    const double V = gr->volume[o + c];
    if (V >= 0.0 && V < OutflowVolume(gr, o + c, step)) cols[count++] = c;
  }
  sh->drain_count[r] = count;
}

// Scales the outgoing discharges of cell i by V / (-N) when its net inflow
// volume N exceeds its volume V in loss (N + V < -slack V).
bool ScaleOutflows(SubGridGrids* gr, int64_t i, double step, double slack) {
  double* qx = gr->qx;
  double* qy = gr->qy;
  const int64_t s = i + gr->pitch;
  const double N = step * (qx[i] - qx[i + 1] + qy[i] - qy[s]);
  const double V = gr->volume[i];
  if (!(N + V < -slack * V)) return false;
  const double factor = V / (-N);
  if (qx[i] < 0.0) qx[i] *= factor;
  if (qx[i + 1] > 0.0) qx[i + 1] *= factor;
  if (qy[i] < 0.0) qy[i] *= factor;
  if (qy[s] > 0.0) qy[s] *= factor;
  return true;
}

}  // namespace

double NextSubGridStep(double smallest_cell, double hmax, double depth_bound, double g, double sgcm,
                       double cfl, double initial) {
  if (std::isnan(hmax)) return hmax;
  const double depth = hmax > depth_bound ? hmax : depth_bound;
  const double step = smallest_cell / std::sqrt(depth * g) * sgcm * cfl;
  return step < initial ? step : initial;
}

bool IsUsableStep(double step) { return std::isfinite(step) && step > 0.0; }

double EvaporationRate(const TimeSeries* series, double t) {
  for (int32_t k = 0; k < series->count; k++)
    if (series->time[k] > t) return series->value[k];
  return 0.0;
}

void AllocateStepShared(const SubGridModel* model, SubGridStepShared* shared) {
  const int32_t threads = model->thread_count;
  const int32_t pitch = model->grid.pitch, ysz = model->grid.ysz;
  shared->sink_rows = static_cast<double**>(memory_allocate(sizeof(double*) * static_cast<uint64_t>(threads)));
  for (int32_t k = 0; k < threads; k++)
    shared->sink_rows[k] = static_cast<double*>(memory_allocate(sizeof(double) * static_cast<uint64_t>(pitch)));
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(model->grid.xsz) * ysz), [&] {
    const int team = omp_get_num_threads();
    for (int n = omp_get_thread_num(); n < threads; n += team) ZeroRow(shared->sink_rows[n], pitch);
  });
  shared->drain_count = static_cast<int32_t*>(memory_allocate(sizeof(int32_t) * static_cast<uint64_t>(ysz)));
  shared->drain_cols =
      static_cast<int32_t*>(memory_allocate(sizeof(int32_t) * static_cast<uint64_t>(ysz) * pitch));
  for (int32_t r = 0; r < ysz; r++) shared->drain_count[r] = 0;
}

// A later cell that scales its outflow cuts the inflow of a cell already
// visited, which may then lose more than it holds: passes are repeated in
// the same order until no cell scales.
void LimitOutflows(SubGridModel* model, SubGridStepShared* shared, double step) {
  SubGridGrids* gr = &model->grid;
  auto pass = [&](double slack) {
    bool scaled = false;
    for (int32_t r = 0; r < gr->ysz; r++) {
      const int64_t o = static_cast<int64_t>(r) * gr->pitch;
      for (int32_t k = 0; k < shared->drain_count[r]; k++)
        if (ScaleOutflows(gr, o + shared->drain_cols[o + k], step, slack)) scaled = true;
    }
    return scaled;
  };
  for (bool scaled = pass(0.0); scaled;) scaled = pass(kRepeatSlack);
}

void AllocateRowPartials(SubGridModel* model) {
  const uint64_t ysz = static_cast<uint64_t>(model->grid.ysz);
  model->row_budget = static_cast<VolumeHeightUpdateInfo*>(memory_allocate(sizeof(VolumeHeightUpdateInfo) * ysz));
  model->row_hmax = static_cast<double*>(memory_allocate(sizeof(double) * ysz));
  model->row_flood_area = static_cast<double*>(memory_allocate(sizeof(double) * ysz));
  model->row_volume = static_cast<double*>(memory_allocate(sizeof(double) * ysz));
  for (uint64_t r = 0; r < ysz; r++) {
    model->row_budget[r] = VolumeHeightUpdateInfo{};
    model->row_hmax[r] = model->row_flood_area[r] = model->row_volume[r] = 0.0;
  }
}

void ResetFlowBounds(SubGridModel* model) {
  for (int32_t r = 0; r < model->grid.ysz; r++) model->bounds.flow[r] = model->bounds.wet[r];
}

void SumStepTotals(const SubGridModel* model, bool mass_time, SubGridAccumulators* acc) {
  const int32_t ysz = model->grid.ysz;
  double hmax = 0.0, evap = 0.0, rain = 0.0, pos = 0.0, neg = 0.0, area = 0.0, volume = 0.0;
  for (int32_t r = 0; r < ysz; r++) {
    const VolumeHeightUpdateInfo& b = model->row_budget[r];
    evap += b.evap_loss;
    rain += b.rain_total;
    pos += b.point_inflow;
    neg += b.point_outflow;
    if (model->row_hmax[r] > hmax) hmax = model->row_hmax[r];
    if (mass_time) {
      area += model->row_flood_area[r];
      volume += model->row_volume[r];
    }
  }
  acc->reduce_Hmax = hmax;
  acc->reduce_evap_loss = evap;
  acc->reduce_rain_total = rain;
  acc->reduce_Qpoint_timestep_pos = pos;
  acc->reduce_Qpoint_timestep_neg = neg;
  acc->reduce_flood_area = area;
  acc->reduce_domain_volume = volume;
}

void Do_Update(SubGridModel* model, SubGridStepShared* shared, const SubGridRun* run, double step,
               double t, double thr, double g, int verbose) {
  SubGridGrids* gr = &model->grid;
  WetDryRowBound* bd = &model->bounds;
  const States* s = run->states;
  const Pars* p = run->pars;
  const int32_t pitch = gr->pitch, xsz = gr->xsz, ysz = gr->ysz;
  const int32_t blocks = bd->block_count;
  const int n = omp_get_thread_num();
  double* scratch = model->thread_rows[n];
  ZeroRow(scratch, pitch);
  const double te = t + step;

  // 1. Face flows, row by row within each block.
  const FlowSwitches sw{s->diffusive_froude_thresh == 1 && s->routing != 1,
                        (te >= p->next_save && s->voutput == 1) || s->voutput_max == 1,
                        te >= p->next_save && s->SGCvoutput == 1,
                        s->routing == 1 && gr->route_rate_x != nullptr,
                        RouteStep{step, p->routesfthresh}};
#pragma omp for schedule(static)
  for (int32_t b = 0; b < blocks; b++)
    for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++)
      FlowsOfRow(r, model, run, &sw, step, thr, g, scratch);

  // 2. Edge boundaries and the step's rain and evaporation depths.
#pragma omp single
  BoundarySection(model, shared, run, step, t, thr, g);

  // 3. Dams: exchange with their mask cells, releases into their output cells.
  if (s->damfile == 1) {
#pragma omp single
    SGC2_UpdateDamFlowVolume(pitch, gr->h, gr->volume, bd, run->dams, thr, step, t, g, p->max_Froude);
  }

  // 5. The routing check, bridges and hazard.
  if (s->routing_mass_check == 1 || model->bridges.row_stride > 0 || s->hazard == 1)
    RoutingBridgesHazard(model, run, step, t, thr, g, sw.velocities);

  // 4. One velocity line with each mass line, from the face flows the
  // structures have set.
  if (s->stagefile == 1 && s->voutput_stage == 1 && te >= p->next_mass) {
#pragma omp single
    WriteStageVelocityLine(model, run, t);
  }

  // Flow ranges as the flow phases left them, read by the neighbour rows
  // below whatever thread owns them.
#pragma omp for schedule(static)
  for (int32_t b = 0; b < blocks; b++)
    for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++) bd->flow_start[r] = bd->flow[r];

  // 6a. No cell sends out more water than it holds.
#pragma omp for schedule(static)
  for (int32_t b = 0; b < blocks; b++)
    for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++)
      FindDrainedCells(model, shared, r, step);
#pragma omp single
  {
    LimitOutflows(model, shared, step);
    SGC2_EdgeTotals(gr, &model->edges);
  }

  // 6. + 7. Volumes and depths.
  ZeroRow(scratch, pitch);
  const VolumeStepInputs in{step,
                            thr,
                            g,
                            shared->acc.evap_deltaH_step,
                            shared->acc.rain_deltaH_step,
                            s->latlong == 1 ? 1.0 : p->dx,
                            p->max_Froude,
                            s->rainfallmask};
#pragma omp for schedule(static)
  for (int32_t b = 0; b < blocks; b++)
    SGC2_UpdateVolumeHeight_block(b, model, &in, scratch, shared->sink_rows[n]);

  // 8. Reset of the times of first inundation.
  if (shared->reset_inundation) {
#pragma omp for schedule(static)
    for (int32_t r = 0; r < ysz; r++)
      for (int32_t c = 0; c < xsz; c++) gr->first_wet_time[static_cast<int64_t>(r) * pitch + c] = kNoData;
#pragma omp single
    if (verbose == 1) printf("\n Time of initial inundation reset \n");
  }

  // 9. With mint_hk the timing grids wait for the mass time.
  const bool mass_time = te >= p->next_mass;
  if (s->mint_hk == 1 && !mass_time) return;

  // 10. Inundation timing.
  // With mint_hk the grids gain all the time since their previous update.
  const double wet_hours = (s->mint_hk == 1 ? te - run->solver->timing_update_t : step) / 3600.0;
#pragma omp for schedule(static) nowait
  for (int32_t b = 0; b < blocks; b++)
    SGC2_Inundation_block(b, pitch, gr->h, &model->rows, bd, gr->first_wet_time, gr->wet_duration,
                          gr->max_h, gr->max_h_time, thr, te / 3600.0, wet_hours);

  // 11. Volume and flooded area at mass times, per row.
  if (mass_time) {
#pragma omp for schedule(static)
    for (int32_t b = 0; b < blocks; b++)
      for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++) {
        const int64_t o = static_cast<int64_t>(r) * pitch;
        double area = 0.0, volume = 0.0;
        for (int32_t c = 0; c < xsz; c++) {
          if (gr->h[o + c] > thr) area += gr->row_area[r];
          volume += gr->volume[o + c];
        }
        model->row_flood_area[r] = area;
        model->row_volume[r] = volume;
      }
  } else {
#pragma omp barrier
  }
}
