// Mass balance through the binary: water that enters through a QFIX edge or
// falls as rain stays in a closed basin, and water that leaves a sloping
// plane through a FREE edge is exactly the booked outflow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::MassLine;
using testutil::ReadMass;
using testutil::TempDir;

namespace {

// A 12 x 10 bowl of 10 m cells, lowest in the middle, every edge cell higher
// than its neighbours inwards.
std::string BowlDem() {
  const int nx = 12, ny = 10;
  std::vector<double> z;
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) z.push_back(0.02 * ((i - 5.5) * (i - 5.5) + (j - 4.5) * (j - 4.5)));
  return testutil::AsciiRaster(nx, ny, 0.0, 0.0, 10.0, z);
}

testutil::RunResult RunScenario(const TempDir& dir, const std::string& par,
                                const std::vector<std::string>& extra = {}) {
  testutil::WriteFile(dir.File("run.par"), par);
  std::vector<std::string> args = extra;
  args.push_back("run.par");
  // two threads keep the parallel paths in play without crowding a busy machine
  return testutil::RunTidewell(args, dir.path, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
}

// The bowl with 1 m3/s of QFIX inflow on its west edge and 36 mm/h (1e-5 m/s)
// of rain; returns the parameter lines they need.
std::string WriteFedBowl(const TempDir& dir) {
  testutil::WriteFile(dir.File("bowl.asc"), BowlDem());
  testutil::WriteFile(dir.File("bowl.bci"), "W 40 60 QFIX 0.05\n");
  testutil::WriteFile(dir.File("rain.txt"), "rain in mm/h\n2 seconds\n36 0\n36 1000000\n");
  return "DEMfile bowl.asc\nresroot res\nbcifile bowl.bci\nrainfall rain.txt\nsim_time 1200\n"
         "initial_tstep 2\nmassint 60\nsaveint 1200\nfpfric 0.05\n";
}

struct BasinCase {
  const char* name;
  const char* extra_keywords;
};

// West edge QFIX of 0.05 m2/s over 20 m (1 m3/s) and 36 mm/h of rain over
// 120 cells of 100 m2 (0.12 m3/s): the basin holds 1.12 m3/s times t.
TEST(BcMass, ClosedBasinHoldsWhatEntered) {
  const BasinCase cases[] = {
      {"adaptive", ""},
      {"flow limiter", "adaptoff\n"},
      {"acceleration", "acceleration\n"},
      {"acceleration with rain routing", "acceleration\nrouting\nroutesfthresh 0.01\n"},
  };
  for (const BasinCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const testutil::RunResult r = RunScenario(dir, WriteFedBowl(dir) + c.extra_keywords);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 19u) << r.out;
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      // volume = inflow + rain since the start; printed times and volumes
      // carry 3 and 4 decimals
      EXPECT_NEAR(m.volume, 1.12 * m.t, 2e-3);
      EXPECT_NEAR(m.net_rain, 0.12 * m.t, 2e-3);
      EXPECT_LE(std::fabs(m.verror), 1e-4);
      EXPECT_NEAR(m.qin, 1.0, 1e-3);
      EXPECT_EQ(m.qout, 0.0);
    }
  }
}

// Infiltration and evaporation leave through the sinks, never the edges: the
// basin holds the QFIX inflow plus the net rain column.
TEST(BcMass, ClosedBasinBooksInfiltrationAndEvaporation) {
  TempDir dir;
  testutil::WriteFile(dir.File("evap.txt"), "evaporation in mm/day\n2 seconds\n864 0\n864 1000000\n");
  const std::string par =
      WriteFedBowl(dir) + "evaporation evap.txt\ninfiltration 0.000002\n";
  const testutil::RunResult r = RunScenario(dir, par);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
  ASSERT_GE(mass.size(), 19u) << r.out;
  for (const MassLine& m : mass) {
    SCOPED_TRACE(m.t);
    EXPECT_NEAR(m.volume, 1.0 * m.t + m.net_rain, 2e-3);
    EXPECT_LE(std::fabs(m.verror), 1e-4);
  }
  // the sinks take something, but at most their rates over the whole basin
  const MassLine& last = mass.back();
  const double rain = 0.12 * last.t;
  EXPECT_LT(last.net_rain, rain - 1.0);
  EXPECT_GT(last.net_rain, rain - (2e-6 + 1e-5) * 12000.0 * last.t);
}

