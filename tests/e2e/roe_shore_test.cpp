// Roe mode where wet meets dry, through the binary: a lake whose level
// crosses its banks stays at rest, inflow beside closed edges and bed steps
// is all kept, frictionless rain films on steep ground stay within the speed
// their fall allows, and a lake sloshing in a parabolic trough runs up and
// down its banks as the analytic solution does.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/roe_scenario.h"

using testutil::MassLine;
using testutil::ReadMass;
using testutil::TempDir;

namespace {

constexpr double kG = roetest::kG;

// Terrain, optional start depths and further files of one run in dir.
struct Scene {
  int nx, ny;
  double dx;
  std::vector<double> dem, depth;
  std::string par;  // parameter lines after DEMfile, startfile and dirroot

  Scene(int ncols, int nrows, double cellsize)
      : nx(ncols), ny(nrows), dx(cellsize), dem(ncols * nrows, 0.0), depth(ncols * nrows, 0.0) {}
  double& Dem(int i, int j) { return dem[i + j * nx]; }

  testutil::RunResult Go(const TempDir& dir, int threads) const {
    testutil::WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, dx, dem));
    testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, dx, depth));
    testutil::WriteFile(dir.File("run.par"),
                        "DEMfile dem.asc\nstartfile start.asc\nresroot res\ndirroot out\n"
                        "binary_out\n" + par);
    return roetest::RunPar(dir, threads);
  }
};

// A bowl of 16 x 12 cells of 100 m holding a lake at level 10 m whose shore
// crosses the slopes, with a 10 m step in its bed (higher than the water on
// its upper side, up to 6 m) and shore cells holding 0.2, 0.65 and 0.99 mm,
// less than the depth threshold, one of them on a pillar 10 m above the
// water around it.  An inlet of the lake reaches the west edge.
Scene LakeAtRest() {
  Scene r(16, 12, 100.0);
  const double level = 10.0;
  for (int j = 0; j < r.ny; j++)
    for (int i = 0; i < r.nx; i++) {
      const double rx = (i - 7.5) / 7.5, ry = (j - 5.5) / 5.5;
      r.Dem(i, j) = level - 6.0 + 8.0 * (rx * rx + ry * ry);
      if (i >= 8 && j >= 3 && j <= 8) r.Dem(i, j) -= 10.0;
    }
  for (int i = 0; i < 3; i++) r.Dem(i, 5) = level - 1.0;  // the inlet
  r.Dem(1, 6) = level - 0.0002;
  r.Dem(14, 6) = level - 0.00065;
  r.Dem(7, 0) = level - 0.00099;
  r.Dem(8, 11) = level - 0.0002;
  for (size_t c = 0; c < r.dem.size(); c++) r.depth[c] = std::max(0.0, level - r.dem[c]);
  r.par = "fpfric 0\nsim_time 3600\nsaveint 3600\nmassint 600\ninitial_tstep 10\nvoutput\n";
  return r;
}

TEST(RoeShore, LakeAtRestStaysAtRest) {
  // For an hour, frictionless: closed, closed with a rain series of 0, and
  // with the inlet's edge held at the lake level.  The last case also runs
  // on every thread and must give the same bytes.
  const int all = std::max(2, omp_get_num_procs());
  struct Case {
    const char* name;
    const char* extra;
    bool all_threads;
  } cases[] = {
      {"closed box", "", false},
      {"closed box with no rain", "rainfall rain.txt\n", false},
      {"inlet held at the lake level", "bcifile lake.bci\n", true},
  };
  for (const char* mode : {"Roe\n", "Roe_slow\n"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + c.name);
      Scene lake = LakeAtRest();
      lake.par += std::string(mode) + c.extra;
      std::string files[2];
      for (int k = 0; k < (c.all_threads ? 2 : 1); k++) {
        TempDir dir;
        testutil::WriteFile(dir.File("rain.txt"), "rain\n2 seconds\n0 0\n0 100000\n");
        testutil::WriteFile(dir.File("lake.bci"), "W 601 699 HFIX 10\n");
        const testutil::RunResult r = lake.Go(dir, k == 0 ? 1 : all);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<double> h = roetest::OutRaster(dir, "res-0001.wdb");
        ASSERT_EQ(h.size(), lake.depth.size());
        for (size_t cell = 0; cell < h.size(); cell++)
          EXPECT_NEAR(h[cell], lake.depth[cell], 1e-6) << cell;
        EXPECT_LT(roetest::MaxAbs(roetest::OutRaster(dir, "res.maxVxb")), 1e-6);
        EXPECT_LT(roetest::MaxAbs(roetest::OutRaster(dir, "res.maxVyb")), 1e-6);
        const std::vector<MassLine> mass = ReadMass(dir.File("out/res.mass"));
        ASSERT_FALSE(mass.empty());
        EXPECT_GE(mass.back().t, 3600.0);
        files[k] = testutil::ReadFile(dir.File("out/res-0001.wdb")) +
                   testutil::ReadFile(dir.File("out/res.maxVxb")) +
                   testutil::ReadFile(dir.File("out/res.mass"));
      }
      if (c.all_threads) {
        EXPECT_TRUE(files[0] == files[1]) << "1 and " << all << " threads differ";
      }
    }
  }
}

