#include "classic/channel_kinematic.h"

#include <cmath>

namespace {

// Newton passes before the bracketed fallback takes over, and the most
// bisections it makes.
constexpr int kNewtonCap = 50;
constexpr int kBisectionCap = 200;

}  // namespace

// f(x) = a x^(5/3) + c S(x) - K is increasing, f(0) = -K < 0, and
// f(x) >= 0 at x = min((K/a)^(3/5), K/c), so the root lies in that bracket.
double SolveKinematicArea(double a, double c, const CellStorage& store, double K, double x0, double tol) {
  if (!(K > 0.0)) return 0.0;
  double lo = 0.0;
  double hi = std::fmin(std::pow(K / a, 0.6), K / c);
  auto f = [&](double x) { return a * std::pow(x, 5.0 / 3.0) + c * Storage(store, x) - K; };
  double x = std::fmin(std::fmax(x0, 0.0), hi);
  for (int pass = 0; pass < kNewtonCap; pass++) {
    const double fx = f(x);
    if (fx == 0.0) return x;
    if (fx < 0.0)
      lo = x;
    else
      hi = x;
    const double slope = (5.0 / 3.0) * a * std::pow(x, 2.0 / 3.0) + c * StorageSlope(store, x);
    double next = x - fx / slope;
    // The step after the first residual within tolerance is still taken,
    // unless it leaves the bracket (a step too small to move x included).
    if (std::fabs(fx / K) <= tol) return (next >= lo && next <= hi) ? next : x;
    // A step that leaves the bracket (or would make the area negative)
    // halves the bracket instead.
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    x = next;
  }
  for (int pass = 0; pass < kBisectionCap; pass++) {
    const double fx = f(x);
    if (std::fabs(fx / K) <= tol) return x;
    if (fx < 0.0)
      lo = x;
    else
      hi = x;
    x = 0.5 * (lo + hi);
  }
  return x;
}

double PassedOn(double c, const CellStorage& store, double K, double* x) {
  const double Q = K - c * Storage(store, *x);
  if (Q >= 0.0) return Q;
  *x = StorageArea(store, std::fmax(K, 0.0) / c);
  return 0.0;
}

// Continuity of cell i over the step: a_i x^(5/3) + (L_i / dt) S_i(x) =
// Q_(i-1) + (L_i / dt) S_i(A_old) + lateral_i + point_i, with Q_(-1) the
// upstream inflow; then Q_i, a_i x^(5/3) to the solve's tolerance and
// exactly what the balance leaves, flows on to cell i + 1.
void KinematicRiver(const ChannelStepData& data, RiverRange river, RiverResult* result) {
  const double dt = data.dt;
  const double tol = data.solver->channel_tolerance;
  const int xsz = data.pars->xsz;
  Arrays* Arrptr = data.arrays;
  std::vector<ChannelSegmentType>& segs = *data.segments;
  // Tributaries first, so that each junction takes in this step's
  // outflow of the tributaries that join there.
  for (int s = river.end - 1; s >= river.first; s--) {
    ChannelSegmentType& seg = segs[static_cast<size_t>(s)];
    const SegmentInputs& in = (*data.inputs)[static_cast<size_t>(s)];
    const bool tributary = s != river.first;
    const int n = seg.cell_count;
    double inflow = in.upstream;
    for (int i = 0; i < n; i++) {
      const double w = seg.Width[i];
      const double a = Conveyance(seg.slope_root[i], seg.Mannings[i], w);
      const CellStorage store = StorageOf(data.states, data.pars, Arrptr, seg, i);
      const double c = seg.storage_length[i] / dt;
      seg.area[i] = seg.channel_depth[i] * w;
      double K = inflow + c * Storage(store, seg.area[i]) + in.lateral[i] + PointInflow(seg, in, i);
      // A withdrawal (a negative boundary inflow, the upstream one at cell
      // 0) takes at most the water there: what the cell held and received.
      const double point = i == 0 ? in.upstream : in.point[i];
      double taken = point;
      if (point < 0.0 && K < 0.0) {
        taken = std::fmin(point - K, 0.0);
        K += taken - point;
      }
      result->inflow += taken;
      result->shortfall += point - taken;
      double x = SolveKinematicArea(a, c, store, K, seg.area[i], tol);
      // The cell passes on what its balance leaves, its Manning discharge
      // to the solve's tolerance.
      inflow = PassedOn(c, store, K, &x);
      seg.new_area[i] = x;
    }
    for (int i = 0; i < n; i++) {
      const double w = seg.Width[i];
      const double h = seg.new_area[i] / w;
      seg.channel_depth[i] = h;
      double shown = h;
      if (IsJunctionCell(seg, tributary, i)) {
        seg.junction_depth = h;
        // The junction cell's flow is that of the segment it lies in.
        const ChannelSegmentType& into = segs[static_cast<size_t>(seg.target_segment)];
        shown = into.channel_depth[seg.target_point];
      }
      if (seg.owner[i] == 1) Arrptr->H[GridCell(seg, i, xsz)] = h;
      seg.Flow[i] = Conveyance(seg.slope_root[i], seg.Mannings[i], w) * std::pow(w * shown, 5.0 / 3.0);
    }
    // What leaves the last cell: the river's outflow, or the inflow of the
    // tributary's junction.
    if (tributary) {
      segs[static_cast<size_t>(seg.target_segment)].Q_Val[seg.target_point] = inflow;
    } else {
      result->outflow = inflow;
      result->last_depth = seg.channel_depth[n - 1];
    }
  }
}
