// Dam breaks on a frictionless strip in Roe mode, held against the analytic
// solutions of Stoker (wet bed downstream) and Ritter (dry bed downstream).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "e2e/roe_scenario.h"

namespace {

constexpr double kLength = 100.0;  // strip length, dam in the middle
constexpr int kWidth = 3;          // cells across the strip

struct DamBreak {
  const char* name;
  double hl, hr, time;  // the waves stay inside the strip until time
  // Largest relative L1 error at 0.5 m cells: the errors of the first Roe
  // front treatment (0.8 % and 1.6 %), which no later one may exceed.
  double max_error;
};

const DamBreak kStoker{"Stoker", 1.0, 0.5, 8.0, 0.0085};
const DamBreak kRitter{"Ritter", 1.0, 0.0, 6.0, 0.0162};

struct Profile {
  std::vector<double> depth;  // along the strip, centre row
  double time;
};

// Runs the dam break along x (deep water west) or, transposed, along y
// (deep water north) and returns the depths along the strip.
Profile RunStrip(const DamBreak& d, double dx, bool along_y) {
  const int n = static_cast<int>(std::lround(kLength / dx));
  roetest::Scenario s(along_y ? kWidth : n, along_y ? n : kWidth, dx);
  for (int k = 0; k < n; k++) {
    const double x = (k + 0.5) * dx;
    for (int w = 0; w < kWidth; w++)
      (along_y ? s.Depth(w, k) : s.Depth(k, w)) = x < kLength / 2 ? d.hl : d.hr;
  }
  const testutil::RunResult r = s.Run(d.time, {"OMP_NUM_THREADS=2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  int nc = 0, nr = 0;
  const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
  EXPECT_EQ(nc, s.ncols);
  EXPECT_EQ(nr, s.nrows);
  Profile p{std::vector<double>(n, 0.0), s.FinalTime()};
  if (h.size() != static_cast<size_t>(n * kWidth)) return p;
  for (int k = 0; k < n; k++) p.depth[k] = along_y ? h[1 + k * kWidth] : h[k + 1 * n];
  return p;
}

// Relative L1 error of the depths against the analytic profile.
double L1Error(const DamBreak& d, const Profile& p, double dx) {
  double err = 0.0, norm = 0.0;
  for (size_t k = 0; k < p.depth.size(); k++) {
    const double exact = roetest::DamBreakDepth(d.hl, d.hr, (k + 0.5) * dx - kLength / 2, p.time);
    err += std::fabs(p.depth[k] - exact);
    norm += exact;
  }
  return err / norm;
}

}  // namespace

TEST(RoeDamBreak, MatchesAnalyticAlongXAndY) {
  for (const DamBreak& d : {kStoker, kRitter}) {
    SCOPED_TRACE(d.name);
    const double dx = 0.5;
    const Profile x = RunStrip(d, dx, false);
    const Profile y = RunStrip(d, dx, true);
    EXPECT_NEAR(x.time, d.time, 0.1);
    EXPECT_LT(L1Error(d, x, dx), d.max_error);
    // The transposed run takes the same steps and gives the same depths.
    EXPECT_EQ(x.time, y.time);
    for (size_t k = 0; k < x.depth.size(); k++) EXPECT_NEAR(x.depth[k], y.depth[k], 1e-12) << k;
  }
}

TEST(RoeDamBreak, ErrorFallsWithCellSize) {
  for (const DamBreak& d : {kStoker, kRitter}) {
    SCOPED_TRACE(d.name);
    const double coarse = L1Error(d, RunStrip(d, 2.0, false), 2.0);
    const double fine = L1Error(d, RunStrip(d, 0.5, false), 0.5);
    EXPECT_LT(fine, 0.75 * coarse) << coarse << " " << fine;
  }
}