// Runs r with Roe and returns its mass lines; the run must end.
std::vector<MassLine> MassOf(const Scene& r, const TempDir& dir) {
  const testutil::RunResult run = r.Go(dir, 2);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return ReadMass(dir.File("out/res.mass"));
}

// The volume at the end equals what entered (inflow m3/s times the time),
// and every mass interval closes to its printed rounding.
void ExpectInflowKept(const std::vector<MassLine>& mass, double inflow, double sim_time) {
  ASSERT_FALSE(mass.empty());
  for (const MassLine& m : mass) EXPECT_LE(std::fabs(m.verror), 1e-4) << m.t;
  const MassLine& last = mass.back();
  EXPECT_GE(last.t, sim_time);
  EXPECT_NEAR(last.volume, inflow * last.t, 1e-6 * inflow * last.t);
  EXPECT_EQ(last.qout, 0.0);
}

TEST(RoeShore, PointInflowBesideAClosedEdgeIsKept) {
  // 1 m3/s enters the cell beside the closed north edge of a plane falling
  // 5 % to the east, for any friction down to none.
  for (const char* n : {"0", "0.001", "0.01", "0.05"}) {
    SCOPED_TRACE(n);
    Scene r(30, 20, 10.0);
    for (int j = 0; j < r.ny; j++)
      for (int i = 0; i < r.nx; i++) r.Dem(i, j) = 0.05 * r.dx * (r.nx - 1 - i);
    r.par = std::string("Roe\nbcifile p.bci\nsim_time 1000\ninitial_tstep 2\nmassint 50\n"
                        "saveint 1000\nfpfric ") + n + "\n";
    TempDir dir;
    testutil::WriteFile(dir.File("p.bci"), "P 55 195 QFIX 0.1\n");
    ExpectInflowKept(MassOf(r, dir), 1.0, 1000.0);
  }
}

TEST(RoeShore, EdgeInflowBesideA98mStepIsKept) {
  // 2 m3/s enter through four west edge cells; the edge column lies 98 m
  // below the rest (a trench along the edge) or 98 m above it (a cliff
  // the water falls down).
  for (const double step : {98.0, -98.0}) {
    SCOPED_TRACE(step);
    Scene r(20, 10, 10.0);
    for (int j = 0; j < r.ny; j++)
      for (int i = 0; i < r.nx; i++) r.Dem(i, j) = (i == 0 ? 2.0 : 2.0 + step) + 0.01 * j;
    r.par = "Roe\nbcifile e.bci\nsim_time 1000\ninitial_tstep 2\nmassint 50\nsaveint 1000\n"
            "fpfric 0.03\n";
    TempDir dir;
    testutil::WriteFile(dir.File("e.bci"), "W 30 70 QFIX 0.05\n");
    ExpectInflowKept(MassOf(r, dir), 2.0, 1000.0);
  }
}

