#include "classic/channel_diffusive.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "classic/channel_kinematic.h"
#include "input/rivers.h"
#include "input/timeseries.h"

namespace {

// Newton passes after the first; a pass beyond them is the last.  A step
// that can still be halved gives up after kHalvingPasses.
constexpr int kIterationLimit = 200;
constexpr int kHalvingPasses = 40;
constexpr double kTinyPivot = 1e-20;
// Water-surface slope below which the discharge of an interval turns from
// the square-root law of Manning's friction to a linear one, so that the
// derivative stays finite where the surface is level.
constexpr double kLevelSlope = 1e-12;
// Step lengths a Newton pass tries, halving from 1, before it gives up.
constexpr int kLineSearchHalvings = 8;
// Halvings of a channel step whose Newton solve does not converge; a
// smallest sub-step that still fails is taken by the kinematic rule.
constexpr int kStepHalvings = 6;
// Passes over which a Newton solve must make headway.
constexpr int kStallPasses = 20;
// Depth of the film below which conveyance is taken linear in the area (m).
constexpr double kFilmDepth = 1e-3;

// 1 / mean of 1/n: the harmonic mean of two friction values.
double HarmonicMean(double a, double b) { return 1.0 / ((1.0 / a + 1.0 / b) / 2.0); }

// Signed root of a water-surface slope, S / sqrt(|S| + e), and its
// derivative.
double SlopeRoot(double S) { return S / std::sqrt(std::fabs(S) + kLevelSlope); }
double SlopeRootSlope(double S) {
  const double a = std::fabs(S) + kLevelSlope;
  return (0.5 * std::fabs(S) + kLevelSlope) / (a * std::sqrt(a));
}

// Manning conveyance of flow area A, K(A) = c A^(5/3) with c = 1 / (n
// w^(2/3)), and dK/dA.  Below a film of kFilmDepth it falls linearly to 0,
// so that a dry channel still has a slope to start a Newton solve from.
double IntervalConveyance(double c, double A, double film) {
  if (!(A > 0.0)) return 0.0;
  if (A < film) return c * std::pow(film, 2.0 / 3.0) * A;
  return c * std::pow(A, 5.0 / 3.0);
}
double IntervalConveyanceSlope(double c, double A, double film) {
  if (A < film) return c * std::pow(film, 2.0 / 3.0);
  return (5.0 / 3.0) * c * std::pow(A, 2.0 / 3.0);
}

// 1 / (n w^(2/3)) of interval i, n the harmonic mean of its ends and w the
// width of its upstream cell.
double IntervalCoefficient(const DiffusiveSegment& d, int i) {
  return 1.0 / (HarmonicMean(d.manning[i], d.manning[i + 1]) * std::pow(d.width[i], 2.0 / 3.0));
}

// Bed slope of interval i.
double IntervalBedSlope(const DiffusiveSegment& d, int i) { return d.slope_root[i] * std::fabs(d.slope_root[i]); }

// Water-surface slope of interval i at cell areas A0 and A1: S0 - d(A/w)/dx.
double IntervalSurfaceSlope(const DiffusiveSegment& d, int i, double A0, double A1) {
  return IntervalBedSlope(d, i) - (A1 / d.width[i + 1] - A0 / d.width[i]) / d.spacing[i];
}

// Flow area of interval i: its width times the depth of water above the
// higher of its two beds, up to the higher of its two water levels (a pool
// whose surface lies below the next riffle sends nothing over it, and a dry
// cell gives nothing), and its derivatives by the areas of the two cells.
struct FlowArea {
  double area;
  double by_upstream;
  double by_downstream;
};
FlowArea IntervalFlowArea(const DiffusiveSegment& d, int i, double A0, double A1) {
  const double w0 = d.width[i], w1 = d.width[i + 1];
  // Bed of cell i + 1 above that of cell i.
  const double rise = -d.slope_root[i] * std::fabs(d.slope_root[i]) * d.spacing[i];
  const double level0 = A0 / w0, level1 = rise + A1 / w1;
  const double depth = std::fmax(level0, level1) - std::fmax(0.0, rise);
  if (depth < 0.0) return {0.0, 0.0, 0.0};
  if (level0 >= level1) return {w0 * depth, 1.0, 0.0};
  return {w0 * depth, 0.0, w0 / w1};
}

// Manning discharge of area A at the outfall, |r| A^(5/3) / (n w^(2/3)):
// water only leaves there.
double OutfallCoefficient(const DiffusiveSegment& d) {
  const int l = d.n - 1;
  return std::fabs(d.free_root) / (d.manning[l] * std::pow(d.width[l], 2.0 / 3.0));
}

// Slope dL/dQ of a rating of level L against discharge Q (linear between
// its samples, flat outside them).
double RatingSlope(const TimeSeries* rating, double Q) {
  const int last = rating->count - 1;
  const double* q = rating->time;
  if (last < 1 || !(Q >= q[0]) || Q >= q[last]) return 0.0;
  const int i = static_cast<int>(std::upper_bound(q + 1, q + last + 1, Q) - q);
  return (rating->value[i] - rating->value[i - 1]) / (q[i] - q[i - 1]);
}

// Length of channel cell k stores water over: half of each interval it
// bounds, so that the cell balances sum to the segment's balance.
double CellLength(const DiffusiveSegment& d, int k) {
  return 0.5 * ((k > 0 ? d.spacing[k - 1] : 0.0) + (k + 1 < d.n ? d.spacing[k] : 0.0));
}

}  // namespace

