#include "classic/flux.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "classic/faces.h"
#include "classic/porosity.h"
#include "classic/roe.h"
#include "classic/weir.h"

namespace {

// The per-face grids of one axis.
struct AxisGrids {
  double* Q;
  double* Q_old;        // old unit discharges along the axis
  const double* cross;  // old unit discharges across it
  double* V;
  double* maxV;
  double* limited;
  int along;            // entry step to the next face along the flow
};

template <Axis A>
inline AxisGrids GridsOf(const Pars* Parptr, Arrays* Arrptr) {
  if (A == Axis::X)
    return {Arrptr->Qx, Arrptr->Qx_old, Arrptr->Qy_old, Arrptr->Vx, Arrptr->maxVx,
            Arrptr->limited_qx, 1};
  return {Arrptr->Qy, Arrptr->Qy_old, Arrptr->Qx_old, Arrptr->Vy, Arrptr->maxVy,
          Arrptr->limited_qy, Parptr->xsz + 1};
}

// A face carries floodplain flow unless it joins two channel cells or a
// floodplain cell and the first cell of a channel segment.  Written without
// branches so that rows of faces vectorise.
inline bool FloodplainFace(int32_t ma, int32_t mb) {
  const bool fa = ma == -1, fb = mb == -1;
  return (fa & fb) | (fa & (mb > 0)) | (fb & (ma > 0));
}

inline bool FloodplainFace(const int32_t* channel_mask, int a, int b) {
  return FloodplainFace(channel_mask[a], channel_mask[b]);
}

// Face velocity Q / dx / hflow and the face's largest speed; 0 without flow.
inline void RecordVelocity(double Q, double dx, double hflow, const AxisGrids& g, int f) {
  if (Q == 0.0) {
    g.V[f] = 0.0;
    return;
  }
  g.V[f] = Q / dx / hflow;
  g.maxV[f] = std::max(g.maxV[f], std::fabs(g.V[f]));
}

// Diffusive Manning flux through one face; adaptive mode proposes the step
// 0.25 dy^2 / D, otherwise |Q| is capped at qlimfact A |dh| / (8 dt).
template <Axis A>
inline double DiffusiveQ(int i, int j, const States* Statesptr, const Pars* Parptr,
                         const Solver* Solverptr, Arrays* Arrptr, double* tmin) {
  const FaceCells c = FaceOf<A>(i, j, Parptr->xsz);
  const AxisGrids g = GridsOf<A>(Parptr, Arrptr);
  const DiffusiveTerms t = DiffusiveFaceTerms(c.a, c.b, Parptr, Solverptr, Arrptr);
  double Q = t.Q;
  if (t.flows) {
    if (Statesptr->adaptive == 1) {
      *tmin = std::min(*tmin, 0.25 * Parptr->dy * Parptr->dy / t.D);
    } else {
      const double qlim = Solverptr->qlimfact * Parptr->cell_area * std::fabs(t.dh) /
                          (8.0 * Solverptr->Tstep);
      if (std::fabs(Q) > qlim) {
        Q = std::copysign(qlim, Q);
        g.limited[c.f] = Q;
      }
    }
  }
  if (Statesptr->voutput == 1) RecordVelocity(Q, Parptr->dx, t.hflow, g, c.f);
  return Q;
}

// Constants of the local inertia flux for one step, read once per row.
struct InertiaConstants {
  double dx, gdt, theta, weight, thresh, max_depth, routesfthresh;
  bool friction_2d, routing, voutput;
};

InertiaConstants InertiaConstantsOf(const States* Statesptr, const Pars* Parptr,
                                    const Solver* Solverptr) {
  return {Parptr->dx,
          Solverptr->g * Solverptr->Tstep,
          Solverptr->theta,
          0.5 * (1.0 - Solverptr->theta),
          Solverptr->depththresh,
          Solverptr->max_flow_depth,
          Parptr->routesfthresh,
          Solverptr->friction_2d == 1,
          Statesptr->routing != 0,
          Statesptr->voutput == 1};
}

// Magnitude of the old discharge vector: q0 along the face and the mean of
// the four cross-face discharges, (c0 + c1 + c2 + c3) / 4, across it.
inline double Friction2D(double q0, double c0, double c1, double c2, double c3) {
  const double qc = 0.25 * (c0 + c1 + c2 + c3);
  return std::sqrt(q0 * q0 + qc * qc);
}

// Discharge that enters the friction term: the vector magnitude with 2-D
// friction, else the face's own old discharge.
inline double FrictionDischarge(const InertiaConstants& k, double q0, double c0, double c1,
                                double c2, double c3) {
  return k.friction_2d ? Friction2D(q0, c0, c1, c2, c3) : q0;
}

// Whether a face of flow depth h and slope S carries inertial flow; with
// routing on, steep faces are left to the routing.
inline bool InertialFlows(const InertiaConstants& k, bool floodplain, double hflow, double S) {
  return floodplain & (hflow > k.thresh) & !(k.routing & (std::fabs(S) >= k.routesfthresh));
}

// Local inertia flux q = (theta q0 - g dt h S + (1 - theta)(qw + qe) / 2) /
// (1 + g dt h n^2 |qf| / h^(10/3)), Q = q dx, with p = h^(10/3); a Q against
// the water-surface difference dh takes the unweighted numerator q0 - g dt h S.
// Both forms are divided unconditionally, so the kernel has no branches.
// With theta = 1 (Weighted false) the two numerators are equal whenever Q is
// not 0 or NaN, so the fallback is skipped.
template <bool Weighted = true>
inline double InertialDischarge(const InertiaConstants& k, double q0, double qf, double qw,
                                double qe, double n, double dh, double S, double hflow,
                                double p) {
  const double gravity_term = k.gdt * hflow * S;
  const double N = (k.theta * q0 - gravity_term) + k.weight * (qw + qe);
  const double D = 1.0 + k.gdt * hflow * (n * n) * std::fabs(qf) / p;
  const double Q = (N / D) * k.dx;
  if (!Weighted) return Q;
  const double numerator = (Q * dh < 0.0) ? q0 - gravity_term : N;
  return (numerator / D) * k.dx;
}

// The inertial discharge of one face (for callers outside the row sweep).
template <Axis A>
inline double InertialQ(int i, int j, const InertiaConstants& k, const Pars* Parptr,
                        Arrays* Arrptr) {
  const FaceCells c = FaceOf<A>(i, j, Parptr->xsz);
  const AxisGrids g = GridsOf<A>(Parptr, Arrptr);
  const int w = Parptr->xsz + 1;
  const double za = Arrptr->DEM[c.a], zb = Arrptr->DEM[c.b];
  const double ha = Arrptr->H[c.a], hb = Arrptr->H[c.b];
  const double dh = ((za - zb) + ha) - hb;
  const double S = -dh / k.dx;
  const double hflow = FlowDepth(za + ha, zb + hb, za, zb, k.max_depth);

  double Q = 0.0;
  if (InertialFlows(k, FloodplainFace(Arrptr->channel_mask, c.a, c.b), hflow, S)) {
    const double q0 = g.Q_old[c.f];
    const int e = i + j * w;  // the four cross faces of the two cells
    const double qf =
        FrictionDischarge(k, q0, g.cross[e], g.cross[e + 1], g.cross[e + w], g.cross[e + w + 1]);
    Q = InertialDischarge(k, q0, qf, g.Q_old[c.f - g.along], g.Q_old[c.f + g.along],
                          FaceManning(Parptr, Arrptr, c.a, c.b), dh, S, hflow,
                          std::pow(hflow, 10.0 / 3.0));
  }
  if (k.voutput) RecordVelocity(Q, k.dx, hflow, g, c.f);
  return Q;
}

// Faces of a row are taken in blocks that stay in the first-level cache.
constexpr int kBlock = 256;

// One row of inertial faces without weirs, block by block: the head
// differences and flow depths, then the powers h^(10/3) of the faces that
// flow, then the discharges.  Every pass but the powers is free of branches
// and calls, so it vectorises; the results are those of InertialQ face by face.
template <Axis A>
void InertialRow(int j, const InertiaConstants& constants, const Pars* Parptr, Arrays* Arrptr) {
  const InertiaConstants k = constants;  // a local copy lives in registers
  const int xsz = Parptr->xsz, w = xsz + 1;
  const int count = (A == Axis::X) ? xsz - 1 : xsz;
  const AxisGrids g = GridsOf<A>(Parptr, Arrptr);
  // Entry t of each row pointer belongs to face t of the row.
  const int64_t a0 = static_cast<int64_t>(j) * xsz;
  const int64_t b0 = a0 + ((A == Axis::X) ? 1 : xsz);
  const int64_t f0 = (A == Axis::X) ? 1 + static_cast<int64_t>(j) * w
                                    : static_cast<int64_t>(j + 1) * w;
  const double* za = Arrptr->DEM + a0;
  const double* zb = Arrptr->DEM + b0;
  const double* ha = Arrptr->H + a0;
  const double* hb = Arrptr->H + b0;
  const int32_t* ma = Arrptr->channel_mask + a0;
  const int32_t* mb = Arrptr->channel_mask + b0;
  const double* q0 = g.Q_old + f0;
  const double* qw = q0 - g.along;
  const double* qe = q0 + g.along;
  const double* c0 = g.cross + static_cast<int64_t>(j) * w;  // the four cross faces
  const double* c1 = c0 + 1;
  const double* c2 = c0 + w;
  const double* c3 = c0 + w + 1;

  double dh[kBlock], S[kBlock], hflow[kBlock], p[kBlock], n[kBlock], qf[kBlock];
  double flows[kBlock];  // 1 or 0: doubles, so that the selects vectorise
  for (int start = 0; start < count; start += kBlock) {
    const int len = std::min(kBlock, count - start);
    for (int t = 0; t < len; t++) {
      const int i = start + t;
      dh[t] = ((za[i] - zb[i]) + ha[i]) - hb[i];
      S[t] = -dh[t] / k.dx;
      hflow[t] = FlowDepth(za[i] + ha[i], zb[i] + hb[i], za[i], zb[i], k.max_depth);
      const bool wet = (ha[i] > k.thresh) | (hb[i] > k.thresh);
      flows[t] = (wet & InertialFlows(k, FloodplainFace(ma[i], mb[i]), hflow[t], S[t])) ? 1.0 : 0.0;
    }
    for (int t = 0; t < len; t++) p[t] = flows[t] != 0.0 ? std::pow(hflow[t], 10.0 / 3.0) : 1.0;
    if (Arrptr->manning != nullptr) {
      for (int t = 0; t < len; t++)
        n[t] = 0.5 * (Arrptr->manning[a0 + start + t] + Arrptr->manning[b0 + start + t]);
    } else {
      std::fill(n, n + len, Parptr->fpfric);
    }
    if (k.friction_2d) {
      for (int t = 0; t < len; t++) {
        const int i = start + t;
        qf[t] = Friction2D(q0[i], c0[i], c1[i], c2[i], c3[i]);
      }
    } else {
      std::copy(q0 + start, q0 + start + len, qf);
    }
    double* Q = g.Q + f0 + start;
    auto discharges = [&](auto weighted) {
      for (int t = 0; t < len; t++) {
        const int i = start + t;
        const double q = InertialDischarge<decltype(weighted)::value>(
            k, q0[i], qf[t], qw[i], qe[i], n[t], dh[t], S[t], hflow[t], p[t]);
        Q[t] = flows[t] != 0.0 ? q : 0.0;
      }
    };
    if (k.theta == 1.0)
      discharges(std::false_type{});
    else
      discharges(std::true_type{});
    if (k.voutput) {
      for (int t = 0; t < len; t++) RecordVelocity(Q[t], k.dx, hflow[t], g, f0 + start + t);
    }
  }
}

enum class Mode { Porosity, Acceleration, Roe, Diffusive, None };

Mode ModeOf(const States* Statesptr) {
  if (Statesptr->porfile == 1) return Mode::Porosity;
  if (Statesptr->acceleration == 1) return Mode::Acceleration;
  if (Statesptr->Roe == 1) return Mode::Roe;
  if (Statesptr->adaptive == 1 || Statesptr->adaptoff == 1) return Mode::Diffusive;
  return Mode::None;
}

// One row of faces along axis A: every face is cleared, and a face with a
// wet cell on either side takes the discharge of its formulation.
template <Axis A, Mode M>
void FaceRow(int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
             Arrays* Arrptr, double* m) {
  const int xsz = Parptr->xsz;
  const int count = (A == Axis::X) ? xsz - 1 : xsz;
  const double thresh = Solverptr->depththresh;
  const AxisGrids g = GridsOf<A>(Parptr, Arrptr);
  const int32_t* weir_id = (A == Axis::X) ? Arrptr->weir_id_x : Arrptr->weir_id_y;
  const bool weirs = Statesptr->weirs == 1;
  const bool voutput = Statesptr->voutput == 1;
  const double* H = Arrptr->H;
  // Only the inertial rows read the step here: in the other modes rows of
  // other threads may be lowering it meanwhile.
  const InertiaConstants inertia =
      (M == Mode::Acceleration) ? InertiaConstantsOf(Statesptr, Parptr, Solverptr) : InertiaConstants{};
  if (M == Mode::Acceleration && !weirs) {
    InertialRow<A>(j, inertia, Parptr, Arrptr);
    return;
  }
  for (int i = 0; i < count; i++) {
    const FaceCells c = FaceOf<A>(i, j, xsz);
    g.Q[c.f] = 0.0;
    // A dry Roe face is computed as well: it then carries no momentum flux
    // and gives no bed source, rather than those of an earlier wet step.
    if (!(H[c.a] > thresh || H[c.b] > thresh) && M != Mode::Roe) {
      if (voutput) g.V[c.f] = 0.0;
      continue;
    }
    double Q = 0.0;
    if (weirs && weir_id[c.f] != -1) {
      // The classic weir rule reads no channel classes.
      Q = (A == Axis::X) ? CalcWeirQx(i, j, Parptr, Arrptr, Solverptr, Statesptr, nullptr)
                         : CalcWeirQy(i, j, Parptr, Arrptr, Solverptr, Statesptr, nullptr);
      g.Q[c.f] = Q;
      continue;
    }
    if (M == Mode::Porosity)
      Q = (A == Axis::X) ? CalcFPQxPor(i, j, Statesptr, Parptr, Solverptr, Arrptr, m)
                         : CalcFPQyPor(i, j, Statesptr, Parptr, Solverptr, Arrptr, m);
    if (M == Mode::Roe)
      Q = (A == Axis::X) ? CalcFPQxRoe(i, j, Statesptr, Parptr, Solverptr, Arrptr)
                         : CalcFPQyRoe(i, j, Statesptr, Parptr, Solverptr, Arrptr);
    if (M == Mode::Acceleration) Q = InertialQ<A>(i, j, inertia, Parptr, Arrptr);
    if (M == Mode::Diffusive) Q = DiffusiveQ<A>(i, j, Statesptr, Parptr, Solverptr, Arrptr, m);
    g.Q[c.f] = Q;
  }
}

// All face rows of axis A in parallel; each row's running minimum starts at
// s and is merged into Solver.Tstep unless the step is fixed by the mode.
// A row that found no shorter step leaves it untouched, so the flow limiter,
// which reads the step while other rows run, never sees it being written.
template <Axis A, Mode M>
void FaceSweep(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr,
               double s) {
  const int rows = (A == Axis::X) ? Parptr->ysz : Parptr->ysz - 1;
  const bool merge = !(Statesptr->acceleration == 1 || Statesptr->Roe == 1);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < rows; j++) {
    double m = s;
    FaceRow<A, M>(j, Statesptr, Parptr, Solverptr, Arrptr, &m);
    if (merge && m < s) {
#pragma omp critical
      Solverptr->Tstep = std::min(Solverptr->Tstep, m);
    }
  }
}

