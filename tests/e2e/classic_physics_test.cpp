// Physics of the classic floodplain solver through the program: a lake at
// rest, the local inertia front against its analytic solution, and the
// adaptive scheme's normal depth on an inclined plane.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/classic_scenario.h"

using classice2e::BinaryRaster;
using classice2e::ReadBinaryRaster;
using classice2e::ReadMass;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

testutil::RunResult RunIn(const TempDir& dir, const std::string& par) {
  WriteFile(dir.File("run.par"), par);
  return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
}

// Terrain levels in eighths of a metre, so that bed plus depth is exactly the
// lake level: any face discharge would come from the scheme, not rounding.
TEST(ClassicPhysics, LakeAtRestStaysAtRestInEveryFormulation) {
  const int xsz = 7, ysz = 5;
  std::vector<double> dem(xsz * ysz), depth(xsz * ysz);
  for (int c = 0; c < xsz * ysz; c++) {
    dem[c] = ((c * 5) % 11) / 8.0;  // 0 .. 1.25 m
    depth[c] = 1.5 - dem[c];
  }
  dem[2 + 2 * xsz] = 2.0;  // an island above the lake
  depth[2 + 2 * xsz] = 0.0;
  // The Roe scheme balances its bed-slope source against the pressure flux
  // only to round-off, so it is held to a tolerance instead of exactly.
  const struct {
    const char* name;
    const char* keyword;
    double tolerance;
  } modes[] = {{"adaptive", "", 0.0},
               {"non-adaptive", "adaptoff\n", 0.0},
               {"acceleration", "acceleration\n", 0.0},
               {"Roe", "Roe\n", 1e-12}};
  for (const auto& mode : modes) {
    TempDir dir;
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(xsz, ysz, 0, 0, 10, dem));
    WriteFile(dir.File("start.asc"), testutil::AsciiRaster(xsz, ysz, 0, 0, 10, depth));
    const testutil::RunResult r =
        RunIn(dir, std::string("DEMfile dem.asc\nstartfile start.asc\nsim_time 300\nsaveint 100\n"
                               "massint 50\nbinary_out\nqoutput\n") +
                       mode.keyword);
    ASSERT_EQ(r.status, 0) << mode.name << r.out << r.err;
    for (const char* snap : {"res-0001", "res-0003"}) {
      BinaryRaster h, qx, qy;
      ASSERT_TRUE(ReadBinaryRaster(dir.File(std::string(snap) + ".wdb"), &h)) << mode.name;
      ASSERT_TRUE(ReadBinaryRaster(dir.File(std::string(snap) + ".Qxb"), &qx)) << mode.name;
      ASSERT_TRUE(ReadBinaryRaster(dir.File(std::string(snap) + ".Qyb"), &qy)) << mode.name;
      ASSERT_EQ(h.values.size(), depth.size());
      for (size_t c = 0; c < depth.size(); c++)
        EXPECT_NEAR(h.values[c], depth[c], mode.tolerance) << mode.name << " " << snap;
      for (double q : qx.values) EXPECT_NEAR(q, 0.0, mode.tolerance) << mode.name;
      for (double q : qy.values) EXPECT_NEAR(q, 0.0, mode.tolerance) << mode.name;
    }
  }
}

// Local inertia front over a horizontal plane with Manning friction: with
// the constant front speed u, h(x, t) = [(7/3) n^2 u^2 (u t - x)]^(3/7)
// behind the front x = u t.  The west edge takes the unit discharge
// q(t) = u h(0, t) as a QVAR series.  The solution neglects the local
// acceleration, so u and n are chosen for a Froude number near 0.1.
struct FrontRun {
  double t_end;
  std::vector<double> depth;  // one row of cells
};

constexpr double kU = 0.5, kN = 0.05;

double FrontDepth(double x, double t) {
  const double s = kU * t - x;
  return s > 0 ? std::pow(7.0 / 3.0 * kN * kN * kU * kU * s, 3.0 / 7.0) : 0.0;
}