// Unknowns A_k (flow area of cell k) and Q_k (the discharge cell k passes
// on downstream: to cell k + 1, or out of the segment at the last cell).
// Rows: 2k (k = 0 .. n-1) continuity of cell k,
// (S_k(A_k) - S_k(Ao_k)) / dt + (Q_k - Q_k-1 - inflow_k) / L_k = 0 with
// Q_-1 the upstream inflow; 2i+1 (i = 0 .. n-2) momentum of the interval
// from cell i to i + 1, S0 - d(A/w)/dx = n^2 w^(4/3) Q|Q| A^(-10/3), solved
// for its discharge, Q_i = K(A) sign(Sw) sqrt(|Sw|) with Sw = S0 - d(A/w)/dx
// and A the flow area above the interval's higher bed; 2n-1 the downstream
// condition: the depth of a level or a rating, or at a FREE outfall the
// Manning discharge of the last area.
void calcF(const std::vector<double>& old, const std::vector<double>& cur, std::vector<double>* Fp,
           const DiffusiveSegment& d) {
  std::vector<double>& F = *Fp;
  const int n = d.n;
  auto A = [&](int i) { return cur[2 * i]; };
  auto Q = [&](int i) { return cur[2 * i + 1]; };
  for (int k = 0; k < n; k++) {
    const double dS = Storage(d.storage[k], A(k)) - Storage(d.storage[k], old[2 * k]);
    const double in = k > 0 ? Q(k - 1) : d.qin;
    F[2 * k] = dS / d.dt + (Q(k) - in - d.inflow[k]) / CellLength(d, k);
  }
  for (int i = 0; i + 1 < n; i++) {
    const double Sw = IntervalSurfaceSlope(d, i, A(i), A(i + 1));
    const FlowArea a = IntervalFlowArea(d, i, A(i), A(i + 1));
    const double K = IntervalConveyance(IntervalCoefficient(d, i), a.area, kFilmDepth * d.width[i]);
    F[2 * i + 1] = Q(i) - K * SlopeRoot(Sw);
  }
  const int l = n - 1;
  if (d.type == DS_FREE) {
    F[2 * l + 1] = Q(l) - IntervalConveyance(OutfallCoefficient(d), A(l), kFilmDepth * d.width[l]);
    return;
  }
  double b = d.depth;
  if (d.type == DS_RATING) b = InterpolateTimeSeries(d.rating, Q(l)) - d.bed;
  F[2 * l + 1] = A(l) - std::fmax(b, 0.0) * d.width[l];
}