template <Axis A>
void FaceSweep(Mode mode, const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
               Arrays* Arrptr, double s) {
  switch (mode) {
    case Mode::Porosity:
      FaceSweep<A, Mode::Porosity>(Statesptr, Parptr, Solverptr, Arrptr, s);
      break;
    case Mode::Acceleration:
      FaceSweep<A, Mode::Acceleration>(Statesptr, Parptr, Solverptr, Arrptr, s);
      break;
    case Mode::Roe:
      FaceSweep<A, Mode::Roe>(Statesptr, Parptr, Solverptr, Arrptr, s);
      break;
    case Mode::Diffusive:
      FaceSweep<A, Mode::Diffusive>(Statesptr, Parptr, Solverptr, Arrptr, s);
      break;
    case Mode::None:
      FaceSweep<A, Mode::None>(Statesptr, Parptr, Solverptr, Arrptr, s);
      break;
  }
}

}  // namespace

// Q = sign h^(5/3) sqrt(S) dy / n and D = h^(5/3) / (2 n sqrt(S)), the slope
// term linearised below a head difference of dhlin.  Flow is driven only
// from a cell that is itself wet.
DiffusiveTerms DiffusiveFaceTerms(int a, int b, const Pars* Parptr, const Solver* Solverptr,
                                  const Arrays* Arrptr) {
  DiffusiveTerms t{false, 0.0, 0.0, 0.0, 0.0};
  const double za = Arrptr->DEM[a], zb = Arrptr->DEM[b];
  const double ha = Arrptr->H[a], hb = Arrptr->H[b];
  const double ya = za + ha, yb = zb + hb;
  const double thresh = Solverptr->depththresh;

  double sign;
  if (ya > yb && ha > thresh) {
    sign = 1.0;
    t.dh = ya - yb;
  } else if (yb > ya && hb > thresh) {
    sign = -1.0;
    t.dh = yb - ya;
  } else {
    return t;
  }
  const double S = t.dh / Parptr->dx;
  t.hflow = FlowDepth(ya, yb, za, zb, Solverptr->max_flow_depth);
  if (!FloodplainFace(Arrptr->channel_mask, a, b) || !(t.hflow > thresh)) return t;

  const double n = FaceManning(Parptr, Arrptr, a, b);
  const double P = std::pow(t.hflow, 5.0 / 3.0);
  if (t.dh >= Solverptr->dhlin) {
    const double rootS = std::sqrt(S);
    t.Q = sign * P * rootS * Parptr->dy / n;
    t.D = P / (2.0 * n * rootS);
  } else {
    t.Q = sign * P * S * std::sqrt(Parptr->dx / Solverptr->dhlin) * Parptr->dy / n;
    t.D = P * Parptr->sqrt_dx / (std::sqrt(Solverptr->dhlin) * n);
  }
  t.flows = true;
  return t;
}

