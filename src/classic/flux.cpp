#include "classic/flux.h"

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "classic/faces.h"
#include "classic/porosity.h"
#include "classic/power.h"
#include "classic/roe.h"
#include "classic/setup.h"
#include "classic/step.h"
#include "classic/weir.h"
#include "core/threads.h"

namespace {

// dst[i] = src[i] r for n entries; with stream, past the caches (the lines
// are then not read before they are written), fenced so that the stores are
// done before the barrier that follows.
inline void StoreScaled(double* dst, const double* src, double r, int n, bool stream) {
  int i = 0;
#if defined(__SSE2__)
  if (stream) {
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; i++) dst[i] = src[i] * r;
    const __m128d rr = _mm_set1_pd(r);
    for (; i + 2 <= n; i += 2) _mm_stream_pd(dst + i, _mm_mul_pd(_mm_loadu_pd(src + i), rr));
    for (; i < n; i++) dst[i] = src[i] * r;
    _mm_sfence();
    return;
  }
#endif
  for (; i < n; i++) dst[i] = src[i] * r;
}

// The per-face grids of one axis.
struct FluxGrids {
  double* Q;
  double* Q_old;        // old unit discharges along the axis
  const double* cross;  // old unit discharges across it
  double* V;
  double* maxV;
  double* limited;
  int along;            // entry step to the next face along the flow
};

template <Axis A>
inline FluxGrids GridsOf(const Pars* Parptr, Arrays* Arrptr) {
  if (A == Axis::X)
    return {Arrptr->Qx, Arrptr->Qx_old, Arrptr->Qy_old, Arrptr->Vx, Arrptr->maxVx,
            Arrptr->limited_qx, 1};
  return {Arrptr->Qy, Arrptr->Qy_old, Arrptr->Qx_old, Arrptr->Vy, Arrptr->maxVy,
          Arrptr->limited_qy, Parptr->xsz + 1};
}

// Face velocity Q / dx / hflow and the face's largest speed; 0 without flow.
inline void RecordVelocity(double Q, double dx, double hflow, const FluxGrids& g, int f) {
  if (Q == 0.0) {
    g.V[f] = 0.0;
    return;
  }
  g.V[f] = Q / dx / hflow;
  g.maxV[f] = std::max(g.maxV[f], std::fabs(g.V[f]));
}

// Diffusive Manning flux through one face; the adaptive formulation proposes
// the step 0.25 dy^2 / D, the others cap |Q| at qlimfact A |dh| / (8 dt).
template <Axis A>
inline double DiffusiveQ(int i, int j, const FaceContext& k, double* tmin) {
  const Pars* Parptr = k.P;
  const Solver* Solverptr = k.S;
  const FaceCells c = FaceOf<A>(i, j, Parptr->xsz);
  const FluxGrids g = GridsOf<A>(Parptr, k.A);
  const DiffusiveTerms t = DiffusiveFaceTerms(c.a, c.b, Parptr, Solverptr, k.A);
  double Q = t.Q;
  if (t.flows) {
    if (k.adaptive) {
      *tmin = std::min(*tmin, 0.25 * Parptr->dy * Parptr->dy / t.D);
    } else {
      const double qlim = Solverptr->qlimfact * Parptr->cell_area * std::fabs(t.dh) /
                          (8.0 * Solverptr->Tstep);
      if (std::fabs(Q) > qlim) {
        Q = std::copysign(qlim, Q);
        if (g.limited != nullptr) g.limited[c.f] = Q;  // kept for qloutput only
      }
    }
  }
  if (k.St->voutput == 1) RecordVelocity(Q, Parptr->dx, t.hflow, g, c.f);
  return Q;
}

// Constants of the local inertia flux for one step, read once per row.
struct InertiaConstants {
  double dx, gdt, theta, weight, thresh, max_depth, routesfthresh;
  bool friction_2d, routing, voutput, weirs, stream;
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
          Statesptr->voutput == 1,
          Statesptr->weirs == 1,
          StreamsFaces(Parptr)};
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

// Whether a floodplain face of flow depth h and slope S carries inertial
// flow; with routing on, steep faces are left to the routing.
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

