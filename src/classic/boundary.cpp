#include "classic/boundary.h"

#include <algorithm>
#include <cmath>

#include "classic/faces.h"
#include "classic/porosity.h"
#include "classic/roe.h"
#include "classic/setup.h"
#include "classic/step.h"
#include "core/geometry.h"
#include "input/timeseries.h"

namespace {

// Where edge cell k of the ring sits: its boundary cell, the interior
// neighbour one cell inwards, the edge face and the sign of a discharge that
// leaves the domain through that face.
struct EdgeFace {
  int edge;       // 1 top, 2 right, 3 bottom, 4 left
  int cell;       // boundary cell index
  int neighbour;  // interior neighbour; the boundary cell itself on a one-cell-wide grid
  int face;       // index into Qx (left/right) or Qy (top/bottom)
  bool yface;
  double s;       // outward sign
};

EdgeFace LocateEdgeFace(const Pars* Parptr, int k) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  const int fstride = xsz + 1;
  int col = 0;
  int row = 0;
  EdgeFace e{};
  e.edge = EdgeCell(Parptr, k, &col, &row);
  e.cell = col + row * xsz;
  e.neighbour = e.cell;
  e.yface = e.edge == DIR_N || e.edge == DIR_S;
  e.s = (e.edge == DIR_N || e.edge == DIR_W) ? -1.0 : 1.0;
  switch (e.edge) {
    case DIR_N:
      e.face = col;
      if (ysz > 1) e.neighbour = e.cell + xsz;
      break;
    case DIR_E:
      e.face = xsz + row * fstride;
      if (xsz > 1) e.neighbour = e.cell - 1;
      break;
    case DIR_S:
      e.face = col + ysz * fstride;
      if (ysz > 1) e.neighbour = e.cell - xsz;
      break;
    default:
      e.face = row * fstride;
      if (xsz > 1) e.neighbour = e.cell + 1;
      break;
  }
  return e;
}

// As LocateEdgeFace, but a wall neighbour, whose elevation is only a marker,
// is replaced by the boundary cell itself, as on a one-cell-wide grid.
EdgeFace LocateFlowEdgeFace(const Pars* Parptr, const Arrays* Arrptr, int k) {
  EdgeFace e = LocateEdgeFace(Parptr, k);
  if (Arrptr->DEM[e.neighbour] >= kWallElevation) e.neighbour = e.cell;
  return e;
}

// Diffusive (flow-limited) edge flux for head difference D and flow depth h:
//   Q = s dy h^(5/3) sqrt(|D|/dx) sign(D) / n,
// with the slope root linearised below dhlin; c is the diffusion coefficient
// of the adaptive time step (dt <= dy^2 / (4 c)).
struct DiffusiveFlux {
  double Q;
  double c;
};

DiffusiveFlux DiffusiveEdgeQ(double D, double slope_root, double h, double n, double s,
                             const Pars* Parptr, const Solver* Solverptr) {
  const double h53 = pow(h, 5.0 / 3.0);
  const double absD = fabs(D);
  double r = slope_root;
  double c;
  if (absD < Solverptr->dhlin) {
    r = (absD / Parptr->dx) * sqrt(Parptr->dx / Solverptr->dhlin);
    c = h53 * Parptr->sqrt_dx / (n * sqrt(Solverptr->dhlin));
  } else {
    c = h53 / (2.0 * n * r);
  }
  const double signed_r = (D >= 0.0) ? r : -r;
  return {s * Parptr->dy * h53 * signed_r / n, c};
}

// Local-inertia edge flux per unit width with semi-implicit friction:
//   q = (q0 - g h S dt) / (1 + g dt n^2 |q0| h / h^(10/3)).
double InertialFrictionDenominator(double q0, double h, double n, const Solver* Solverptr) {
  const double g = Solverptr->g;
  const double dt = Solverptr->Tstep;
  return 1.0 + g * dt * n * n * fabs(q0) * h / pow(h, 10.0 / 3.0);
}