// A plane of 30 x 6 cells falling 1:100 towards the east starts with 0.2 m of
// water everywhere; a FREE east edge drains it.  Every interval, the volume
// lost equals the booked outflow (Verror), and the integral of the outflow
// rate matches the water that has gone.
TEST(BcMass, FreeOutflowDrainsASlopingPlane) {
  const char* modes[] = {"", "acceleration\n"};
  for (const char* mode : modes) {
    SCOPED_TRACE(*mode ? "acceleration" : "adaptive");
    TempDir dir;
    const int nx = 30, ny = 6;
    std::vector<double> z, h;
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        z.push_back(0.1 * (nx - 1 - i));
        h.push_back(0.2);
      }
    testutil::WriteFile(dir.File("plane.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, 10.0, z));
    testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, 10.0, h));
    testutil::WriteFile(dir.File("plane.bci"), "E -10 100 FREE 0.01\n");
    const std::string par = std::string("DEMfile plane.asc\nstartfile start.asc\nresroot res\n") +
                            "bcifile plane.bci\nsim_time 900\ninitial_tstep 1\nmassint 5\n" +
                            "saveint 900\nfpfric 0.03\n" + mode;
    const testutil::RunResult r = RunScenario(dir, par);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 170u) << r.out;
    if (!*mode) {
      // first step: six edge cells of 0.2 m leave by Manning's law on the given slope
      const double manning = 10.0 * std::pow(0.2, 5.0 / 3.0) * std::sqrt(0.01) / 0.03;
      EXPECT_NEAR(mass.front().qout, 6.0 * manning, 1e-3);
    }
    const double initial = 0.2 * 100.0 * nx * ny;  // 3600 m3
    double outflow_integral = 0.0, t_prev = 0.0, q_prev = mass.front().qout;
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      EXPECT_LE(std::fabs(m.verror), 1e-4);
      EXPECT_EQ(m.qin, 0.0);
      EXPECT_GE(m.qout, 0.0);
      outflow_integral += 0.5 * (m.qout + q_prev) * (m.t - t_prev);
      t_prev = m.t;
      q_prev = m.qout;
    }
    const double lost = initial - mass.back().volume;
    EXPECT_GT(lost, 0.5 * initial);  // the plane has really drained
    EXPECT_NEAR(outflow_integral, lost, 0.03 * lost);
  }
}

// A basin of uneven ground (0 to 4 cm) with 5 cm of water, its whole west
// edge held at level 0.5 m: it fills until every cell stands at the level,
// holding 0.48 m mean depth over 4000 m2, and nothing is lost on the way.
TEST(BcMass, HfixEdgeFillsABasinToItsLevel) {
  const int nx = 10, ny = 4;
  std::vector<double> z, h;
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) {
      z.push_back(0.01 * ((7 * i + 3 * j) % 5));
      h.push_back(0.05);
    }
  const double level_volume = 0.48 * 100.0 * nx * ny;
  struct Mode {
    const char* name;
    const char* keywords;
    double sim_time;
  };
  for (const Mode& mode : {Mode{"adaptive", "", 600.0}, Mode{"acceleration", "acceleration\n", 3600.0}}) {
    SCOPED_TRACE(mode.name);
    TempDir dir;
    testutil::WriteFile(dir.File("basin.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, 10.0, z));
    testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(nx, ny, 0.0, 0.0, 10.0, h));
    testutil::WriteFile(dir.File("w.bci"), "W -10 100 HFIX 0.5\n");
    const std::string par = std::string("DEMfile basin.asc\nstartfile start.asc\nresroot res\n") +
                            "bcifile w.bci\ninitial_tstep 5\nmassint 60\nfpfric 0.03\n" +
                            "sim_time " + std::to_string(mode.sim_time) + "\nsaveint " +
                            std::to_string(mode.sim_time) + "\n" + mode.keywords;
    const testutil::RunResult r = RunScenario(dir, par);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 10u) << r.out;
    for (const MassLine& m : mass) EXPECT_LE(std::fabs(m.verror), 1e-4) << m.t;
    if (mode.sim_time == 600.0) {
      // the diffusive scheme comes to rest at the level
      EXPECT_NEAR(mass.back().volume, level_volume, 0.01);
      int cols = 0, rows = 0;
      std::vector<double> depth;
      ASSERT_TRUE(testutil::ReadAsciiRaster(dir.File("res-0001.wd"), &cols, &rows, &depth));
      ASSERT_EQ(depth.size(), z.size());
      for (size_t c = 0; c < z.size(); c++) EXPECT_NEAR(z[c] + depth[c], 0.5, 1e-3) << c;
    } else {
      // local inertia sloshes about the level: the mean volume of the last
      // half hour is the level's
      double sum = 0.0;
      int n = 0;
      for (const MassLine& m : mass) {
        if (m.t <= 1800.0) continue;
        sum += m.volume;
        n++;
      }
      EXPECT_NEAR(sum / n, level_volume, 0.01 * level_volume);
    }
  }
}

}  // namespace
