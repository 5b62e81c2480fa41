#include "subgrid/volume.h"

#include <cmath>

#include "core/threads.h"
#include "subgrid/cuberoot.h"

#include "subgrid/geometry.h"

namespace {

inline bool IsEmpty(ColumnRange r) { return r.first >= r.end; }

inline void Widen(ColumnRange* r, int32_t c) {
  if (c < r->first) r->first = c;
  if (c + 1 > r->end) r->end = c + 1;
}

// The smallest range that holds both; an empty range adds nothing.
inline ColumnRange Union(ColumnRange a, ColumnRange b) {
  if (IsEmpty(b)) return a;
  if (IsEmpty(a)) return b;
  return {a.first < b.first ? a.first : b.first, a.end > b.end ? a.end : b.end};
}

// Volume of entry k of a cell list at depth y above its bed.
inline double EntryVolume(const SubGridCellInfo* c, int64_t k, double y, double A) {
  return ChannelVolume(y, c->volume_coef[k], c->volume_exponent[k], c->bankfull_depth[k],
                       c->bankfull_volume[k], A, c->wide[k]);
}

// Depth above the bank (negative below it) of entry k of a cell list that
// holds volume V: above the bank of a narrow channel the water spreads over
// the whole cell.
inline double EntryHeight(const SubGridCellInfo* c, int64_t k, double V, double A) {
  const double Vb = c->bankfull_volume[k], b = c->bankfull_depth[k];
  if (c->wide[k] == 0 && V >= Vb) return (V - Vb) / A;
  return ChannelDepth(V, c->volume_coef[k], c->volume_exponent[k], b, Vb, A, c->wide[k]) - b;
}

// Size of a free outflow down the slope S by local inertia:
//   Q = (|q0| + S g dt A) / (1 + dt gn2 |q0| / (R^(4/3) A)),
// no larger than max_froude sqrt(g R) A.
inline double FreeOutflow(double q0, double S, double g, double dt, double A, double R,
                          double gn2, double max_froude) {
  const double q = std::fabs(q0);
  const double Q = (q + S * g * dt * A) / (1.0 + dt * gn2 * q / (Pow43(R) * A));
  const double Qmax = A * max_froude * std::sqrt(R * g);
  return std::fabs(Q) < Qmax ? Q : std::copysign(Qmax, Q);
}

// Volume a point source of slot s adds (> 0) or takes (< 0) in the step;
// a free point also updates its discharge states.  Fixed levels act after
// the face update and give 0 here.
double PointVolume(WaterSource* src, int64_t s, const double* h, double dx, double dy,
                   const VolumeStepInputs* in) {
  const int32_t type = src->type[s];
  if (type == BC_QFIX || type == BC_QVAR) return in->step * in->width * src->value[s];
  if (type != BC_FREE_POINT) return 0.0;
  const int64_t i = src->cells.index[s];
  const double w = src->cells.SGCwidth[s];
  // A cell without a channel has no bank-full depth to add.
  const double b = w > 0.0 ? src->cells.bankfull_depth[s] : 0.0;
  const double e = h[i] + b;
  if (!(e > in->thr)) return 0.0;
  const double S = std::fabs(src->value[s]);
  if (w > 0.0) {
    const double Ac = w * e;
    const double R = Ac / (w + 2.0 * (e < b ? e : b));
    src->Qprev[s] = -FreeOutflow(src->Qprev[s], S, in->g, in->step, Ac, R, src->gn2SGC[s], in->max_froude);
  }
  const double D = dx < dy ? dx : dy;
  double floodplain = 0.0;
  if (h[i] > in->thr && w < D) {
    const double Af = D * h[i];
    const double Qf = FreeOutflow(src->Q[s], S, in->g, in->step, Af, h[i], src->gn2[s], in->max_froude);
    src->Q[s] = -Qf;
    floodplain = w > 0.0 ? -Qf * (1.0 - (w / D < 1.0 ? w / D : 1.0)) : -Qf;
  } else {
    src->Q[s] = 0.0;
  }
  return in->step * (floodplain + src->Qprev[s]);
}

// Volume a fixed level L gives the cell of slot s: the level's depth above
// the floodplain surface, in the channel below the bank.
double LevelVolume(const WaterSource* src, int64_t s, double A, double thr, bool* wet) {
  const double y = src->value[s] - src->cells.DEM[s];
  if (src->cells.SGCwidth[s] > 0.0) {
    const double b = src->cells.bankfull_depth[s];
    const double yc = y > -b ? y : -b;
    *wet = yc > thr;
    return EntryVolume(&src->cells, s, b + yc, A);
  }
  const double yf = y > 0.0 ? y : 0.0;
  *wet = yf > thr;
  return yf * A;
}

// One row of the volume phase; returns the row's largest depth.
double UpdateRow(int32_t r, SubGridModel* m, const VolumeStepInputs* in, double* s, double* sinks,
                 VolumeHeightUpdateInfo* budget) {
  SubGridGrids* g = &m->grid;
  WetDryRowBound* bounds = &m->bounds;
  const int32_t pitch = g->pitch;
  const int64_t o = static_cast<int64_t>(r) * pitch;
  const double A = g->row_area[r];
  const double dt = in->step;
  const ColumnRange hb = bounds->h_bounds[r];
  ColumnRange* flow = &bounds->flow[r];
  double rain_sum = 0.0, evap_sum = 0.0, inflow = 0.0, outflow = 0.0;
  double* h = g->h;
  double* volume = g->volume;

  // Point discharges: inflows join the face changes, outflows are taken
  // after them, limited to the water the cell then holds.
  PointSourceRowList* points = &m->points;
  const int32_t point_count = points->row_count != nullptr ? points->row_count[r] : 0;
  const int64_t point_slot = static_cast<int64_t>(r) * points->row_stride;
  WaterSource* src = &points->sources;
  for (int64_t p = point_slot; p < point_slot + point_count; p++) {
    const int32_t c = src->cells.x[p];
    if (c < hb.first || c >= hb.end) continue;
    const double dV = PointVolume(src, p, h, g->row_dx[r], g->row_dy[r], in);
    if (dV == 0.0) continue;
    Widen(flow, c);
    if (dV > 0.0) {
      s[c] += dV;
      inflow += dV;
    } else {
      sinks[c] -= dV;
    }
  }

  // Rain on every cell of the row that holds terrain.
  const double R = in->rain_depth;
  if (R > 0.0) {
    *flow = hb;
    for (int32_t c = hb.first; c < hb.end; c++) {
      const int64_t i = o + c;
      if (g->dem[i] == kWallElevation) continue;
      double dv = A * R;
      if (in->rain_masked == 1) dv *= g->rain_mask[i];
      s[c] += dv;
      rain_sum += dv;
    }
  }

  const ColumnRange win = VolumeWindow(bounds, *flow, r, g->ysz);
  *flow = win;
  const double E = in->evap_depth;
  double* evap = m->evaporation.values != nullptr ? m->evaporation.values + o : nullptr;
  if (E > 0.0 && evap != nullptr)
    for (int32_t c = 0; c < g->xsz; c++) evap[c] = E;
  const double* qx = g->qx;
  const double* qy = g->qy;

  // dV = dt (qx_w - qx_e + qy_n - qy_s) + collected changes; then
  // evaporation A min(h, E) from wet cells and the point outflows, each no
  // more than the cell holds.
  for (int32_t c = win.first; c < win.end; c++) {
    const int64_t i = o + c;
    const double dV = dt * (qx[i] - qx[i + 1] + qy[i] - qy[i + pitch]) + s[c];
    double V = dV != 0.0 ? volume[i] + dV : volume[i];
    s[c] = 0.0;
    if (E > 0.0 && h[i] > in->thr) {
      const double e = evap != nullptr ? evap[c] : E;
      double loss = A * (h[i] < e ? h[i] : e);
      if (loss > V) loss = V > 0.0 ? V : 0.0;
      V -= loss;
      evap_sum += loss;
    }
    if (sinks[c] != 0.0) {
      double taken = sinks[c];
      if (taken > V) taken = V > 0.0 ? V : 0.0;
      V -= taken;
      outflow -= taken;
      sinks[c] = 0.0;
    }
    volume[i] = V;
  }

  // Evaporation from the channels: the volume between the water level e and
  // e - E (the in-channel law below the bank), less what the floodplain
  // pass took.
  const SubGridRowList* rows = &m->rows;
  const SubGridCellInfo* cells = &rows->cells;
  const int64_t cell_slot = static_cast<int64_t>(r) * rows->row_stride;
  const int32_t cell_count = rows->cell_count != nullptr ? rows->cell_count[r] : 0;
  if (E > 0.0) {
    for (int64_t k = cell_slot; k < cell_slot + cell_count; k++) {
      const int64_t i = cells->index[k];
      const double e = h[i] + cells->bankfull_depth[k];
      if (!(e > in->thr)) continue;
      const double ev = evap != nullptr ? evap[i - o] : E;
      const double lower = e - ev > 0.0 ? e - ev : 0.0;
      const double floodplain = h[i] > in->thr ? A * (h[i] < ev ? h[i] : ev) : 0.0;
      double loss = EntryVolume(cells, k, e, A) - EntryVolume(cells, k, lower, A) - floodplain;
      if (loss > volume[i]) loss = volume[i] > 0.0 ? volume[i] : 0.0;
      volume[i] -= loss;
      evap_sum += loss;
    }
  }

  // Fixed point levels set the volume of their cell.
  for (int64_t p = point_slot; p < point_slot + point_count; p++) {
    const int32_t type = src->type[p];
    if (type != BC_HFIX && type != BC_HVAR) continue;
    const int32_t c = src->cells.x[p];
    if (c < hb.first || c >= hb.end) continue;
    const int64_t i = src->cells.index[p];
    bool wet = false;
    const double target = LevelVolume(src, p, A, in->thr, &wet);
    const double change = target - volume[i];
    if (wet || change != 0.0) Widen(flow, c);
    if (change > 0.0)
      inflow += change;
    else
      outflow += change;
    volume[i] = target;
  }

  budget->evap_loss = evap_sum - rain_sum;
  budget->rain_total = 0.0;
  budget->point_inflow = inflow;
  budget->point_outflow = outflow;
  return SGC2_ProcessH_Row(r, g->xsz, pitch, in->thr, A, rows, h, volume, bounds);
}

}  // namespace