// The derivatives of calcF's rows by the unknowns.
void calcJ(const std::vector<double>& cur, std::vector<BandRow>* Jp, const DiffusiveSegment& d) {
  std::vector<BandRow>& J = *Jp;
  const int n = d.n;
  auto A = [&](int i) { return cur[2 * i]; };
  auto Q = [&](int i) { return cur[2 * i + 1]; };
  for (BandRow& row : J) row.fill(0.0);
  // Row r holds variable r - 2 + e in entry e.
  for (int k = 0; k < n; k++) {
    BandRow& c = J[2 * k];
    const double L = CellLength(d, k);
    if (k > 0) c[1] = -1.0 / L;
    c[2] = StorageSlope(d.storage[k], A(k)) / d.dt;
    c[3] = 1.0 / L;
  }
  for (int i = 0; i + 1 < n; i++) {
    const double x = d.spacing[i];
    const double Sw = IntervalSurfaceSlope(d, i, A(i), A(i + 1));
    const double coef = IntervalCoefficient(d, i);
    const FlowArea a = IntervalFlowArea(d, i, A(i), A(i + 1));
    const double film = kFilmDepth * d.width[i];
    const double dK = IntervalConveyanceSlope(coef, a.area, film) * SlopeRoot(Sw);
    const double dR = IntervalConveyance(coef, a.area, film) * SlopeRootSlope(Sw) / x;
    BandRow& m = J[2 * i + 1];
    m[1] = -dK * a.by_upstream - dR / d.width[i];
    m[2] = 1.0;
    m[3] = -dK * a.by_downstream + dR / d.width[i + 1];
  }
  const int l = n - 1;
  BandRow& last = J[2 * l + 1];
  if (d.type == DS_FREE) {
    last[1] = -IntervalConveyanceSlope(OutfallCoefficient(d), A(l), kFilmDepth * d.width[l]);
    last[2] = 1.0;
    return;
  }
  last[1] = 1.0;
  if (d.type == DS_RATING && InterpolateTimeSeries(d.rating, Q(l)) - d.bed > 0.0)
    last[2] = -d.width[l] * RatingSlope(d.rating, Q(l));
}

void bandec(std::vector<BandRow>* ap, std::vector<BandMultipliers>* alp, std::vector<int>* indxp) {
  std::vector<BandRow>& a = *ap;
  std::vector<BandMultipliers>& al = *alp;
  std::vector<int>& indx = *indxp;
  const int N = static_cast<int>(a.size());
  constexpr int m1 = 2, mm = 5;
  // Entry 0 of every row holds its leftmost stored variable.
  int shift = m1;
  for (int i = 0; i < std::min(m1, N); i++) {
    for (int j = shift; j < mm; j++) a[i][j - shift] = a[i][j];
    for (int j = mm - shift; j < mm; j++) a[i][j] = 0.0;
    shift--;
  }
  int l = m1;
  for (int k = 0; k < N; k++) {
    double pivot = a[k][0];
    int p = k;
    if (l < N) l++;
    for (int j = k + 1; j < l; j++) {
      if (std::fabs(a[j][0]) > std::fabs(pivot)) {
        pivot = a[j][0];
        p = j;
      }
    }
    indx[k] = p;
    if (pivot == 0.0) a[k][0] = kTinyPivot;
    if (p != k) std::swap(a[k], a[p]);
    for (int i = k + 1; i < l; i++) {
      const double m = a[i][0] / a[k][0];
      al[k][i - k - 1] = m;
      for (int j = 1; j < mm; j++) a[i][j - 1] = a[i][j] - m * a[k][j];
      a[i][mm - 1] = 0.0;
    }
  }
}