FrontRun RunFront(double dx, double length, double t_end) {
  const int xsz = static_cast<int>(length / dx + 0.5), ysz = 3;
  TempDir dir;
  WriteFile(dir.File("dem.asc"),
            testutil::AsciiRaster(xsz, ysz, 0, 0, dx, std::vector<double>(xsz * ysz, 0.0)));
  WriteFile(dir.File("run.bci"), "W -1 1e6 QVAR inflow\n");
  std::vector<std::pair<double, double>> samples;
  for (double t = 0; t <= t_end + 600; t += 5) samples.push_back({kU * FrontDepth(0, t), t});
  WriteFile(dir.File("run.bdy"), "front inflow\ninflow\n" + classice2e::SeriesBlock(samples));
  std::ostringstream par;
  par << "DEMfile dem.asc\nbcifile run.bci\nbdyfile run.bdy\nacceleration\nfpfric " << kN
      << "\nsim_time " << t_end << "\nsaveint " << t_end << "\nmassint " << t_end
      << "\ninitial_tstep 2\nbinary_out\n";
  const testutil::RunResult r = RunIn(dir, par.str());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  FrontRun run;
  const auto mass = ReadMass(dir.File("res.mass"));
  run.t_end = mass.empty() ? 0 : mass.back().t;
  BinaryRaster h;
  EXPECT_TRUE(ReadBinaryRaster(dir.File("res-0001.wdb"), &h));
  run.depth.assign(h.values.begin() + xsz, h.values.begin() + 2 * xsz);  // middle row
  return run;
}

// Largest depth error over the first 80% of the wetted length relative to
// h(0, t), and the front: the centre of the last cell, from the west, that
// holds at least 1 cm.
struct FrontError {
  double profile, front_x;
};

FrontError Compare(const FrontRun& run, double dx) {
  FrontError e{0, -1};
  const double h0 = FrontDepth(0, run.t_end), xf = kU * run.t_end;
  for (size_t i = 0; i < run.depth.size(); i++) {
    const double x = (i + 0.5) * dx;
    if (x < 0.8 * xf)
      e.profile = std::max(e.profile, std::fabs(run.depth[i] - FrontDepth(x, run.t_end)) / h0);
    if (e.front_x < 0 && run.depth[i] < 0.01) e.front_x = (i - 0.5) * dx;
  }
  return e;
}

TEST(ClassicPhysics, AccelerationFollowsTheAnalyticMovingFront) {
  const double t_end = 3600;
  const FrontRun coarse = RunFront(20, 2200, t_end), fine = RunFront(10, 2200, t_end);
  ASSERT_GT(coarse.t_end, t_end - 1);
  ASSERT_GT(fine.t_end, t_end - 1);
  const FrontError ec = Compare(coarse, 20), ef = Compare(fine, 10);
  EXPECT_LT(ec.profile, 0.03);
  EXPECT_LT(ef.profile, 0.03);
  EXPECT_LE(std::fabs(ec.front_x - kU * coarse.t_end), 2 * 20.0) << ec.front_x;
  EXPECT_LE(std::fabs(ef.front_x - kU * fine.t_end), 2 * 10.0) << ef.front_x;
  EXPECT_LT(ef.profile, ec.profile);
}

// Uniform flow down a plane of slope S0 fed with q per unit width settles at
// Manning's normal depth h_n = (q n / sqrt(S0))^(3/5).
TEST(ClassicPhysics, AdaptiveReachesNormalDepthOnAnInclinedPlane) {
  const int xsz = 60, ysz = 3;
  const double dx = 20, s0 = 0.01, q = 1.0, n = 0.03;
  std::vector<double> dem(xsz * ysz);
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) dem[i + j * xsz] = 20.0 - s0 * dx * (i + 0.5);
  TempDir dir;
  WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(xsz, ysz, 0, 0, dx, dem));
  std::ostringstream bci;
  bci << "W -1 1e6 QFIX " << q << "\nE -1 1e6 FREE " << s0 << "\n";
  WriteFile(dir.File("run.bci"), bci.str());
  std::ostringstream par;
  par << "DEMfile dem.asc\nbcifile run.bci\nfpfric " << n
      << "\nsim_time 7200\nsaveint 7200\nmassint 600\nbinary_out\n";
  const testutil::RunResult r = RunIn(dir, par.str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  BinaryRaster h;
  ASSERT_TRUE(ReadBinaryRaster(dir.File("res-0001.wdb"), &h));
  const double hn = std::pow(q * n / std::sqrt(s0), 0.6);
  for (int j = 0; j < ysz; j++)
    for (int i = 10; i < xsz - 10; i++) EXPECT_NEAR(h.values[i + j * xsz], hn, 0.01 * hn) << i << " " << j;
  // Steady: what enters leaves.
  const auto mass = ReadMass(dir.File("res.mass"));
  ASSERT_FALSE(mass.empty());
  EXPECT_NEAR(mass.back().qin, q * dx * ysz, 1e-9);
  EXPECT_NEAR(mass.back().qout, mass.back().qin, 0.01 * mass.back().qin);
}

}  // namespace