// What the edge faces of one step share: the records, the formulation and
// the running minimum of the steps the edges propose.
struct EdgeStep {
  const States* St;
  const Pars* P;
  const Solver* S;
  Arrays* A;
  FloodplainFormulation form;
  double tmin;
};

// Finish of FREE, HFIX and HVAR faces: the adaptive step limit (the face's
// local-step entry records the running minimum) or the flow limiter
// |Q| <= |D| A qlimfact / (8 dt).  Returns the discharge to store.
double FinishEdgeQ(double Q, double D, double c, const EdgeFace& e, EdgeStep* k) {
  const Pars* Parptr = k->P;
  const Solver* Solverptr = k->S;
  Arrays* Arrptr = k->A;
  if (k->form == FORM_ADAPTIVE) {
    if (c > 0.0) {
      k->tmin = std::min(k->tmin, 0.25 * Parptr->dy * Parptr->dy / c);
      double* face_tstep = e.yface ? Arrptr->face_tstep_y : Arrptr->face_tstep_x;
      if (face_tstep != nullptr) face_tstep[e.face] = k->tmin;
    }
  } else if (k->form == FORM_FLOW_LIMITED) {
    const double limit =
        fabs(D) * Parptr->cell_area * Solverptr->qlimfact / (8.0 * Solverptr->Tstep);
    if (fabs(Q) > limit) {
      Q = copysign(limit, Q);
      double* limited = e.yface ? Arrptr->limited_qy : Arrptr->limited_qx;
      if (limited != nullptr) limited[e.face] = Q;
    }
  }
  return Q;
}

double& FaceQ(Arrays* Arrptr, const EdgeFace& e) {
  return e.yface ? Arrptr->Qy[e.face] : Arrptr->Qx[e.face];
}

double& FaceQold(Arrays* Arrptr, const EdgeFace& e) {
  return e.yface ? Arrptr->Qy_old[e.face] : Arrptr->Qx_old[e.face];
}

// Free outflow: slope v given, with root r (or the local water-surface slope
// when v < -0.999); the face only lets water leave the domain.
void FreeEdge(const EdgeFace& e, double v, double root, EdgeStep* k) {
  const States* Statesptr = k->St;
  const Pars* Parptr = k->P;
  const Solver* Solverptr = k->S;
  Arrays* Arrptr = k->A;
  const double h = Arrptr->H[e.cell];
  if (h <= Solverptr->depththresh || !IsFloodplainCell(Arrptr, e.cell)) return;
  const double z = Arrptr->DEM[e.cell];
  const double hn = Arrptr->H[e.neighbour];
  const double zn = Arrptr->DEM[e.neighbour];
  const double n = CellManning(Parptr, Arrptr, e.cell);
  const bool local_slope = v < -0.999;
  double Q;
  double D;
  double c = 0.0;
  // Roe: momentum leaves with the water (the discharge comes from the formula below)
  if (k->form == FORM_ROE)
    RoeFreeEdge(e.edge, e.cell, e.neighbour, e.face, Statesptr, Parptr, Solverptr, Arrptr);
  if (k->form == FORM_INERTIAL || k->form == FORM_ROE) {
    // q = s (|q0| + |g h S dt|) / (1 + g dt n^2 |q0| h / h^(10/3)) (inertial), always outwards
    double S = v;
    // head difference over one cell along the given slope, for the flow limiter
    D = v * Parptr->dx;
    if (local_slope) {
      S = (zn + hn - z - h) / Parptr->dx;
      D = (z + h) - (zn + hn);
    }
    double& qold = FaceQold(Arrptr, e);
    const double q0 = qold;
    const double m = fabs(q0) + fabs(Solverptr->g * h * S * Solverptr->Tstep);
    // Roe: the friction at the new discharge, q (1 + a |q|) = m with
    // a = g dt n^2 / h^(7/3), whose steady state does not depend on the step
    // (taken at q0 it swings between two values once a |q| exceeds 1).
    const double q = k->form == FORM_ROE
                         ? e.s * FrictionSlowedDischarge(
                                     m, Solverptr->g * Solverptr->Tstep * n * n / (h * h * cbrt(h)))
                         : e.s * m / InertialFrictionDenominator(q0, h, n, Solverptr);
    qold = q;
    Q = q * Parptr->dx;
  } else {
    double r = root;
    D = root * root * Parptr->dx;
    if (local_slope) {
      D = (zn + hn) - (z + h);
      r = sqrt(fabs(D) / Parptr->dx);
    }
    const DiffusiveFlux f = DiffusiveEdgeQ(D, r, h, n, e.s, Parptr, Solverptr);
    Q = f.Q;
    c = f.c;
  }
  Q = FinishEdgeQ(Q, D, c, e, k);
  // outflow only: negative through top/left faces, positive through right/bottom
  Q = (e.s < 0.0) ? std::min(0.0, Q) : std::max(0.0, Q);
  FaceQ(Arrptr, e) = Q;
}

