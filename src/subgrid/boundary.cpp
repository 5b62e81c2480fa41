#include "subgrid/boundary.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "input/timeseries.h"

namespace {

// The edge face of one ring slot: its cell, the outward sign P, the cell size t along the
// flow and u across it, and the face total and floodplain state entries.
struct EdgeFace {
  int32_t row, column;
  int64_t cell, face;
  bool along_x;
  double P, t, u;
  double* total;
  double* state;
};

EdgeFace FaceOfSlot(const SubGridGrids* grid, const Pars* Parptr, int32_t k) {
  int column = 0, row = 0;
  const Direction side = EdgeCell(Parptr, k, &column, &row);
  const int64_t pitch = grid->pitch;
  EdgeFace f{row, column, row * pitch + column, 0, side == DIR_E || side == DIR_W,
             0.0, 0.0, 0.0, nullptr, nullptr};
  switch (side) {
    case DIR_N: f.face = column; f.P = -1.0; break;
    case DIR_E: f.face = row * pitch + grid->xsz; f.P = 1.0; break;
    case DIR_S: f.face = grid->ysz * pitch + column; f.P = 1.0; break;
    default: f.face = row * pitch; f.P = -1.0; break;
  }
  f.t = f.along_x ? grid->row_dx[row] : grid->row_dy[row];
  f.u = f.along_x ? grid->row_dy[row] : grid->row_dx[row];
  return f;
}

EdgeFace WritableFace(SubGridGrids* grid, const Pars* Parptr, int32_t k) {
  EdgeFace f = FaceOfSlot(grid, Parptr, k);
  f.total = (f.along_x ? grid->qx : grid->qy) + f.face;
  f.state = (f.along_x ? grid->qx_fp : grid->qy_fp) + f.face;
  return f;
}

double Pow43(double x) { return std::cbrt(x * x * x * x); }

// Size of an outflow down a fixed slope S, local inertia with the previous size q0:
// Q = (q0 + S g dt A) / (1 + dt gn2 q0 / (A R^(4/3))), no larger than A Fr sqrt(R g).
double FreeOutflow(double q0, double S, double A, double R, double gn2, double g, double step,
                   double max_Froude) {
  const double Q = (q0 + S * g * step * A) / (1.0 + step * gn2 * q0 / (A * Pow43(R)));
  const double limit = A * max_Froude * std::sqrt(R * g);
  return Q < limit ? Q : limit;
}

// Signed discharge down the water-surface slope Sw, local inertia with the previous
// discharge q0: Q = (q0 - g dt Sw A) / (1 + dt gn2 |q0| / (A R^(4/3))), its size no larger
// than A Fr sqrt(R g).
double LevelDischarge(double q0, double Sw, double A, double R, double gn2, double g, double step,
                      double max_Froude) {
  const double Q = (q0 - g * step * Sw * A) / (1.0 + step * gn2 * std::fabs(q0) / (A * Pow43(R)));
  const double limit = A * max_Froude * std::sqrt(R * g);
  return std::fabs(Q) > limit ? std::copysign(limit, Q) : Q;
}

// The share of the face that the floodplain keeps beside a channel of width w.
double FloodplainShare(double w, double u) { return w > 0.0 ? 1.0 - std::min(w / u, 1.0) : 1.0; }

// FREE edge: outflows of the channel and the floodplain down the slope |value|.
double FreeEdge(WaterSource* src, int32_t k, const EdgeFace& f, double h, double step, double thr,
                double g, double max_Froude) {
  const double b = src->cells.bankfull_depth[k], w = src->cells.SGCwidth[k];
  const double S = std::fabs(src->value[k]);
  if (w > 0.0) {
    const double y = h + b;
    const double Ac = w * y;
    const double R = Ac / (w + 2.0 * std::min(y, b));
    const double Qc = FreeOutflow(std::fabs(src->Qprev[k]), S, Ac, R, src->gn2SGC[k], g, step,
                                  max_Froude);
    src->Qprev[k] = f.P * Qc;
  }
  double part = 0.0;
  if (h > thr && w < f.u) {
    const double Af = f.u * h;
    const double Qf =
        FreeOutflow(std::fabs(*f.state), S, Af, h, src->gn2[k], g, step, max_Froude);
    *f.state = f.P * Qf;
    part = f.P * Qf * FloodplainShare(w, f.u);
  } else {
    *f.state = 0.0;
  }
  return part + src->Qprev[k];
}

// HFIX/HVAR edge at level L: channel and floodplain discharges down the surface slope
// between the cell and the level.
double LevelEdge(WaterSource* src, int32_t k, const EdgeFace& f, double h, double L, double step,
                 double thr, double g, double max_Froude, const SGCprams* SGCptr) {
  const double b = src->cells.bankfull_depth[k], w = src->cells.SGCwidth[k];
  const double z = src->cells.DEM[k];
  const double y = L - z;
  const double dL = L - h - z;
  if (w > 0.0) {
    const double D = std::max(y, h) + b;
    const double Ac = w * D;
    const double R = Ac / (w + 2.0 * std::min(D, b));
    const double m = SGCptr->m[src->cells.group[k]];
    const double Sc = f.P * dL / (f.t * m);
    src->Qprev[k] = LevelDischarge(src->Qprev[k], Sc, Ac, R, src->gn2SGC[k], g, step, max_Froude);
  }
  double part = 0.0;
  const double d = std::max(0.0, std::max(y, h));
  if (d > thr && f.u > w) {
    const double Af = f.u * d;
    const double Sf = f.P * dL / f.t;
    const double Qf = LevelDischarge(*f.state, Sf, Af, d, src->gn2[k], g, step, max_Froude);
    *f.state = Qf;
    part = Qf * FloodplainShare(w, f.u);
  } else {
    *f.state = 0.0;
  }
  return part + src->Qprev[k];
}

double SlotValue(const WaterSource* src, int32_t k, double t) {
  return src->series[k] != nullptr ? InterpolateTimeSeries(src->series[k], t) : src->value[k];
}

// Books the edge discharge e of a face with outward sign P: outflow positive.
void Book(double e, double P, double* inflow, double* outflow) {
  const double R = P * e;
  if (R > 0.0)
    *outflow += R;
  else
    *inflow += -R;
}

}  // namespace