// The inertial discharge of one floodplain face (for callers outside the
// row sweep).
template <Axis A>
inline double InertialQ(int i, int j, const InertiaConstants& k, const Pars* Parptr,
                        Arrays* Arrptr) {
  const FaceCells c = FaceOf<A>(i, j, Parptr->xsz);
  const FluxGrids g = GridsOf<A>(Parptr, Arrptr);
  const int w = Parptr->xsz + 1;
  const double za = Arrptr->DEM[c.a], zb = Arrptr->DEM[c.b];
  const double ha = Arrptr->H[c.a], hb = Arrptr->H[c.b];
  const double dh = ((za - zb) + ha) - hb;
  const double S = -dh / k.dx;
  const double hflow = FlowDepth(za + ha, zb + hb, za, zb, k.max_depth);

  double Q = 0.0;
  if (InertialFlows(k, true, hflow, S)) {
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

// Compiled as written: no multiply-add may be fused (AVX-512 has them).
#define TIDEWELL_AS_WRITTEN __attribute__((optimize("fp-contract=off")))

// One row of inertial faces, block by block: the head differences and flow
// depths, then the powers h^(10/3) of the faces that flow, then the
// discharges.  Every pass but the powers is free of branches and calls, so
// it vectorises; the results are those of InertialQ face by face on the
// floodplain faces and 0 on the others.  Wet weir faces then take the weir
// discharge.
template <Axis A>
TIDEWELL_AS_WRITTEN __attribute__((always_inline)) inline void InertialRowBody(
    int j, const InertiaConstants& constants, const FaceContext& ctx) {
  const Pars* Parptr = ctx.P;
  Arrays* Arrptr = ctx.A;
  const InertiaConstants k = constants;  // a local copy lives in registers
  const int xsz = Parptr->xsz, w = xsz + 1;
  const int count = (A == Axis::X) ? xsz - 1 : xsz;
  const FluxGrids g = GridsOf<A>(Parptr, Arrptr);
  // Entry t of each row pointer belongs to face t of the row.
  const int64_t a0 = static_cast<int64_t>(j) * xsz;
  const int64_t b0 = a0 + ((A == Axis::X) ? 1 : xsz);
  const int64_t f0 = (A == Axis::X) ? 1 + static_cast<int64_t>(j) * w
                                    : static_cast<int64_t>(j + 1) * w;
  const double* za = Arrptr->DEM + a0;
  const double* zb = Arrptr->DEM + b0;
  const double* ha = Arrptr->H + a0;
  const double* hb = Arrptr->H + b0;
  const int32_t* kind = FaceKinds<A>(Arrptr) + f0;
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
      const bool floodplain = kind[i] == FACE_FLOODPLAIN;
      flows[t] = (wet & InertialFlows(k, floodplain, hflow[t], S[t])) ? 1.0 : 0.0;
    }
    PowTenThirdsRow(hflow, flows, len, p);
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
    double Q[kBlock];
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
    if (k.weirs) {
      for (int t = 0; t < len; t++) {
        const int i = start + t;
        if (kind[i] == FACE_WEIR && ((ha[i] > k.thresh) | (hb[i] > k.thresh)))
          Q[t] = WeirFace<A>(i, j, ctx, nullptr);
      }
    }
    StoreScaled(g.Q + f0 + start, Q, 1.0, len, k.stream);
  }
}

// InertialRowBody compiled for wider vectors where the processor has them.
// Without fused multiply-adds every operation rounds as in the plain form,
// so the discharges are the same to the bit.
template <Axis A>
TIDEWELL_AS_WRITTEN __attribute__((target("avx512f,avx512dq,avx512vl"))) void InertialRow512(
    int j, const InertiaConstants& k, const FaceContext& ctx) {
  InertialRowBody<A>(j, k, ctx);
}

template <Axis A>
TIDEWELL_AS_WRITTEN __attribute__((target("avx2"))) void InertialRow256(
    int j, const InertiaConstants& k, const FaceContext& ctx) {
  InertialRowBody<A>(j, k, ctx);
}

template <Axis A>
TIDEWELL_AS_WRITTEN void InertialRowPlain(int j, const InertiaConstants& k,
                                          const FaceContext& ctx) {
  InertialRowBody<A>(j, k, ctx);
}

