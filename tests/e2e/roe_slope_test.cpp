// Roe films on even and slightly rough planes, through the binary: rain on a
// plane settles to the kinematic-wave depth whatever the step, and films fed
// by rain or by a point beside closed edges never outrun their fall.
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

// A dry plane of nx x ny cells of dx falling towards the east, run in Roe
// mode with binary results under out/.
struct Plane {
  int nx, ny;
  double dx;
  std::vector<double> dem;
  std::string par;  // further parameter lines
  std::string bci;  // boundary file, when not empty

  Plane(int ncols, int nrows, double cellsize, double slope, double roughness)
      : nx(ncols), ny(nrows), dx(cellsize), dem(ncols * nrows) {
    // the roughness: a regular pattern of bed steps in fifths of its height
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++)
        dem[i + j * nx] = slope * dx * (nx - 1 - i) + 0.25 * roughness * ((2 * i + 3 * j) % 5);
  }

  void Write(const TempDir& dir) const {
    testutil::WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, dx, dem));
    std::string head = "DEMfile dem.asc\nresroot res\ndirroot out\nbinary_out\nRoe\n";
    if (!bci.empty()) {
      testutil::WriteFile(dir.File("run.bci"), bci);
      head += "bcifile run.bci\n";
    }
    testutil::WriteFile(dir.File("run.par"), head + par);
  }
  testutil::RunResult Go(const TempDir& dir, int threads) const {
    Write(dir);
    return roetest::RunPar(dir, threads);
  }
};

std::string Number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

TEST(RoeSlope, RainOnAPlaneSettlesToTheKinematicWaveDepth) {
  // 50 mm/h of rain on 10 cells of an even plane draining through a FREE
  // east edge: once the film is steady, friction balances gravity, and the
  // depth at distance x from the top is h = (r x n / sqrt(S))^(3/5) at each
  // cell's lower face, whatever the cell size and the step: within 5 % when
  // the step is the stability limit of the film's deepest cell (the run
  // starts far above it), within 1 % with the step held at a quarter of it.
  const double rain = 50.0 / 3.6e6;
  for (const double slope : {0.02, 0.1})
    for (const double dx : {50.0, 100.0})
      for (const double n : {0.03, 0.05}) {
        const int nx = 10;
        const double length = nx * dx;
        const double h_end = std::pow(rain * length * n / std::sqrt(slope), 0.6);
        const double stable =
            0.7 * dx / (rain * length / h_end + 2.0 * std::sqrt(kG * h_end));
        // the film's time of concentration, then three more for it to settle
        const double settle =
            4.0 * std::pow(length * n / (std::sqrt(slope) * std::pow(rain, 2.0 / 3.0)), 0.6);
        double steps[2] = {0.0, 0.0};
        for (const bool quarter : {false, true}) {
          SCOPED_TRACE("S " + Number(slope) + " dx " + Number(dx) + " n " + Number(n) +
                       (quarter ? " quarter step" : " stability step"));
          Plane p(nx, 3, dx, slope, 0.0);
          p.bci = "E -1e6 1e6 FREE " + Number(slope) + "\n";
          p.par = "fpfric " + Number(n) + "\nrainfall rain.txt\nsim_time " + Number(settle) +
                  "\nsaveint " + Number(settle) + "\nmassint " + Number(settle / 10) +
                  "\ninitial_tstep " + Number(quarter ? 0.25 * stable : 2.0 * stable) + "\n";
          TempDir dir;
          testutil::WriteFile(dir.File("rain.txt"), "rain\n2 seconds\n50 0\n50 1e9\n");
          const testutil::RunResult r = p.Go(dir, 1);
          ASSERT_EQ(r.status, 0) << r.out << r.err;
          const std::vector<MassLine> mass = ReadMass(dir.File("out/res.mass"));
          ASSERT_FALSE(mass.empty());
          steps[quarter] = mass.back().step;
          const std::vector<double> h = roetest::OutRaster(dir, "res-0001.wdb");
          ASSERT_EQ(h.size(), static_cast<size_t>(3 * nx));
          for (int i = 0; i < nx; i++) {
            const double kinematic = std::pow(rain * (i + 1) * dx * n / std::sqrt(slope), 0.6);
            EXPECT_NEAR(h[i + nx] / kinematic, 1.0, quarter ? 0.01 : 0.05) << i;
          }
        }
        // the two runs did take different steps
        EXPECT_GT(steps[0], 2.0 * steps[1]);
      }
}

// What a film run may reach: entering at bed z_in at rest, water falls at
// most to the lowest bed, so it moves at most at sqrt(2 g drop); the column
// of depth h_in that it enters as spreads at most at 2 sqrt(g h_in) (a dam
// break on a dry bed), which adds 2 h_in to the drop.
struct FallBound {
  double drop;
  double Speed() const { return std::sqrt(2.0 * kG * drop); }
};

FallBound BoundOf(const Plane& p, int entry, const std::vector<double>& max_depth) {
  const double low = *std::min_element(p.dem.begin(), p.dem.end());
  return {p.dem[entry] - low + 2.0 * max_depth[entry]};
}