void SGC2_BCs(SubGridGrids* grid, double step, double t, double thr, double g,
              const States* Statesptr, const Pars* Parptr, BoundaryCondition* edges,
              const SGCprams* SGCptr, WetDryRowBound* bounds) {
  const double W = Statesptr->latlong == 1 ? 1.0 : Parptr->dx;
  const double max_Froude = Parptr->max_Froude;
  WaterSource* src = &edges->sources;
  double inflow = 0.0, outflow = 0.0;
  for (int32_t k = 0; k < src->count; k++) {
    const int32_t type = src->type[k];
    if (type == BC_NONE) continue;
    const EdgeFace f = WritableFace(grid, Parptr, k);
    const double h = grid->h[f.cell];
    const bool wet = h + src->cells.bankfull_depth[k] > thr;
    double e = 0.0;
    if (type == BC_QFIX || type == BC_QVAR) {
      // A positive value flows into the domain.
      e = -f.P * W * SlotValue(src, k, t);
      *f.state = e;
      src->Qprev[k] = 0.0;
    } else if (type == BC_FREE || type == BC_HFIX || type == BC_HVAR) {
      if (!wet) {
        *f.state = 0.0;
        src->Qprev[k] = 0.0;
      } else if (type == BC_FREE) {
        e = FreeEdge(src, k, f, h, step, thr, g, max_Froude);
      } else {
        e = LevelEdge(src, k, f, h, SlotValue(src, k, t), step, thr, g, max_Froude, SGCptr);
      }
    } else {
      e = *f.total;
    }
    *f.total = e;
    if (e == 0.0) continue;
    ColumnRange* range = &bounds->flow[f.row];
    range->first = std::min(range->first, f.column);
    range->end = std::max(range->end, f.column + 1);
    Book(e, f.P, &inflow, &outflow);
  }
  edges->Qout = outflow;
  edges->Qin = inflow;
}

void SGC2_EdgeTotals(const SubGridGrids* grid, BoundaryCondition* edges) {
  // The ring geometry needs only the grid size.
  Pars sizes{};
  sizes.xsz = grid->xsz;
  sizes.ysz = grid->ysz;
  const WaterSource* src = &edges->sources;
  double inflow = 0.0, outflow = 0.0;
  for (int32_t k = 0; k < src->count; k++) {
    if (src->type[k] == BC_NONE) continue;
    const EdgeFace f = FaceOfSlot(grid, &sizes, k);
    const double e = (f.along_x ? grid->qx : grid->qy)[f.face];
    if (e != 0.0) Book(e, f.P, &inflow, &outflow);
  }
  edges->Qout = outflow;
  edges->Qin = inflow;
}