template <Axis A>
void InertialRow(int j, const InertiaConstants& k, const FaceContext& ctx) {
  switch (VectorWidthClass()) {
    case 2: return InertialRow512<A>(j, k, ctx);
    case 1: return InertialRow256<A>(j, k, ctx);
    default: return InertialRowPlain<A>(j, k, ctx);
  }
}

// The kernel of the floodplain faces: decided once per step from the
// formulation and whether the floodplain is porous.
enum class Mode { Porosity, Inertial, Roe, Diffusive, None };

Mode ModeOf(const States* Statesptr, FloodplainFormulation formulation) {
  if (Statesptr->porfile == 1) return Mode::Porosity;
  switch (formulation) {
    case FORM_INERTIAL: return Mode::Inertial;
    case FORM_ROE: return Mode::Roe;
    case FORM_ADAPTIVE:
    case FORM_FLOW_LIMITED: return Mode::Diffusive;
    default: return Mode::None;
  }
}

// A floodplain face without floodplain flow: it carries only its weirs.
template <Axis A>
double NoFlowFace(int, int, const FaceContext&, double*) {
  return 0.0;
}

// The kernel of mode M on floodplain, wall and channel faces, called
// directly so that the diffusive kernel is inlined into its row.
template <Axis A, Mode M>
inline double FloodplainFaceQ(int i, int j, const FaceContext& k, double* m) {
  if constexpr (M == Mode::Porosity) return PorousFace<A>(i, j, k, m);
  if constexpr (M == Mode::Inertial) return InertialFace<A>(i, j, k, m);
  if constexpr (M == Mode::Roe) return RoeFace<A>(i, j, k, m);
  if constexpr (M == Mode::Diffusive) return DiffusiveQ<A>(i, j, k, m);
  return NoFlowFace<A>(i, j, k, m);
}

template <Axis A, Mode M>
inline double WallFaceQ(int i, int j, const FaceContext& k, double* m) {
  if constexpr (M == Mode::Roe) return RoeWallFace<A>(i, j, k, m);
  return ClosedFace<A>(i, j, k, m);
}

// The Roe solver has never told channel faces apart.
template <Axis A, Mode M>
inline double ChannelFaceQ(int i, int j, const FaceContext& k, double* m) {
  if constexpr (M == Mode::Roe) return RoeFace<A>(i, j, k, m);
  return ClosedFace<A>(i, j, k, m);
}

// One row of faces along axis A, each face cleared and then given the
// discharge of its kind.  Faces with both cells dry carry nothing, except
// in Roe mode: a dry Roe face then carries no momentum flux and gives no
// bed source, rather than those of an earlier wet step.
template <Axis A, Mode M>
void FaceRow(int j, const FaceContext& k, double* m) {
  const Pars* Parptr = k.P;
  Arrays* Arrptr = k.A;
  if (M == Mode::Inertial) {
    InertialRow<A>(j, InertiaConstantsOf(k.St, Parptr, k.S), k);
    return;
  }
  const int xsz = Parptr->xsz;
  const int count = (A == Axis::X) ? xsz - 1 : xsz;
  const double thresh = k.S->depththresh;
  const FluxGrids g = GridsOf<A>(Parptr, Arrptr);
  const int32_t* kinds = FaceKinds<A>(Arrptr);
  const bool voutput = k.St->voutput == 1;
  const double* H = Arrptr->H;
  for (int i = 0; i < count; i++) {
    const FaceCells c = FaceOf<A>(i, j, xsz);
    g.Q[c.f] = 0.0;
    if (!(H[c.a] > thresh || H[c.b] > thresh) && M != Mode::Roe) {
      if (voutput) g.V[c.f] = 0.0;
      continue;
    }
    const int32_t kind = kinds[c.f];
    if (kind == FACE_FLOODPLAIN)
      g.Q[c.f] = FloodplainFaceQ<A, M>(i, j, k, m);
    else if (kind == FACE_WEIR)
      g.Q[c.f] = WeirFace<A>(i, j, k, m);
    else if (kind == FACE_WALL)
      g.Q[c.f] = WallFaceQ<A, M>(i, j, k, m);
    else  // channel faces belong to the channel step
      g.Q[c.f] = ChannelFaceQ<A, M>(i, j, k, m);
  }
}