ColumnRange VolumeWindow(const WetDryRowBound* bounds, ColumnRange own, int32_t r, int32_t ysz) {
  ColumnRange w = IsEmpty(own) ? own : ColumnRange{own.first - 1, own.end + 1};
  if (r > 0) w = Union(w, bounds->flow_start[r - 1]);
  if (r < ysz - 1) w = Union(w, bounds->flow_start[r + 1]);
  const ColumnRange hb = bounds->h_bounds[r];
  if (w.first < hb.first) w.first = hb.first;
  if (w.end > hb.end) w.end = hb.end;
  if (w.first < 0) w.first = 0;
  return w;
}

double SGC2_UpdateVolumeHeight_block(int32_t block, SubGridModel* model,
                                     const VolumeStepInputs* in, double* scratch, double* sinks) {
  const ColumnRange rows = model->bounds.blocks[block];
  double hmax = 0.0;
  for (int32_t r = rows.first; r < rows.end; r++) {
    const double row_max = UpdateRow(r, model, in, scratch, sinks, &model->row_budget[r]);
    model->row_hmax[r] = row_max;
    if (row_max > hmax) hmax = row_max;
  }
  return hmax;
}

// h = V / A on the floodplain; in channel cells the depth from the volume
// law, measured from the bank.
double SGC2_ProcessH_Row(int32_t r, int32_t xsz, int32_t pitch, double thr, double area,
                         const SubGridRowList* rows, double* h, double* volume,
                         WetDryRowBound* bounds) {
  const int64_t o = static_cast<int64_t>(r) * pitch;
  const ColumnRange hb = bounds->h_bounds[r];
  const ColumnRange fl = bounds->flow[r];
  int32_t first = fl.first > hb.first ? fl.first : hb.first;
  const int32_t end = fl.end < hb.end ? fl.end : hb.end;
  if (first < 0) first = 0;
  for (int32_t c = first; c < end; c++) {
    const int64_t i = o + c;
    if (volume[i] >= 0.0) {
      h[i] = volume[i] / area;
    } else {
      volume[i] = 0.0;
      h[i] = 0.0;
    }
  }
  double row_max = 0.0;
  const SubGridCellInfo* cells = &rows->cells;
  const int64_t slot = static_cast<int64_t>(r) * rows->row_stride;
  const int32_t count = rows->cell_count != nullptr ? rows->cell_count[r] : 0;
  for (int64_t k = slot; k < slot + count; k++) {
    const int64_t i = cells->index[k];
    h[i] = EntryHeight(cells, k, volume[i], area);
    const double total = cells->bankfull_depth[k] + h[i];
    const double depth =
        StepDepth(total, cells->bankfull_depth[k], cells->volume_exponent[k], cells->surface_share[k], cells->wide[k], thr);
    if (depth > row_max) row_max = depth;
  }
  int32_t f = xsz, l = -1;
  for (int32_t c = first; c < end; c++) {
    const double d = h[o + c];
    if (d > thr) {
      if (c < f) f = c;
      l = c;
    }
    if (d > row_max) row_max = d;
  }
  bounds->wet_prev[r] = bounds->wet[r];
  bounds->wet[r].first = f;
  bounds->wet[r].end = l < 0 ? -1 : (hb.end < l + 1 ? hb.end : l + 1);
  return row_max;
}

void SGC2_InitHBounds(SubGridModel* model, double thr) {
  SubGridGrids* g = &model->grid;
  WetDryRowBound* bounds = &model->bounds;
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(g->xsz) * g->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t r = 0; r < g->ysz; r++) {
      bounds->flow[r] = bounds->h_bounds[r];
      SGC2_ProcessH_Row(r, g->xsz, g->pitch, thr, g->row_area[r], &model->rows, g->h, g->volume,
                        bounds);
    }
  });
  for (int32_t r = 0; r < g->ysz; r++) bounds->flow[r] = bounds->wet[r];
}