// Fixed or time-varying water level L at the edge; water may enter or leave.
void LevelEdge(const EdgeFace& e, int type, double L, EdgeStep* k) {
  const States* Statesptr = k->St;
  const Pars* Parptr = k->P;
  const Solver* Solverptr = k->S;
  Arrays* Arrptr = k->A;
  const double h = Arrptr->H[e.cell];
  if (h <= Solverptr->depththresh || !IsFloodplainCell(Arrptr, e.cell)) return;
  const double n = CellManning(Parptr, Arrptr, e.cell);
  // Roe: Riemann problem against a ghost cell that mirrors the boundary cell,
  // HFIX as HVAR.  The Manning discharge below is stable only within the
  // adaptive step; over a Roe step it overshoots the level every step.
  if (k->form == FORM_ROE) {
    RoeHvarEdge(e.edge, e.cell, e.neighbour, e.face, L, Statesptr, Parptr, Solverptr, Arrptr);
    return;
  }
  const double z = Arrptr->DEM[e.cell];
  const double hb = std::max(h, L - z);
  double Q;
  double D;
  double c = 0.0;
  if (k->form == FORM_INERTIAL) {
    // q = (q0 - g hb S dt) / (1 + g dt n^2 |q0| hb / hb^(10/3)), S the slope towards the level
    D = L - (z + h);
    const double S = e.s * D / Parptr->dx;
    double& qold = FaceQold(Arrptr, e);
    const double q0 = qold;
    const double q = (q0 - Solverptr->g * hb * S * Solverptr->Tstep) /
                     InertialFrictionDenominator(q0, hb, n, Solverptr);
    qold = q;
    Q = q * Parptr->dx;
  } else {
    D = (z + h) - L;
    const DiffusiveFlux f = DiffusiveEdgeQ(D, sqrt(fabs(D) / Parptr->dx), hb, n, e.s, Parptr,
                                           Solverptr);
    Q = f.Q;
    c = f.c;
  }
  FaceQ(Arrptr, e) = FinishEdgeQ(Q, D, c, e, k);
}

void ZeroEdgeFaces(const Pars* Parptr, Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  const int fstride = xsz + 1;
  for (int j = 0; j < ysz; j++) {
    Arrptr->Qx[j * fstride] = 0.0;
    Arrptr->Qx[xsz + j * fstride] = 0.0;
  }
  for (int i = 0; i < xsz; i++) {
    Arrptr->Qy[i] = 0.0;
    Arrptr->Qy[i + ysz * fstride] = 0.0;
  }
}

}  // namespace