TEST(RoeShore, FrictionlessRainOnASteepSlope) {
  // 100 mm/h of rain for 300 s on 100 x 100 cells of 10 m falling 30 % to
  // the east, no friction, closed edges.  Water starting at rest cannot
  // move faster than its fall allows, sqrt(2 g drop), with the drop from the
  // top cell to the bottom one; so the step stays above cfl dx / (2 that),
  // the run ends, and it keeps all the rain.
  const int n = 100;
  const double dx = 10.0, drop = 0.3 * dx * (n - 1);
  Scene r(n, n, dx);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) r.Dem(i, j) = 0.3 * dx * (n - 1 - i);
  r.par = "Roe\nfpfric 0\nrainfall rain.txt\nsim_time 400\ninitial_tstep 10\nmassint 20\n"
          "saveint 400\nvoutput\nhazard\n";
  TempDir dir;
  testutil::WriteFile(dir.File("rain.txt"), "rain\n3 seconds\n100 0\n100 300\n0 301\n");
  const std::vector<MassLine> mass = MassOf(r, dir);
  ASSERT_FALSE(mass.empty());
  const double fall_speed = std::sqrt(2.0 * kG * drop);
  EXPECT_GE(mass.back().t, 400.0);
  EXPECT_GT(mass.back().min_step, 0.7 * dx / (2.0 * fall_speed));
  EXPECT_LT(roetest::MaxAbs(roetest::OutRaster(dir, "res.maxVcb")), 1.1 * fall_speed);
  EXPECT_LT(roetest::MaxAbs(roetest::OutRaster(dir, "res.maxVxb")), 1.1 * fall_speed);
  // the water did run down: the bottom column is the deepest
  const std::vector<double> h = roetest::OutRaster(dir, "res-0001.wdb");
  ASSERT_EQ(h.size(), static_cast<size_t>(n * n));
  EXPECT_GT(h[n - 1 + 50 * n], 10.0 * h[50 * n]);
  // about 100 mm/h for 300 s over the plane (the series ramps to 0 over the
  // next second and the last step of the rain ends past 300 s)
  const double rain = 100.0 / 3.6e6 * 300.0 * n * n * dx * dx;
  EXPECT_NEAR(mass.back().net_rain, rain, 0.005 * rain);
  for (const MassLine& m : mass) {
    EXPECT_NEAR(m.volume, m.net_rain, 1e-6 * m.net_rain + 1e-4) << m.t;
    EXPECT_LE(std::fabs(m.verror), 1e-4) << m.t;
  }
}

// Frictionless water in a trough z = h0 (x^2 / a^2 - 1) sloshes with a plane
// surface eta = -(U w / g) cos(w t) x - U^2 cos^2(w t) / (2 g) and a uniform
// velocity U sin(w t), w = sqrt(2 g h0) / a (Thacker).  The shores lie at
// x = -(U / w) cos(w t) -/+ a; where the depth is hs they lie at the roots of
// eta - z = hs.
struct Trough {
  double a = 1000.0, h0 = 5.0, U = 2.0;
  double w() const { return std::sqrt(2.0 * kG * h0) / a; }
  double Bed(double x) const { return h0 * (x * x / (a * a) - 1.0); }
  double Surface(double x, double t) const {
    const double c = std::cos(w() * t);
    return -(U * w() / kG) * c * x - U * U * c * c / (2.0 * kG);
  }
  // The two positions where the depth is hs, west first.
  void Shores(double t, double hs, double* west, double* east) const {
    const double c = std::cos(w() * t);
    const double qa = -h0 / (a * a), qb = -(U * w() / kG) * c;
    const double qc = -U * U * c * c / (2.0 * kG) + h0 - hs;
    const double d = std::sqrt(qb * qb - 4.0 * qa * qc);
    *west = (-qb + d) / (2.0 * qa);
    *east = (-qb - d) / (2.0 * qa);
  }
};