double CalcFPQx(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin) {
  return DiffusiveQ<Axis::X>(i, j, Statesptr, Parptr, Solverptr, Arrptr, tmin);
}

double CalcFPQy(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin) {
  return DiffusiveQ<Axis::Y>(i, j, Statesptr, Parptr, Solverptr, Arrptr, tmin);
}

double CalcFPQxAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  return InertialQ<Axis::X>(i, j, InertiaConstantsOf(Statesptr, Parptr, Solverptr), Parptr,
                            Arrptr);
}

double CalcFPQyAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  return InertialQ<Axis::Y>(i, j, InertiaConstantsOf(Statesptr, Parptr, Solverptr), Parptr,
                            Arrptr);
}

void CalcT(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  double hmax = 0.0;
#pragma omp parallel for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) {
    double row_max = 0.0;
    const double* H = Arrptr->H + static_cast<int64_t>(j) * xsz;
    const int32_t* mask = Arrptr->channel_mask + static_cast<int64_t>(j) * xsz;
    for (int i = 0; i < xsz; i++)
      if (mask[i] == -1) row_max = std::max(row_max, H[i]);
#pragma omp critical
    hmax = std::max(hmax, row_max);
  }
  if (hmax > Solverptr->depththresh)
    Solverptr->Tstep =
        std::min(Solverptr->Tstep, Solverptr->cfl * Parptr->dx / std::sqrt(hmax * Solverptr->g));
  else
    Solverptr->Tstep = Solverptr->initial_tstep;
}

