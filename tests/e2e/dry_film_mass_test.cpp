// Mass balance at wet/dry fronts through the binary: a dam break sloshing in
// a closed bowl with the acceleration scheme leaves thin films below the
// depth threshold that momentum still drains; emptying them creates no water.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/classic_scenario.h"

using testutil::TempDir;

namespace {

// A 20 x 6 channel-shaped bowl of 10 m cells, lowest in the middle column,
// with 0.3 m of water in its four western columns (720 m3).
constexpr int kNx = 20, kNy = 6;
constexpr double kStartVolume = 0.3 * 100.0 * 4 * kNy;

void WriteBowl(const TempDir& dir) {
  std::vector<double> z, h;
  for (int j = 0; j < kNy; j++)
    for (int i = 0; i < kNx; i++) {
      z.push_back(0.002 * (i - 9.5) * (i - 9.5) + 0.001 * j);
      h.push_back(i < 4 ? 0.3 : 0.0);
    }
  testutil::WriteFile(dir.File("bowl.asc"), testutil::AsciiRaster(kNx, kNy, 0.0, 0.0, 10.0, z));
  testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(kNx, kNy, 0.0, 0.0, 10.0, h));
  // 3.6 mm/h: 1e-6 m/s over 12000 m2
  testutil::WriteFile(dir.File("rain.txt"), "rain in mm/h\n2 seconds\n3.6 0\n3.6 1000000\n");
}

struct FilmCase {
  const char* name;
  const char* keywords;
  double rain_rate;  // m3/s over the bowl
};

// The bowl is closed: it holds the start volume plus the rain, and Verror
// (inflow minus outflow minus volume gained in the interval) stays at the
// printed resolution (4 decimals) on every line.
TEST(DryFilmMass, DrainedFilmsCreateNoWater) {
  const FilmCase cases[] = {
      {"acceleration", "acceleration\n", 0.0},
      {"acceleration with rain", "acceleration\nrainfall rain.txt\n", 0.012},
  };
  for (const FilmCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBowl(dir);
    const std::string par = std::string("DEMfile bowl.asc\nstartfile start.asc\nresroot res\n") +
                            "sim_time 900\ninitial_tstep 1\nmassint 30\nsaveint 900\nfpfric 0.01\n" +
                            c.keywords;
    testutil::WriteFile(dir.File("run.par"), par);
    const testutil::RunResult r =
        testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<classice2e::MassLine> mass = classice2e::ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 29u) << r.out;
    for (const classice2e::MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      EXPECT_LE(std::fabs(m.verror), 1e-4);
      EXPECT_NEAR(m.net_rain, c.rain_rate * m.t, 2e-3);
      EXPECT_NEAR(m.volume, kStartVolume + m.net_rain, 2e-3);
    }
  }
}

}  // namespace
