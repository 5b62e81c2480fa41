// Roe mode on open edges through the binary: a small dry valley fed by an
// inflow hydrograph, a fixed level, rain and point sources.  Thin films on
// steep ground drain faster than they hold, so these runs show whether every
// volume that moves is booked: the volume error of each mass interval stays
// at round-off, and the booked inflow and rain are the ones given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::MassLine;
using testutil::ReadMass;

namespace {

constexpr int kNx = 30, kNy = 12;
constexpr double kDx = 10.0;
constexpr double kRainRate = 1e-5;  // 36 mm/h, in m/s, until t = 900 s
constexpr double kRainArea = kNx * kNy * kDx * kDx;

// Unit inflow of the hydrograph (m2/s): 0 -> 0.2 over 600 s, back to 0 at 1200 s.
double Hydrograph(double t) {
  if (t <= 600.0) return 0.2 * t / 600.0;
  return t < 1200.0 ? 0.2 * (1200.0 - t) / 600.0 : 0.0;
}

struct OpenCase {
  const char* name;
  const char* bci;
  bool rain;
  double start_depth;  // everywhere; 0 starts dry
  const char* fpfric;
  const char* extra;  // further parameter lines
};

// A valley falling 0.05 m per cell to the east with sides rising 0.3 m per
// cell from its axis (between rows 5 and 6).  Runs for 1800 s with a mass
// line every 60 s and returns the mass file.
std::string RunValley(const testutil::TempDir& dir, const OpenCase& c, const char* threads) {
  std::vector<double> z, h;
  for (int j = 0; j < kNy; j++)
    for (int i = 0; i < kNx; i++) {
      z.push_back(0.05 * (kNx - 1 - i) + 0.3 * std::fabs(j - 5.5));
      h.push_back(c.start_depth);
    }
  testutil::WriteFile(dir.File("valley.asc"), testutil::AsciiRaster(kNx, kNy, 0.0, 0.0, kDx, z));
  testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(kNx, kNy, 0.0, 0.0, kDx, h));
  testutil::WriteFile(dir.File("edges.bci"), c.bci);
  testutil::WriteFile(dir.File("edges.bdy"), "inflow\nup\n3 seconds\n0 0\n0.2 600\n0 1200\n");
  testutil::WriteFile(dir.File("rain.txt"), "rain\n3 seconds\n36 0\n36 900\n0 901\n");
  testutil::WriteFile(dir.File("evap.txt"), "evaporation\n2 seconds\n8640 0\n8640 100000\n");
  std::string par =
      "DEMfile valley.asc\nstartfile start.asc\nresroot res\ndirroot out\nRoe\n"
      "bcifile edges.bci\nbdyfile edges.bdy\nsim_time 1800\ninitial_tstep 2\nmassint 60\n"
      "saveint 1800\n";
  par += std::string("fpfric ") + c.fpfric + "\n";
  if (c.rain) par += "rainfall rain.txt\n";
  par += c.extra;
  testutil::WriteFile(dir.File("run.par"), par);
  const testutil::RunResult r = testutil::RunTidewell(
      {"run.par"}, dir.path, {std::string("OMP_NUM_THREADS=") + threads, "OMP_WAIT_POLICY=passive"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return testutil::ReadFile(dir.File("out/res.mass"));
}

}  // namespace

TEST(RoeOpenMass, EveryIntervalBooksWhatMoved) {
  const OpenCase cases[] = {
      // 0.2 m2/s at most over the 4 cells (40 m) of the valley axis
      {"QVAR inflow, FREE outflow and rain", "W 40 80 QVAR up\nE -10 200 FREE\n", true, 0.0,
       "0.03", ""},
      {"HFIX level above the valley floor", "E -10 200 HFIX 1.2\n", false, 0.05, "0.03", ""},
      {"HFIX level, frictionless", "E -10 200 HFIX 1.2\n", false, 0.05, "0", ""},
      {"rain on dry ground, FREE outflow", "E -10 200 FREE\n", true, 0.0, "0.03", ""},
      {"point inflow and a point sink on dry ground",
       "P 55 65 QVAR up\nP 255 35 QFIX -0.05\nE -10 200 FREE\n", true, 0.0, "0.03", ""},
      // 0.1 mm/s of evaporation and 0.01 mm/s of infiltration on the draining films
      {"rain with evaporation and infiltration", "E -10 200 FREE\n", true, 0.0, "0.03",
       "evaporation evap.txt\ninfiltration 0.00001\n"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string text = RunValley(dir, c, "4");
    const std::vector<MassLine> mass = ReadMass(dir.File("out/res.mass"));
    ASSERT_EQ(mass.size(), 31u) << text;
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      // printed with 4 decimals: round-off of volumes up to a few 1000 m3
      EXPECT_LE(std::fabs(m.verror), 1e-4);
      if (c.rain && !*c.extra && m.t <= 900.0) {
        EXPECT_NEAR(m.net_rain, kRainRate * kRainArea * m.t, 1e-3);
      }
      // the line's step began at t - tstep, where the edge inflow was taken
      if (c.bci[0] == 'W') {
        EXPECT_NEAR(m.qin, 40.0 * Hydrograph(m.t - m.step), 2e-3);
      }
    }
    const MassLine& last = mass.back();
    if (c.rain && !*c.extra) {
      EXPECT_NEAR(last.net_rain, kRainRate * kRainArea * 900.0, 0.01 * last.net_rain);
    }
    if (c.start_depth > 0.0) {
      // the level fills the lower valley from the east
      EXPECT_GT(last.volume, 2.0 * c.start_depth * kRainArea);
    }
    // Same file with one thread.
    testutil::TempDir one;
    EXPECT_EQ(RunValley(one, c, "1"), text);
  }
}