void FloodplainQ(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr,
                 const SGCprams* SGCptr) {
  if (Statesptr->acceleration == 1) CalcT(Parptr, Solverptr, Arrptr);
  if (Statesptr->Roe == 1) CalcTRoe(Parptr, Solverptr, Arrptr);
  const double s = Solverptr->Tstep;
  const Mode mode = ModeOf(Statesptr);
  FaceSweep<Axis::X>(mode, Statesptr, Parptr, Solverptr, Arrptr, s);
  FaceSweep<Axis::Y>(mode, Statesptr, Parptr, Solverptr, Arrptr, s);
  // Dry cells fed by a face are raised only now, after every face has read them.
  if (mode == Mode::Roe) ApplyRoeRaises(Parptr, Solverptr, Arrptr);
}

void UpdateQs(const Pars* Parptr, Arrays* Arrptr) {
  const double r = 1.0 / Parptr->dx;
  const int w = Parptr->xsz + 1;
#pragma omp parallel for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++)
    for (int i = 0; i < w; i++) Arrptr->Qx_old[i + j * w] = Arrptr->Qx[i + j * w] * r;
#pragma omp parallel for schedule(static)
  for (int j = 0; j <= Parptr->ysz; j++)
    for (int i = 0; i < Parptr->xsz; i++) Arrptr->Qy_old[i + j * w] = Arrptr->Qy[i + j * w] * r;
}
