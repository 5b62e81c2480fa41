// Routing in the sub-grid path through the built program: rain on a steep
// dry slope moves down the flow-direction map at the routing rate with a
// closed mass balance; and a small catchment with weirs, a bridge, routing
// with its mass check and hazard grids writes the same bytes on any number
// of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/structures_scenario.h"

namespace {

using testutil::FolderBytes;

using structurese2e::Result;
using structurese2e::Scenario;
using subgride2e::Grid;
using testutil::TempDir;

// A plane falling 2 m per 10 m cell towards the east (slope 0.2, above the
// routing threshold 0.1), three rows, 72 mm/h of rain, a free east edge.
// Every cell but the last column routes east at 1 / t, t = 10 m / 0.1 m/s.
Scenario RainOnASteepPlane(int threads) {
  Scenario s;
  s.nc = 10;
  s.nr = 3;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 10; i++) s.dem.push_back(100.0 - 2.0 * i);
  s.bci = "E 0 30 FREE 0.2\n";
  s.rain = "rain over the plane\n" + subgride2e::SeriesBlock({{72.0, 0.0}, {72.0, 1.0}}, "hours");
  s.keywords = "routing\nsim_time 3600\nsaveint 3600\nmassint 300\ninitial_tstep 2\nqoutput\n";
  s.threads = threads;
  return s;
}

TEST(SubGridRouting, RainOnASteepDrySlopeMovesDownTheMapAtTheRoutingRate) {
  TempDir dir;
  const testutil::RunResult r = RainOnASteepPlane(2).Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double rain = 72.0 / 1000.0 / 3600.0;  // m/s
  const double k = 0.1 / 10.0;                 // routing rate, 1/s
  const double area = 100.0;
  const Grid depth = Result(dir, "res-0001.wdb"), q = Result(dir, "res-0001.Qxb");
  ASSERT_EQ(depth.values.size(), 30u);
  ASSERT_EQ(q.values.size(), 33u);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 9; i++) {
      // Steady: cell i passes on the rain of the i + 1 cells above it,
      // area h k = (i + 1) area rain.
      const double h = (i + 1) * rain / k;
      EXPECT_NEAR(depth.at(i, j), h, 1e-6 * h) << i << "," << j;
      // Its east face carries the routed discharge of its water.
      EXPECT_NEAR(q.at(i + 1, j), area * depth.at(i, j) * k, 1e-6 * area * h * k) << i << "," << j;
    }
  // Nothing runs across the slope.
  const Grid qy = Result(dir, "res-0001.Qyb");
  for (double v : qy.values) EXPECT_EQ(v, 0.0);

  // Rain in, the free edge out: the balance closes to round-off.
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("out/res.mass"));
  ASSERT_EQ(mass.size(), 13u);  // after the first step, then every 300 s
  const double rain_volume = 30 * area * rain * 3600.0;
  for (const testutil::MassLine& m : mass) EXPECT_LE(std::fabs(m.verror), 1e-9 * rain_volume) << m.t;
  EXPECT_GT(mass.back().qout, 0.0);
}

// A valley 16 cells long and 13 rows wide: a 5 m channel along row 6 with a
// bridge (soffit 1 m above the banks) and a weir across it, side slopes of
// 0.3 that route the rain to the channel, a floodplain weir across one of
// them, an inflow at the west end of the channel and a free east edge.  The
// routing speed of 20 m/s routes a cell's water in one step, so the mass
// check cuts many routed discharges.
Scenario StructuredValley(int threads) {
  Scenario s;
  s.nc = 16;
  s.nr = 13;
  auto bank = [](int i, int j) { return 50.0 - 0.02 * i + 3.0 * std::abs(j - 6); };
  for (int j = 0; j < 13; j++)
    for (int i = 0; i < 16; i++) {
      s.dem.push_back(bank(i, j));
      s.width.push_back(j == 6 ? 5.0 : 0.0);
      s.bed.push_back(j == 6 ? bank(i, j) - 1.5 : -9999.0);
    }
  auto point = [&](int i, int j) {
    return std::to_string((i + 0.5) * s.dx) + " " + std::to_string((s.nr - j - 0.5) * s.dx);
  };
  s.weirs = "3\n" + point(7, 6) + " WB 0.8 " + std::to_string(bank(7, 6) + 1.0) + " 1.5 5\n" + point(11, 6) +
            " W 1.7 " + std::to_string(bank(11, 6) - 1.0) + " 0.8 5\n" + point(3, 4) + " S 1.5 " +
            std::to_string(bank(3, 4) + 0.01) + " 0.8\n";
  s.bci = "W 60 70 QFIX 0.8\nE 0 130 FREE 0.002\n";
  s.rain = "storm\n" + subgride2e::SeriesBlock({{0.0, 0.0}, {150.0, 0.1}, {20.0, 0.4}}, "hours");
  s.keywords =
      "routing_mass_check\nroutingspeed 20\nhazard\nSGCvoutput\nqoutput\nSGCn 0.035\nsim_time 1800\nsaveint 600\nmassint 60\n"
      "initial_tstep 2\n";
  s.threads = threads;
  return s;
}

TEST(SubGridRouting, StructuresRoutingAndHazardWriteTheSameBytesOnAnyThreadCount) {
  TempDir one;
  const testutil::RunResult r1 = StructuredValley(1).Run(one);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  const std::map<std::string, std::string> expected = FolderBytes(one.File("out"));
  ASSERT_GT(expected.count("res.maxHazb"), 0u);
  ASSERT_GT(expected.count("res-0003.Qxb"), 0u);
  // The storm reaches the channel by routing, and the bridge and the weir carry it.
  const Grid q = Result(one, "res-0002.Qxb");
  EXPECT_GT(q.at(8, 6), 0.0);
  EXPECT_GT(q.at(12, 6), 0.0);
  for (int threads : {2, 5, 0}) {
    TempDir dir;
    Scenario s = StructuredValley(threads);
    testutil::RunResult r;
    if (threads == 0) {
      s.Write(dir);
      r = testutil::RunTidewell({"run.par"}, dir.path, {"OMP_WAIT_POLICY=passive"});
    } else {
      s.full_teams = true;
      r = s.Run(dir);
    }
    ASSERT_EQ(r.status, 0) << threads << r.out;
    const std::map<std::string, std::string> got = FolderBytes(dir.File("out"));
    ASSERT_EQ(got.size(), expected.size()) << threads;
    for (const auto& file : expected) {
      const auto it = got.find(file.first);
      ASSERT_NE(it, got.end()) << threads << " " << file.first;
      EXPECT_TRUE(it->second == file.second) << threads << " threads: " << file.first << " differs";
    }
  }
}

}  // namespace