void BCs(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, const BoundCs* BCptr,
         Arrays* Arrptr) {
  ZeroEdgeFaces(Parptr, Arrptr);
  if (BCptr->edge_type == nullptr) return;
  EdgeStep step{Statesptr, Parptr, Solverptr, Arrptr, FormulationIn(Statesptr, Solverptr),
                Solverptr->Tstep};
  const bool roe = step.form == FORM_ROE;
  const int count = 2 * (Parptr->xsz + Parptr->ysz);
  for (int k = 0; k < count; k++) {
    const int type = BCptr->edge_type[k];
    if (type == BC_NONE && !roe) continue;  // closed wall
    const EdgeFace e = LocateFlowEdgeFace(Parptr, Arrptr, k);
    // Roe: every edge face starts as a wall of the cell; an open edge that
    // computes its own fluxes below overwrites it.
    if (roe) RoeWallEdge(e.edge, e.cell, e.face, Solverptr, Arrptr);
    if (type == BC_NONE) continue;
    // A porous cell that cannot store water takes and gives none at the edge.
    if (Statesptr->porfile == 1 && CellPorosity(e.cell, Arrptr->H[e.cell], Parptr, Arrptr) <= 0.0) continue;
    const double v = BCptr->edge_value[k];
    switch (type) {
      case BC_FREE: {
        // The root is taken at set-up; records built by hand take it here.
        const double root = BCptr->edge_slope_root != nullptr ? BCptr->edge_slope_root[k]
                                                              : FreeSlopeRoot(v);
        FreeEdge(e, v, root, &step);
        break;
      }
      case BC_HFIX:
        LevelEdge(e, type, v, &step);
        break;
      case BC_HVAR:
        LevelEdge(e, type, InterpolateTimeSeries(BCptr->edge_series[k], Solverptr->t), &step);
        break;
      case BC_QFIX:
      case BC_QVAR: {
        // inflow per unit width: a positive value enters the domain; never into a wall
        if (Arrptr->DEM[e.cell] == kWallElevation) break;
        const double w = (type == BC_QFIX)
                             ? v
                             : InterpolateTimeSeries(BCptr->edge_series[k], Solverptr->t);
        const double Q = -e.s * w * Parptr->dx;
        FaceQ(Arrptr, e) = Q;
        if (roe) {
          RoeQvarEdge(e.edge, e.cell, e.neighbour, e.face, Q, Statesptr, Parptr, Solverptr, Arrptr);
        }
        break;
      }
      default:
        break;
    }
  }
  if (step.form == FORM_ADAPTIVE) LowerStep(Solverptr, step.tmin);
}

void BoundaryFlux(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                  BoundCs* BCptr, const ChannelSegmentType* ChannelSegments, const Arrays* Arrptr,
                  const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  const int count = 2 * (xsz + ysz);
  double inflow = 0.0;
  double outflow = 0.0;
  // A channel cell's edge face carries only a QFIX or QVAR flow, which the
  // cell passes on to its channel: it is counted as any other.
  for (int k = 0; k < count; k++) {
    const EdgeFace e = LocateEdgeFace(Parptr, k);
    // discharge counted positive when it leaves the domain
    const double out = e.s * (e.yface ? Arrptr->Qy[e.face] : Arrptr->Qx[e.face]);
    if (out > 0.0) {
      outflow += out;
    } else if (out < 0.0) {
      inflow -= out;
    }
  }
  // The rates include the river channels; their volumes are booked by the
  // channel step, over the time it advances the channels.
  double channel_in = 0.0;
  double channel_out = 0.0;
  if (Statesptr->channels == 1 && ChannelSegmentsVecPtr != nullptr) {
    channel_out = BCptr->channel_Qout;
    channel_in = -BCptr->channel_Qshort;  // withdrawals count what the channel could give
    for (const ChannelSegmentType& seg : *ChannelSegmentsVecPtr) {
      for (int c = 0; c < seg.cell_count; c++) {
        if (seg.Q_Ident[c] == QID_QFIX) {
          channel_in += seg.Q_Val[c];
        } else if (seg.Q_Ident[c] == QID_QVAR) {
          channel_in += InterpolateTimeSeries(seg.series[c], Solverptr->t);
        }
      }
    }
  }
  const double floodplain_in = inflow + BCptr->point_Qin;
  const double floodplain_out = outflow - BCptr->point_Qout;
  BCptr->floodplain_Qin = floodplain_in;
  BCptr->floodplain_Qout = floodplain_out;
  BCptr->Qin = floodplain_in + channel_in;
  BCptr->Qout = floodplain_out + channel_out;
  BCptr->vol_in += Solverptr->Tstep * floodplain_in;
  BCptr->vol_out += Solverptr->Tstep * floodplain_out;
}