// Rows of inertial faces handed out at a time, at most.
constexpr int kInertialChunk = 16;

// Inertial rows are cheap, so they go out in chunks of up to 16 rows: the
// first row of a chunk reads the cells and old discharges of the rows above
// it again, once per chunk, and each thread still takes about eight chunks.
template <Mode M>
int SweepChunk(int rows) {
  if (M != Mode::Inertial) return RowChunk(rows);
  return std::max(1, std::min(kInertialChunk, rows / (8 * omp_get_num_threads())));
}

// The x faces of row j and the y faces below it (none below the last row),
// handed out to the team in chunks of rows, without a barrier at the end: both
// read the cells of rows j and j + 1 while they are in cache, and neither
// reads anything the other writes.  Each row keeps its own running minima
// of the proposed steps, starting at s, in rows->x[j] and rows->y[j].
// Nothing writes the step meanwhile, so the flow limiter reads one value.
// The Roe faces do not read the step, so their rows also take the Roe step
// of the row's cells (into rows->step[j]) while those are in cache.
template <Mode M>
void FaceSweepRows(const FaceContext& k, double s, StepRows* rows) {
  const int ysz = k.P->ysz;
#pragma omp for schedule(dynamic, SweepChunk<M>(ysz)) nowait
  for (int j = 0; j < ysz; j++) {
    if (M == Mode::Roe) rows->step[j] = RoeRowStep(j, k.P, k.S, k.A);
    double mx = s;  // kept local to the row, so it stays in a register
    FaceRow<Axis::X, M>(j, k, &mx);
    rows->x[j] = mx;
    if (j == ysz - 1) continue;
    double my = s;
    FaceRow<Axis::Y, M>(j, k, &my);
    rows->y[j] = my;
  }
}

void FaceSweepRows(Mode mode, const FaceContext& k, double s, StepRows* rows) {
  switch (mode) {
    case Mode::Porosity: return FaceSweepRows<Mode::Porosity>(k, s, rows);
    case Mode::Inertial: return FaceSweepRows<Mode::Inertial>(k, s, rows);
    case Mode::Roe: return FaceSweepRows<Mode::Roe>(k, s, rows);
    case Mode::Diffusive: return FaceSweepRows<Mode::Diffusive>(k, s, rows);
    default: return FaceSweepRows<Mode::None>(k, s, rows);
  }
}

// The shortest of the row minima, in row order.
double RowOrderedMin(double s, const std::vector<double>& shortest, int rows) {
  double m = s;
  for (int j = 0; j < rows; j++) m = std::min(m, shortest[j]);
  return m;
}

// The single-face entry points run a floodplain kernel; a channel face
// carries no floodplain flow.
template <Axis A>
double FloodplainOnly(FaceKernel<A> kernel, int i, int j, const FaceContext& k, double* tmin) {
  if (KindOf<A>(i, j, k.St, k.P, k.A) == FACE_CHANNEL) return ClosedFace<A>(i, j, k, tmin);
  return kernel(i, j, k, tmin);
}

}  // namespace

// Grids of at least this many cells are far larger than the caches: the
// face discharges written in one pass are read in the next only after every
// other grid has gone through the caches, so they are stored past them.
constexpr int64_t kStreamingCells = int64_t{1} << 20;

bool StreamsFaces(const Pars* Parptr) {
  return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz >= kStreamingCells;
}

// Q = sign h^(5/3) sqrt(S) dy / n and D = h^(5/3) / (2 n sqrt(S)), the slope
// term linearised below a head difference of dhlin.  Flow is driven only
// from a cell that is itself wet.  The face kind is the caller's to check.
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
  if (!(t.hflow > thresh)) return t;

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

template <Axis A>
double DiffusiveFace(int i, int j, const FaceContext& k, double* tmin) {
  return DiffusiveQ<A>(i, j, k, tmin);
}