// The largest speed of the run at faces (voutput) and cells (hazard).
double LargestSpeed(const TempDir& dir) {
  double v = 0.0;
  for (const char* name : {"res.maxVxb", "res.maxVyb", "res.maxVcb"})
    v = std::max(v, roetest::MaxAbs(roetest::OutRaster(dir, name)));
  return v;
}

// The run ended, kept all its water, stayed below the fall speed and kept
// its step above cfl dx / (2 that speed).
void ExpectFilmWithinItsFall(const TempDir& dir, const Plane& p, int entry, double water_in_rate,
                             bool rain, double sim_time) {
  const std::vector<MassLine> mass = ReadMass(dir.File("out/res.mass"));
  ASSERT_FALSE(mass.empty());
  const MassLine& last = mass.back();
  EXPECT_GE(last.t, sim_time);
  // within 1e-6 of it, beyond half a unit of the printed time and volume
  const double in = rain ? last.net_rain : water_in_rate * last.t;
  EXPECT_NEAR(last.volume, in, 1e-6 * in + 5e-4 * water_in_rate + 5e-5);
  const std::vector<double> max_depth = roetest::OutRaster(dir, "res.maxb");
  ASSERT_EQ(max_depth.size(), p.dem.size());
  const FallBound bound = BoundOf(p, entry, max_depth);
  EXPECT_LT(LargestSpeed(dir), 1.1 * bound.Speed())
      << "drop " << bound.drop << " fall speed " << bound.Speed();
  EXPECT_GT(last.min_step, 0.7 * p.dx / (2.0 * bound.Speed()));
}

TEST(RoeSlope, FilmsNeverOutrunTheirFall) {
  // 24 x 10 cells of 5 m, closed edges, falling 1 %, 4 % or 15 % to the east,
  // even or with bed steps of up to 4 cm, Manning's n from none to 0.03, fed
  // for 300 s by 1 m3/s at a point beside the closed north edge or by
  // 100 mm/h of rain.
  const double sim_time = 300.0;
  for (const double slope : {0.01, 0.04, 0.15})
    for (const double roughness : {0.0, 0.04})
      for (const char* n : {"0", "0.0005", "0.002", "0.03"})
        for (const bool rain : {false, true}) {
          SCOPED_TRACE("S " + Number(slope) + " steps " + Number(roughness) + " n " + n +
                       (rain ? " rain" : " point"));
          Plane p(24, 10, 5.0, slope, roughness);
          p.par = std::string("fpfric ") + n + "\nsim_time 300\nsaveint 300\nmassint 30\n" +
                  "voutput\nhazard\n" + (rain ? "rainfall rain.txt\n" : "");
          if (!rain) p.bci = "P 12.5 47.5 QFIX 0.2\n";  // column 2, row 0
          TempDir dir;
          testutil::WriteFile(dir.File("rain.txt"), "rain\n2 seconds\n100 0\n100 1e9\n");
          const testutil::RunResult r = p.Go(dir, 1);
          ASSERT_EQ(r.status, 0) << r.out << r.err;
          // rain enters everywhere: the highest cell bounds the fall
          const int entry = rain ? static_cast<int>(std::max_element(p.dem.begin(), p.dem.end()) -
                                                    p.dem.begin())
                                 : 2;
          ExpectFilmWithinItsFall(dir, p, entry, 1.0, rain, sim_time);
        }
}

TEST(RoeSlope, NearlyFrictionlessRoughSlopeBesideAClosedEdge) {
  // 60 x 30 cells of 5 m falling 4 % to the east with bed steps of up to
  // 20 cm, closed edges, n 0.0005, 1 m3/s entering beside the closed north
  // edge for 1500 s: the thin film along that edge once ran away from it
  // and collapsed the step.  The run ends within its fall and keeps all the
  // water, with the same bytes on one thread and on all.
  Plane p(60, 30, 5.0, 0.0, 0.0);
  for (int j = 0; j < p.ny; j++)
    for (int i = 0; i < p.nx; i++)
      p.dem[i + j * p.nx] = 12.0 - 0.2 * i + 0.05 * ((2 * i + 3 * j) % 5);
  p.bci = "P 27.5 142.5 QFIX 0.2\n";  // column 5, row 1
  p.par = "fpfric 0.0005\nsim_time 1500\nsaveint 1500\nmassint 100\nvoutput\nhazard\n";
  // The program runs so small a grid on one thread whatever it is given;
  // the third run makes every loop take a team of three.
  const int all = std::max(2, omp_get_num_procs());
  std::string bytes[3];
  for (int k = 0; k < 3; k++) {
    TempDir dir;
    if (k < 2) {
      const testutil::RunResult r = p.Go(dir, k == 0 ? 1 : all);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    } else {
      p.Write(dir);
      const testutil::RunResult r = testutil::RunDriverOnFullTeams({"run.par"}, dir.path, 3);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    ExpectFilmWithinItsFall(dir, p, 5 + 1 * p.nx, 1.0, false, 1500.0);
    for (const char* name : {"res-0001.wdb", "res.mass", "res.maxVxb", "res.maxVyb"})
      bytes[k] += testutil::ReadFile(dir.File(std::string("out/") + name));
  }
  EXPECT_TRUE(bytes[0] == bytes[1]) << "1 and " << all << " threads differ";
  EXPECT_TRUE(bytes[0] == bytes[2]) << "1 thread and a full team of 3 differ";
}

}  // namespace