TEST(RoeShore, ThackerRunUpFollowsTheAnalyticShoreline) {
  // Over one period the shores, taken where the depth is 1 cm (above the
  // films under the depth threshold that a falling shore leaves behind),
  // stay within 5 % of the analytic shores' distance from the trough's
  // axis; they travel 2 U / w = 404 m there and back.
  const Trough tr;
  const double dx = 10.0, hs = 0.01;
  const double period = 2.0 * std::acos(-1.0) / tr.w(), reach = tr.U / tr.w();
  const int n = static_cast<int>(std::ceil(2.0 * (tr.a + 2.0 * reach + 4.0 * dx) / dx));
  auto x_of = [&](int i) { return (i + 0.5) * dx - 0.5 * n * dx; };
  Scene r(n, 3, dx);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < n; i++) {
      r.Dem(i, j) = tr.Bed(x_of(i));
      r.depth[i + j * n] = std::max(0.0, tr.Surface(x_of(i), 0.0) - r.Dem(i, j));
    }
  const int snapshots = 8;
  std::ostringstream par;
  par.precision(17);
  par << "Roe\nfpfric 0\nsim_time " << period << "\nsaveint " << period / snapshots
      << "\nmassint " << period / snapshots << "\ninitial_tstep 10\n";
  r.par = par.str();
  TempDir dir;
  const std::vector<MassLine> mass = MassOf(r, dir);
  for (int k = 1; k <= snapshots; k++) {
    // the snapshot and the mass line of the first step past k T / 8
    const double due = k * period / snapshots;
    const auto line = std::find_if(mass.begin(), mass.end(),
                                   [&](const MassLine& m) { return m.t >= due; });
    ASSERT_TRUE(line != mass.end()) << k;
    char name[32];
    snprintf(name, sizeof name, "res-%04d.wdb", k);
    const std::vector<double> h = roetest::OutRaster(dir, name);
    ASSERT_EQ(h.size(), static_cast<size_t>(3 * n));
    const double* row = h.data() + n;  // the middle row
    int first = -1, last = -1;
    for (int i = 0; i < n; i++)
      if (row[i] > hs) {
        if (first < 0) first = i;
        last = i;
      }
    ASSERT_GT(first, 0);
    ASSERT_LT(last, n - 1);
    auto crossing = [&](int i, int j) {
      return x_of(i) + (hs - row[i]) / (row[j] - row[i]) * (x_of(j) - x_of(i));
    };
    double west, east;
    tr.Shores(line->t, hs, &west, &east);
    SCOPED_TRACE(line->t);
    EXPECT_NEAR(crossing(first - 1, first), west, 0.05 * std::fabs(west));
    EXPECT_NEAR(crossing(last, last + 1), east, 0.05 * std::fabs(east));
  }
  // nothing was lost on the banks
  EXPECT_NEAR(mass.back().volume, mass.front().volume, 1e-4);
}

TEST(RoeShore, RainOnRealTerrainIsAllKept) {
  // A 40 x 40 piece of a real terrain model (public USGS elevation data,
  // 83 m cells, 236-1076 m), 50 mm/h of rain for 1500 s, Manning's n 0.05
  // and 0, closed edges: the volume of every mass line is the rain fallen so
  // far.  It holds pits whose two cells' beds differ by 10 m, far more than
  // their depths.
  TempDir dir;
  const std::string dem = std::string(TIDEWELL_TESTS_DIR) + "/e2e/terrain/real_40x40.asc";
  testutil::WriteFile(dir.File("dem.asc"), testutil::ReadFile(dem));
  testutil::WriteFile(dir.File("rain.txt"), "rain\n2 seconds\n50 0\n50 3600\n");
  testutil::WriteFile(dir.File("run.par"),
                      "DEMfile dem.asc\ndirroot out\nsim_time 1500\ninitial_tstep 10\n"
                      "massint 10\nsaveint 1500\nfpfric 0.05\nrainfall rain.txt\nRoe\n");
  for (const char* n : {"0.05", "0"}) {
    SCOPED_TRACE(n);
    const testutil::RunResult r = testutil::RunTidewell(
        {"-fpfric", n, "run.par"}, dir.path, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("out/res.mass"));
    ASSERT_GE(mass.size(), 150u);
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      EXPECT_NEAR(m.volume, m.net_rain, 1e-6 * m.net_rain + 1e-4);
      EXPECT_LE(std::fabs(m.verror), 1e-4);
    }
    EXPECT_GE(mass.back().t, 1500.0);
  }
}

}  // namespace