// q = (theta q0 - g dt h S + (1 - theta)(qw + qe) / 2) / (1 + g dt h n^2 |qf| / h^(10/3)).
template <Axis A>
double InertialFace(int i, int j, const FaceContext& k, double*) {
  return InertialQ<A>(i, j, InertiaConstantsOf(k.St, k.P, k.S), k.P, k.A);
}

// A closed face: no discharge and no velocity.
template <Axis A>
double ClosedFace(int i, int j, const FaceContext& k, double*) {
  if (k.St->voutput == 1) GridsOf<A>(k.P, k.A).V[FaceOf<A>(i, j, k.P->xsz).f] = 0.0;
  return 0.0;
}

template double DiffusiveFace<Axis::X>(int, int, const FaceContext&, double*);
template double DiffusiveFace<Axis::Y>(int, int, const FaceContext&, double*);
template double InertialFace<Axis::X>(int, int, const FaceContext&, double*);
template double InertialFace<Axis::Y>(int, int, const FaceContext&, double*);
template double ClosedFace<Axis::X>(int, int, const FaceContext&, double*);
template double ClosedFace<Axis::Y>(int, int, const FaceContext&, double*);

double CalcFPQx(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrptr);
  return FloodplainOnly<Axis::X>(DiffusiveFace<Axis::X>, i, j, k, tmin);
}

double CalcFPQy(int i, int j, const States* Statesptr, const Pars* Parptr,
                const Solver* Solverptr, Arrays* Arrptr, double* tmin) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrptr);
  return FloodplainOnly<Axis::Y>(DiffusiveFace<Axis::Y>, i, j, k, tmin);
}

double CalcFPQxAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrptr);
  return FloodplainOnly<Axis::X>(InertialFace<Axis::X>, i, j, k, nullptr);
}

double CalcFPQyAcc(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrptr);
  return FloodplainOnly<Axis::Y>(InertialFace<Axis::Y>, i, j, k, nullptr);
}

void FloodplainQRows(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                     Arrays* Arrptr, StepRows* rows, bool step_known,
                     const std::function<void()>& then) {
  const Mode mode = ModeOf(Statesptr, static_cast<FloodplainFormulation>(Solverptr->formulation));
  if (mode != Mode::Roe && !step_known)
    StepBeforeFacesRows(Parptr, Solverptr, Arrptr, rows->step.data());
  const double s = Solverptr->Tstep;
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrptr);
  FaceSweepRows(mode, k, s, rows);
#pragma omp barrier
#pragma omp single
  {
    if (mode == Mode::Roe) SetRoeStep(Solverptr, rows->step.data(), Parptr->ysz);
    if (FacesProposeSteps(Statesptr, Solverptr))
      LowerStep(Solverptr, std::min(RowOrderedMin(s, rows->x, Parptr->ysz),
                                    RowOrderedMin(s, rows->y, Parptr->ysz - 1)));
    if (then) then();
  }
}

void FloodplainQ(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr,
                 const SGCprams* SGCptr) {
  EnsureFacesSetUp(Statesptr, Parptr, Solverptr, Arrptr);
  StepRows rows(Parptr->ysz);
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
    FloodplainQRows(Statesptr, Parptr, Solverptr, Arrptr, &rows, false, nullptr);
  });
}

// q_old = Q / dx on the x faces of row j and the y faces above it; the last
// row also takes the y faces below it.
void UpdateQsRow(int j, const Pars* Parptr, Arrays* Arrptr) {
  const double r = 1.0 / Parptr->dx;
  const int w = Parptr->xsz + 1;
  const bool stream = StreamsFaces(Parptr);
  const int64_t f0 = static_cast<int64_t>(j) * w;
  StoreScaled(Arrptr->Qx_old + f0, Arrptr->Qx + f0, r, w, stream);
  const int last = j == Parptr->ysz - 1 ? j + 1 : j;
  for (int64_t f = f0; f <= static_cast<int64_t>(last) * w; f += w)
    StoreScaled(Arrptr->Qy_old + f, Arrptr->Qy + f, r, Parptr->xsz, stream);
}

void UpdateQs(const Pars* Parptr, Arrays* Arrptr) {
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static) nowait
    for (int j = 0; j < Parptr->ysz; j++) UpdateQsRow(j, Parptr, Arrptr);
  });
}
