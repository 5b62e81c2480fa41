#include "classic/channel_diffusive.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "input/timeseries.h"

namespace {

// Newton passes after the first; a pass beyond them is the last.
constexpr int kIterationLimit = 200;
// Smallest flow area of an iterate (m2): it keeps the friction term finite
// while holding next to no water.
constexpr double kMinArea = 1e-4;
constexpr double kTinyPivot = 1e-20;
// Discharge below which the outfall depth's slope is taken at this value.
constexpr double kSmallestOutfall = 1e-9;

// 1 / mean of 1/n: the harmonic mean of two friction values.
double HarmonicMean(double a, double b) { return 1.0 / ((1.0 / a + 1.0 / b) / 2.0); }

double Friction(double coefficient, double Qm, double Am) {
  return coefficient * Qm * std::fabs(Qm) * std::pow(Am, -10.0 / 3.0);
}

// Manning discharge of area A at the outfall: A^(5/3) r / (n w^(2/3)).
double OutfallDischarge(const DiffusiveSegment& d, double A) {
  const int l = d.n - 1;
  return std::pow(A, 5.0 / 3.0) * d.free_root / (d.manning[l] * std::pow(d.width[l], 2.0 / 3.0));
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

// Depth of the outfall that carries Q: (|Q| w^(2/3) n / |r|)^0.6 / w.
double OutfallDepth(const DiffusiveSegment& d, double Q) {
  const int l = d.n - 1;
  const double w = d.width[l];
  return std::pow(std::fabs(Q) * std::pow(w, 2.0 / 3.0) * d.manning[l] / std::fabs(d.free_root), 0.6) / w;
}

}  // namespace

// Rows: 0 upstream Q0 = Qin; 2i+1 continuity of interval i,
// (dS_i + dS_i+1) / (2 dt) + (Q_i+1 - Q_i) / x_i = inflow / x_i; 2i+2
// momentum S0 - d(A/w)/dx - n^2 w^(4/3) Qm|Qm| Am^(-10/3) = 0; 2n-1 the
// downstream depth.  Cell i + 1's inflow enters interval i, and cell 0's
// too; a FREE outfall replaces the last momentum row.
void calcF(const std::vector<double>& old, const std::vector<double>& cur, std::vector<double>* Fp,
           const DiffusiveSegment& d) {
  std::vector<double>& F = *Fp;
  const int n = d.n;
  auto A = [&](int i) { return cur[2 * i]; };
  auto Q = [&](int i) { return cur[2 * i + 1]; };
  F[0] = Q(0) - d.qin;
  for (int i = 0; i + 1 < n; i++) {
    const double x = d.spacing[i];
    const double dS = Storage(d.storage[i], A(i)) + Storage(d.storage[i + 1], A(i + 1)) -
                      Storage(d.storage[i], old[2 * i]) - Storage(d.storage[i + 1], old[2 * i + 2]);
    double inflow = d.inflow[i + 1];
    if (i == 0) inflow += d.inflow[0];
    F[2 * i + 1] = dS / (2.0 * d.dt) + (Q(i + 1) - Q(i)) / x - inflow / x;
    const double S0 = d.slope_root[i] * std::fabs(d.slope_root[i]);
    const double nh = HarmonicMean(d.manning[i], d.manning[i + 1]);
    const double G = nh * nh * std::pow(d.width[i], 4.0 / 3.0);
    F[2 * i + 2] = S0 - (A(i + 1) / d.width[i + 1] - A(i) / d.width[i]) / x -
                   Friction(G, 0.5 * (Q(i) + Q(i + 1)), 0.5 * (A(i) + A(i + 1)));
  }
  const int l = n - 1;
  double b = d.depth;
  if (d.type == DS_FREE) {
    const double x = d.spacing[l - 1];
    const double nh = HarmonicMean(d.manning[l - 1], d.manning[l]);
    const double G = nh * nh * std::pow(d.width[l - 1], 4.0 / 3.0);
    const double Qm = 0.5 * (Q(l - 1) + OutfallDischarge(d, A(l)));
    F[2 * l] = d.free_slope - (A(l) / d.width[l] - A(l - 1) / d.width[l - 1]) / x -
               Friction(G, Qm, 0.5 * (A(l - 1) + A(l)));
    b = OutfallDepth(d, Q(l));
  }
  if (d.type == DS_RATING) b = InterpolateTimeSeries(d.rating, Q(l)) - d.bed;
  F[2 * l + 1] = A(l) - b * d.width[l];
}

// The derivatives of calcF's rows by the unknowns.
void calcJ(const std::vector<double>& cur, std::vector<BandRow>* Jp, const DiffusiveSegment& d) {
  std::vector<BandRow>& J = *Jp;
  const int n = d.n;
  auto A = [&](int i) { return cur[2 * i]; };
  auto Q = [&](int i) { return cur[2 * i + 1]; };
  for (BandRow& row : J) row.fill(0.0);
  J[0][3] = 1.0;
  const double half_dt = 0.5 / d.dt;
  for (int i = 0; i + 1 < n; i++) {
    const double x = d.spacing[i];
    BandRow& c = J[2 * i + 1];
    c[1] = half_dt * StorageSlope(d.storage[i], A(i));
    c[2] = -1.0 / x;
    c[3] = half_dt * StorageSlope(d.storage[i + 1], A(i + 1));
    c[4] = 1.0 / x;
    const double nh = HarmonicMean(d.manning[i], d.manning[i + 1]);
    const double G = nh * nh * std::pow(d.width[i], 4.0 / 3.0);
    const double Qm = 0.5 * (Q(i) + Q(i + 1));
    const double Am = 0.5 * (A(i) + A(i + 1));
    const double dfA = (5.0 / 3.0) * G * Qm * std::fabs(Qm) * std::pow(Am, -13.0 / 3.0);
    const double dfQ = -G * std::fabs(Qm) * std::pow(Am, -10.0 / 3.0);
    BandRow& m = J[2 * i + 2];
    m[0] = 1.0 / (x * d.width[i]) + dfA;
    m[1] = dfQ;
    m[2] = -1.0 / (x * d.width[i + 1]) + dfA;
    m[3] = dfQ;
  }
  const int l = n - 1;
  if (d.type == DS_FREE) {
    const double x = d.spacing[l - 1];
    const double w = d.width[l];
    const double nh = HarmonicMean(d.manning[l - 1], d.manning[l]);
    const double G = nh * nh * std::pow(d.width[l - 1], 4.0 / 3.0);
    const double Qm = 0.5 * (Q(l - 1) + OutfallDischarge(d, A(l)));
    const double Am = 0.5 * (A(l - 1) + A(l));
    const double dfA = (5.0 / 3.0) * G * Qm * std::fabs(Qm) * std::pow(Am, -13.0 / 3.0);
    const double dfQ = -G * std::fabs(Qm) * std::pow(Am, -10.0 / 3.0);
    const double dQo = (5.0 / 3.0) * std::pow(A(l), 2.0 / 3.0) * d.free_root / (d.manning[l] * std::pow(w, 2.0 / 3.0));
    BandRow& m = J[2 * l];
    m.fill(0.0);
    m[0] = 1.0 / (x * d.width[l - 1]) + dfA;
    m[1] = dfQ;
    m[2] = -1.0 / (x * w) + dfA + dfQ * dQo;
    // A - b(Q) w with b the Manning depth of Q; its slope is kept finite at
    // Q = 0.
    const double c = std::pow(w, 2.0 / 3.0) * d.manning[l] / std::fabs(d.free_root);
    const double q = std::fmax(std::fabs(Q(l)), kSmallestOutfall);
    J[2 * l + 1][2] = -0.6 * std::pow(c, 0.6) * std::pow(q, -0.4) * (Q(l) < 0.0 ? -1.0 : 1.0);
  }
  if (d.type == DS_RATING) J[2 * l + 1][2] = -d.width[l] * RatingSlope(d.rating, Q(l));
  J[2 * l + 1][1] = 1.0;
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
// of the cell it joins, the main channel its own boundary.
void SetDownstream(const ChannelStepData& data, const ChannelSegmentType& seg, const SegmentInputs& in,
                   bool tributary, DiffusiveSegment* d) {
  const int l = seg.cell_count - 1;
  const int xsz = data.pars->xsz;
  const double* DEM = data.arrays->DEM;
  if (tributary) {
    const ChannelSegmentType& into = (*data.segments)[static_cast<size_t>(seg.target_segment)];
    const double level = DEM[GridCell(into, seg.target_point, xsz)] + into.channel_depth[seg.target_point];
    d->type = DS_LEVEL;
    d->depth = level - seg.junction_bed;
    return;
  }
  d->free_slope = in.free_slope;
  d->free_root = in.free_root;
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
      d->type = DS_FREE;
      break;
  }
}

// Newton passes on one segment from the start-of-step state; returns
// whether the last permitted pass was taken.
bool SolveSegment(const std::vector<double>& old, std::vector<double>* cur, const DiffusiveSegment& d,
                  double tolerance) {
  const int N = 2 * d.n;
  std::vector<double> F(static_cast<size_t>(N));
  std::vector<BandRow> J(static_cast<size_t>(N));
  std::vector<BandMultipliers> al(static_cast<size_t>(N));
  std::vector<int> indx(static_cast<size_t>(N));
  for (int pass = 1;; pass++) {
    calcF(old, *cur, &F, d);
    calcJ(*cur, &J, d);
    bandec(&J, &al, &indx);
    banbks(J, al, indx, &F);
    double sum = 0.0;
    for (int r = 0; r < N; r++) sum += F[r] * F[r];
    for (int r = 0; r < N; r++) (*cur)[r] -= F[r];
    for (int i = 0; i < d.n; i++) (*cur)[2 * i] = std::max(kMinArea, (*cur)[2 * i]);
    const double e = std::sqrt(sum / N);
    if (pass > kIterationLimit) return true;
    if (e <= tolerance) return false;
  }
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
    for (int i = 0; i < n; i++) {
      storage[i] = StorageOf(data.states, data.pars, data.arrays, seg, i);
      inflow[i] = in.lateral[i] + PointInflow(seg, in, i);
      old[2 * i] = seg.channel_depth[i] * seg.Width[i];
      old[2 * i + 1] = seg.Flow[i];
      result->inflow += in.point[i];
    }
    result->inflow += in.upstream;
    DiffusiveSegment d{n,           seg.Width,     seg.Mannings, seg.slope_root, seg.spacing, storage.data(),
                       data.dt,     in.upstream,   inflow.data(), DS_FREE,       0.0,         nullptr,
                       0.0,         0.0,           0.0};
    SetDownstream(data, seg, in, tributary, &d);
    // A dry cell starts the iteration at the smallest area.
    std::vector<double> cur = old;
    for (int i = 0; i < n; i++) cur[2 * i] = std::max(kMinArea, cur[2 * i]);
    if (SolveSegment(old, &cur, d, data.solver->channel_tolerance)) result->unconverged.push_back(s);
    const double last = cur[2 * n - 1];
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