void banbks(const std::vector<BandRow>& a, const std::vector<BandMultipliers>& al, const std::vector<int>& indx,
            std::vector<double>* bp) {
  std::vector<double>& b = *bp;
  const int N = static_cast<int>(a.size());
  constexpr int m1 = 2, mm = 5;
  int l = m1;
  for (int k = 0; k < N; k++) {
    const int p = indx[k];
    if (p != k) std::swap(b[k], b[p]);
    if (l < N) l++;
    for (int i = k + 1; i < l; i++) b[i] -= al[k][i - k - 1] * b[k];
  }
  l = 1;
  for (int i = N - 1; i >= 0; i--) {
    double sum = b[i];
    for (int k = 1; k < l; k++) sum -= a[i][k] * b[k + i];
    b[i] = sum / a[i][0];
    if (l < mm) l++;
  }
}

namespace {

// The downstream condition of segment s: a tributary takes the water level
// of the cell it joins, the main channel its own boundary.  A level at or
// below the bed of the last cell cannot hold water there, nor send any up
// the channel: the water falls freely over the end, a FREE outfall at the
// end slope.
void SetDownstream(const ChannelStepData& data, const ChannelSegmentType& seg, const SegmentInputs& in,
                   bool tributary, DiffusiveSegment* d) {
  const int l = seg.cell_count - 1;
  const int xsz = data.pars->xsz;
  const double* DEM = data.arrays->DEM;
  d->free_slope = in.free_slope;
  d->free_root = in.free_root;
  const double end_slope = seg.slope_root[l] * seg.slope_root[l];
  const double end_root = seg.slope_root[l];
  d->type = DS_FREE;
  if (tributary) {
    const ChannelSegmentType& into = (*data.segments)[static_cast<size_t>(seg.target_segment)];
    const double level = DEM[GridCell(into, seg.target_point, xsz)] + into.channel_depth[seg.target_point];
    d->type = DS_LEVEL;
    d->depth = level - seg.junction_bed;
  } else {
    const double bed = DEM[GridCell(seg, l, xsz)];
    switch (in.downstream) {
      case QID_HFIX:
      case QID_HVAR:
        d->type = DS_LEVEL;
        d->depth = in.level - bed;
        break;
      case QID_RATE:
        d->type = in.rating != nullptr ? DS_RATING : DS_FREE;
        d->rating = in.rating;
        d->bed = bed;
        break;
      default:
        break;
    }
  }
  if (d->type == DS_LEVEL && !(d->depth > 0.0)) {
    d->type = DS_FREE;
    d->free_slope = end_slope;
    d->free_root = end_root;
  }
  // A flat outfall would hold all water back: it takes the smallest slope
  // of the segment (kFlatSegmentSlope on a segment flat all along).
  if (d->type == DS_FREE && d->free_root == 0.0) {
    const double root = SmallestSlopeRoot(seg, std::sqrt(kFlatSegmentSlope));
    d->free_slope = root * root;
    d->free_root = root;
  }
}

// The length of channel each cell stores water over: half of each interval
// it bounds, so that the continuity rows sum to the segment's balance.
std::vector<double> StorageLengths(const DiffusiveSegment& d) {
  std::vector<double> L(static_cast<size_t>(d.n));
  for (int k = 0; k < d.n; k++) L[k] = CellLength(d, k);
  return L;
}

bool AllFinite(const std::vector<double>& v) {
  for (const double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

double SumOfSquares(const std::vector<double>& v) {
  double s = 0.0;
  for (const double x : v) s += x * x;
  return s;
}

// Work arrays of the Newton passes of one segment.
struct NewtonWork {
  std::vector<double> F, d, trial, Ftrial;
  std::vector<BandRow> J;
  std::vector<BandMultipliers> al;
  std::vector<int> indx;
  explicit NewtonWork(int N)
      : F(N), d(N), trial(N), Ftrial(N), J(N), al(N), indx(N) {}
};

// Newton passes from the start-of-step state old; each pass steps along
// the Newton correction as far as the residual falls (halving the step up
// to kLineSearchHalvings times), flow areas held at 0 or above.  Converged
// when the root-mean-square of a full correction is within tolerance;
// *limited when a 201st pass was taken.
bool Newton(const std::vector<double>& old, std::vector<double>* cur, const DiffusiveSegment& d, double tolerance,
            int passes, NewtonWork* w, bool* limited) {
  const int N = 2 * d.n;
  calcF(old, *cur, &w->F, d);
  if (!AllFinite(w->F)) return false;
  double best = SumOfSquares(w->F), best_before = best;
  for (int pass = 1; pass <= passes; pass++) {
    if (pass > kIterationLimit) *limited = true;
    // A residual that has not fallen by a tenth over kStallPasses passes
    // will not converge: the step is halved instead.
    if (pass % kStallPasses == 0) {
      if (!(best < 0.9 * best_before)) return false;
      best_before = best;
    }
    calcJ(*cur, &w->J, d);
    bandec(&w->J, &w->al, &w->indx);
    w->d = w->F;
    banbks(w->J, w->al, w->indx, &w->d);
    if (!AllFinite(w->d)) return false;
    const double e = std::sqrt(SumOfSquares(w->d) / N);
    const double merit = SumOfSquares(w->F);
    double lambda = 1.0;
    for (int h = 0;; h++) {
      for (int r = 0; r < N; r++) w->trial[r] = (*cur)[r] - lambda * w->d[r];
      for (int i = 0; i < d.n; i++) w->trial[2 * i] = std::fmax(0.0, w->trial[2 * i]);
      calcF(old, w->trial, &w->Ftrial, d);
      const bool finite = AllFinite(w->Ftrial);
      if (e <= tolerance && finite) break;
      if (finite && SumOfSquares(w->Ftrial) < merit) break;
      // No step along the correction lowers the residual: the step is
      // halved instead.
      if (h == kLineSearchHalvings) return false;
      lambda *= 0.5;
    }
    std::swap(*cur, w->trial);
    std::swap(w->F, w->Ftrial);
    best = std::fmin(best, SumOfSquares(w->F));
    if (e <= tolerance) return true;
  }
  return false;
}

// After a converged solve: the water the cell balances still miss is
// passed to a level at the foot (which takes or gives any amount), or else
// taken from (or given to) the cells in proportion to what they hold, so
// that the step conserves water to rounding.
void CloseBalance(const std::vector<double>& old, std::vector<double>* curp, const DiffusiveSegment& d,
                  NewtonWork* w) {
  std::vector<double>& cur = *curp;
  calcF(old, cur, &w->F, d);
  double excess = 0.0;  // m3/s created by the remaining continuity residuals
  double held = 0.0, length = 0.0;
  for (int k = 0; k < d.n; k++) {
    const double L = CellLength(d, k);
    excess += L * w->F[2 * k];
    held += L * Storage(d.storage[k], cur[2 * k]);
    length += L;
  }
  if (excess == 0.0) return;
  if (d.type != DS_FREE) {
    cur[2 * d.n - 1] -= excess;
    return;
  }
  const double change = -excess * d.dt;  // m3 to add
  if (held <= 0.0 && change < 0.0) return;
  for (int k = 0; k < d.n; k++) {
    const double S = Storage(d.storage[k], cur[2 * k]);
    const double S_new = held > 0.0 ? S * std::fmax(0.0, 1.0 + change / held) : change / length;
    cur[2 * k] = StorageArea(d.storage[k], S_new);
  }
}

// One sub-step by the kinematic rule, which always has a solution: each
// cell, upstream to downstream, passes on the Manning discharge of its new
// area, Q_i + L_i (S_i(A) - S_i(A_old)) / dt = Q_i-1 + inflow_i; a last cell
// held at a level passes on what its balance leaves at that level.
void KinematicSubStep(const std::vector<double>& old, std::vector<double>* cur, const DiffusiveSegment& d,
                      double tolerance) {
  const std::vector<double> L = StorageLengths(d);
  double upstream = d.qin;
  for (int i = 0; i < d.n; i++) {
    const double c = L[i] / d.dt;
    if (i == d.n - 1 && d.type == DS_LEVEL) {
      const double A = std::fmax(d.depth, 0.0) * d.width[i];
      (*cur)[2 * i] = A;
      (*cur)[2 * i + 1] = upstream + d.inflow[i] - c * (Storage(d.storage[i], A) - Storage(d.storage[i], old[2 * i]));
      break;
    }
    const double root = std::fmax(std::fabs(d.slope_root[i]), std::sqrt(kFlatSegmentSlope));
    const double a = Conveyance(root, d.manning[i], d.width[i]);
    const double K = upstream + c * Storage(d.storage[i], old[2 * i]) + d.inflow[i];
    double x = SolveKinematicArea(a, c, d.storage[i], K, old[2 * i], tolerance);
    upstream = PassedOn(c, d.storage[i], K, &x);
    (*cur)[2 * i] = x;
    (*cur)[2 * i + 1] = upstream;
  }
}

// What a channel step of a segment did.
struct StepOutcome {
  double outflow_volume = 0.0;  // water that left the last cell (m3)
  bool limited = false;         // a Newton solve took its last permitted pass
  bool kinematic = false;       // a smallest sub-step was taken by the kinematic rule
};

// Advances the segment from old by d.dt into cur: a converged Newton solve
// (not tried again when try_whole is false: the caller's has failed), or
// else two half steps, down to kStepHalvings halvings.
void Advance(const std::vector<double>& old, std::vector<double>* cur, const DiffusiveSegment& d, double tolerance,
             int halvings, bool try_whole, NewtonWork* w, StepOutcome* out) {
  *cur = old;
  const int passes = halvings < kStepHalvings ? kHalvingPasses : kIterationLimit + 1;
  if ((try_whole || halvings == kStepHalvings) && Newton(old, cur, d, tolerance, passes, w, &out->limited)) {
    CloseBalance(old, cur, d, w);
  } else if (halvings < kStepHalvings) {
    DiffusiveSegment half = d;
    half.dt = 0.5 * d.dt;
    std::vector<double> mid;
    Advance(old, &mid, half, tolerance, halvings + 1, true, w, out);
    Advance(mid, cur, half, tolerance, halvings + 1, true, w, out);
    return;
  } else {
    KinematicSubStep(old, cur, d, tolerance);
    out->kinematic = true;
  }
  out->outflow_volume += d.dt * (*cur)[2 * d.n - 1];
}

// A net withdrawal from a cell takes at most the water the cell holds at
// the start of the step, from that water.  Returns the discharge taken
// (<= 0).
double Withdraw(double demand, double L, const CellStorage& store, double dt, double* area) {
  if (!(demand < 0.0)) return 0.0;
  const double held = L * Storage(store, *area);
  if (-demand * dt <= held) {
    *area = StorageArea(store, (held + demand * dt) / L);
    return demand;
  }
  *area = 0.0;
  return -held / dt;
}

}  // namespace

void DiffusiveRiver(const ChannelStepData& data, RiverRange river, RiverResult* result) {
  const int xsz = data.pars->xsz;
  std::vector<ChannelSegmentType>& segs = *data.segments;
  // Tributaries first, so that each junction takes in this step's
  // outflow of the tributaries that join there; a tributary meets the level
  // its junction had at the start of the step.
  for (int s = river.end - 1; s >= river.first; s--) {
    ChannelSegmentType& seg = segs[static_cast<size_t>(s)];
    const SegmentInputs& in = (*data.inputs)[static_cast<size_t>(s)];
    const bool tributary = s != river.first;
    const int n = seg.cell_count;
    std::vector<CellStorage> storage(static_cast<size_t>(n));
    std::vector<double> inflow(static_cast<size_t>(n));
    std::vector<double> old(static_cast<size_t>(2 * n));
    DiffusiveSegment d{n,           seg.Width,     seg.Mannings, seg.slope_root, seg.spacing, storage.data(),
                       data.dt,     in.upstream,   inflow.data(), DS_FREE,       0.0,         nullptr,
                       0.0,         0.0,           0.0};
    const std::vector<double> L = StorageLengths(d);
    SetDownstream(data, seg, in, tributary, &d);
    d.qin = std::fmax(in.upstream, 0.0);
    // Net inflow of each cell, negative where water leaves it (a
    // withdrawal, the upstream one at cell 0, or floodplain water drawn off).
    std::vector<double> net(static_cast<size_t>(n)), point(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      storage[i] = StorageOf(data.states, data.pars, data.arrays, seg, i);
      old[2 * i] = seg.channel_depth[i] * seg.Width[i];
      old[2 * i + 1] = seg.Flow[i];
      point[i] = i == 0 ? in.upstream : in.point[i];
      const double trib = seg.Q_Ident[i] == QID_TRIB ? seg.Q_Val[i] : 0.0;
      net[i] = in.lateral[i] + trib + (i > 0 ? point[i] : std::fmin(point[i], 0.0));
      inflow[i] = net[i];
    }
    NewtonWork work(2 * n);
    StepOutcome outcome;
    std::vector<double> cur = old;
    // The whole step in one solve, every inflow as it is.
    if (Newton(old, &cur, d, data.solver->channel_tolerance, kHalvingPasses, &work, &outcome.limited)) {
      CloseBalance(old, &cur, d, &work);
      outcome.outflow_volume = data.dt * cur[2 * n - 1];
      for (int i = 0; i < n; i++) result->inflow += point[i];
    } else {
      // What leaves a cell is taken first from the water it holds, as far
      // as that water goes (what is short of a withdrawal is not booked),
      // and the step is halved as often as its solve needs; a last cell
      // held at a level takes what it gives from the boundary.
      const bool held_level = d.type != DS_FREE;
      std::vector<double> start = old;
      bool withdrawn = false;
      for (int i = 0; i < n; i++) {
        if (held_level && i == n - 1) {
          result->inflow += point[i];
          continue;
        }
        withdrawn = withdrawn || net[i] < 0.0;
        const double taken = Withdraw(net[i], L[i], storage[i], data.dt, &start[2 * i]);
        inflow[i] = std::fmax(net[i], 0.0);
        const double short_of = point[i] < 0.0 && net[i] < 0.0 ? std::fmax(net[i] - taken, point[i]) : 0.0;
        result->inflow += point[i] - short_of;
        result->shortfall += short_of;
      }
      outcome.limited = false;
      Advance(start, &cur, d, data.solver->channel_tolerance, 0, withdrawn, &work, &outcome);
    }
    if (outcome.limited) result->unconverged.push_back(s);
    if (outcome.kinematic) result->kinematic.push_back(s);
    // The discharge that left the last cell over the step.
    const double last = outcome.outflow_volume / data.dt;
    for (int i = 0; i < n; i++) {
      const double h = cur[2 * i] / seg.Width[i];
      seg.channel_depth[i] = h;
      seg.Flow[i] = cur[2 * i + 1];
      if (IsJunctionCell(seg, tributary, i)) seg.junction_depth = h;
      if (seg.owner[i] == 1) data.arrays->H[GridCell(seg, i, xsz)] = h;
    }
    if (tributary) {
      segs[static_cast<size_t>(seg.target_segment)].Q_Val[seg.target_point] = last;
    } else {
      result->outflow = last;
      result->last_depth = seg.channel_depth[n - 1];
    }
  }
}
