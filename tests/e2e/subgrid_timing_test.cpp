// Timing and hazard grids and the hot start of the sub-grid path, through
// the built program: two cells worked by hand over two steps, still water
// beside a channel with and without mint_hk, a front moving up a beach
// under a rising level, and a straight channel that starts at
// its uniform flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/structures_scenario.h"

namespace {

using structurese2e::kGravity;
using structurese2e::Result;
using structurese2e::Scenario;
using subgride2e::Grid;
using testutil::TempDir;

constexpr double kNever = -9999.0;

// Local inertia across the face of two cells dx apart and dy wide:
//   Q = (q0 - g dt A S) / (1 + dt g n^2 |q0| / (hflow^(4/3) A)),  A = hflow dy.
double InertialQ(double q0, double ya, double yb, double hflow, double n, double dt, double dx, double dy) {
  const double A = hflow * dy, S = (yb - ya) / dx;
  return (q0 - kGravity * dt * A * S) / (1.0 + dt * kGravity * n * n * std::fabs(q0) / (std::pow(hflow, 4.0 / 3.0) * A));
}

// Two 10 m cells on flat ground at 10 m, the west one holding 1 m of
// water, the east one dry; two steps of 0.1 s.  Worked by hand: each step
// the face carries the inertial discharge of the depths at its start, the
// face speed Q / (dy hflow) goes to both cells, the hazard (speed + 1.5) d
// takes the depths at the start of the step, and the timing grids the
// depths at its end (the east cell is wet only after the second step).
TEST(SubGridTiming, TwoCellsWorkedByHand) {
  TempDir dir;
  Scenario s;
  s.nc = 2;
  s.nr = 1;
  s.dem = {10.0, 10.0};
  s.start = {11.0, 10.0};
  s.keywords = "fpfric 0.03\nhazard\ninitial_tstep 0.1\nsim_time 0.2\nsaveint 0.2\nmassint 0.1\n";
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("out/res.mass"));
  ASSERT_EQ(mass.size(), 2u);
  ASSERT_EQ(mass[0].step, 0.1);

  const double dt = 0.1, area = 100.0, n = 0.03, thr = 0.001;
  // Step 1 from rest.
  const double q1 = InertialQ(0.0, 11.0, 10.0, 1.0, n, dt, 10.0, 10.0);
  const double v1 = q1 / (10.0 * 1.0);
  const double a1 = 1.0 - dt * q1 / area, b1 = dt * q1 / area;
  ASSERT_LT(b1, thr);  // the east cell is not yet wet
  // Step 2 from the state of step 1.
  const double q2 = InertialQ(q1, 10.0 + a1, 10.0 + b1, a1, n, dt, 10.0, 10.0);
  const double v2 = q2 / (10.0 * a1);
  const double b2 = b1 + dt * q2 / area;
  ASSERT_GT(b2, thr);
  ASSERT_GT(v2, v1);
  const double T1 = 0.1 / 3600.0, T2 = 0.2 / 3600.0;

  const struct {
    const char* grid;
    double west, east;
  } expected[] = {
      {"res.maxb", 1.0 - dt * q1 / area, b2},
      {"res.maxtmb", T1, T2},
      {"res.inittmb", T1, T2},
      {"res.totaltmb", 2.0 * dt / 3600.0, dt / 3600.0},
      {"res.maxVcb", v2, v2},
      {"res.maxVcdb", a1, b1},
      {"res.maxHazb", std::max((v1 + 1.5) * 1.0, (v2 + 1.5) * a1), (v2 + 1.5) * b1},
  };
  for (const auto& e : expected) {
    const Grid g = Result(dir, e.grid);
    ASSERT_EQ(g.values.size(), 2u) << e.grid;
    EXPECT_NEAR(g.values[0], e.west, 1e-12 * std::fabs(e.west)) << e.grid;
    EXPECT_NEAR(g.values[1], e.east, 1e-12 * std::fabs(e.east)) << e.grid;
  }
}

// Still water: a floodplain cell 0.5 m deep beside a channel cell whose
// water stands 0.5 m below its bank (1.5 m above its bed).  Both are wet
// for the whole hour, reach their depth after the first step, never move,
// and have a hazard of 1.5 times their depth.  With mint_hk the grids are
// updated only at mass times, each time for all the time since the last.
TEST(SubGridTiming, StillWaterBesideAChannelIsWetForTheWholeRun) {
  for (const bool mint_hk : {false, true}) {
    TempDir dir;
    Scenario s;
    s.nc = 2;
    s.nr = 1;
    s.dem = {10.0, 11.0};
    s.width = {0.0, 3.0};
    s.bed = {-9999.0, 9.0};
    s.start = {10.5, 10.5};
    s.keywords = std::string("hazard\ninitial_tstep 5\nsim_time 3600\nsaveint 3600\nmassint 600\n") +
                 (mint_hk ? "mint_hk\n" : "");
    const testutil::RunResult r = s.Run(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("out/res.mass"));
    ASSERT_EQ(mass.size(), 7u);
    // The first step by the acceleration rule on the deepest water (1.5 m
    // above the bed); the run ends with the step that reaches the hour.
    const double T1 = 0.7 * 10.0 / std::sqrt(1.5 * kGravity) / 3600.0;
    const double end = mass.back().t / 3600.0;
    ASSERT_GE(end, 1.0);
    const struct {
      const char* grid;
      double floodplain, channel;
    } expected[] = {
        {"res.maxb", 0.5, 1.5},          {"res.maxtmb", T1, T1},     {"res.inittmb", T1, T1},
        {"res.totaltmb", end, end},      {"res.maxVcb", 0.0, 0.0},   {"res.maxVcdb", 0.0, 0.0},
        {"res.maxHazb", 0.75, 2.25},
    };
    for (const auto& e : expected) {
      const Grid g = Result(dir, e.grid);
      ASSERT_EQ(g.values.size(), 2u) << e.grid;
      EXPECT_NEAR(g.values[0], e.floodplain, 1e-6 * std::max(1.0, e.floodplain)) << e.grid << " mint_hk " << mint_hk;
      EXPECT_NEAR(g.values[1], e.channel, 1e-6 * std::max(1.0, e.channel)) << e.grid << " mint_hk " << mint_hk;
    }
  }
}

// A pool at the west edge (terrain 9 m) and a beach rising 0.1 m per 10 m
// cell from 10 m behind it, under an edge level that rises from 9.95 m to
// 10.75 m in an hour and then holds.  The water surface stays nearly flat,
// so beach cell i (terrain z) is first wet when the level passes z + 0.001
// m, is deepest at the top of the rise with 10.75 - z, and stays wet to the
// end; the front takes its speed to each cell it reaches.
TEST(SubGridTiming, FrontMovingUpABeachUnderARisingLevel) {
  TempDir dir;
  Scenario s;
  s.nc = 11;
  s.nr = 1;
  s.dem.push_back(9.0);
  s.start.push_back(9.95);
  for (int i = 1; i < 11; i++) {
    s.dem.push_back(10.0 + 0.1 * (i - 1));
    s.start.push_back(s.dem.back());
  }
  s.bci = "W 0 10 HVAR tide\n";
  s.bdy = structurese2e::BoundaryFile("tide", {{9.95, 0.0}, {10.75, 3600.0}, {10.75, 7200.0}});
  s.keywords = "fpfric 0.03\nhazard\ninitial_tstep 2\nsim_time 7200\nsaveint 7200\nmassint 600\n";
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Grid maxh = Result(dir, "res.maxb"), maxtm = Result(dir, "res.maxtmb"), init = Result(dir, "res.inittmb");
  const Grid total = Result(dir, "res.totaltmb"), vc = Result(dir, "res.maxVcb"), vcd = Result(dir, "res.maxVcdb");
  const Grid hazard = Result(dir, "res.maxHazb");
  ASSERT_EQ(maxh.values.size(), 11u);
  const double rate = 0.8 / 3600.0;   // m/s
  const double lag = 120.0 / 3600.0;  // hours the thin front may trail the level
  for (int i = 1; i < 11; i++) {
    const double z = s.dem[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(i);
    if (z + 0.001 >= 10.75) {
      // Never reached.
      EXPECT_EQ(maxh.values[k], 0.0) << i;
      EXPECT_EQ(init.values[k], kNever) << i;
      EXPECT_EQ(maxtm.values[k], kNever) << i;
      EXPECT_EQ(total.values[k], 0.0) << i;
      EXPECT_EQ(hazard.values[k], 0.0) << i;
      continue;
    }
    const double arrival = (z + 0.001 - 9.95) / rate / 3600.0;  // hours
    // Deepest at the top of the rise; the wave running up the beach may
    // overshoot the level by a little.
    EXPECT_GE(maxh.values[k], 10.75 - z - 1e-3) << i;
    EXPECT_LE(maxh.values[k], 10.75 - z + 0.015) << i;
    EXPECT_GE(maxtm.values[k], 1.0 - 1e-3) << i;
    EXPECT_LE(maxtm.values[k], 1.0 + lag) << i;
    // First wet no earlier than the level reaches it, the thin front a little later.
    EXPECT_GE(init.values[k], arrival - 1e-3) << i;
    EXPECT_LE(init.values[k], arrival + lag) << i;
    // Wet from then to the end of the second hour (the first wet step included).
    EXPECT_NEAR(total.values[k], 2.0 - init.values[k], 1e-3) << i;
    // The front moved through the cell; its speed came with a depth no
    // larger than the cell's largest, and the hazard lies between 1.5 d and
    // (largest speed + 1.5) d of the largest depth.
    EXPECT_GT(vc.values[k], 0.0) << i;
    EXPECT_LE(vcd.values[k], maxh.values[k] + 1e-12) << i;
    EXPECT_GE(hazard.values[k], 1.5 * maxh.values[k] - 1e-12) << i;
    EXPECT_LE(hazard.values[k], (vc.values[k] + 1.5) * maxh.values[k] + 1e-12) << i;
    if (i > 1) {
      EXPECT_GT(init.values[k], init.values[k - 1]) << i;
    }
  }
}

// A straight channel 40 m wide in 100 m cells, bed slope 0.001, water 0.3 m
// deep everywhere.  With startq every channel face starts at the uniform
// flow sqrt(S) y^(5/3) / n w of the start levels; fed with that discharge
// upstream and free at the downstream end, the channel stays at it.
TEST(SubGridHotStart, StraightChannelStartsAtItsUniformFlowAndStaysSteady) {
  const double S = 0.001, y = 0.3, w = 40.0, n = 0.03, dx = 100.0;
  const double Q = std::sqrt(S) * std::pow(y, 5.0 / 3.0) / n * w;
  auto channel = [&](bool startq) {
    Scenario s;
    s.nc = 20;
    s.nr = 1;
    s.dx = dx;
    for (int i = 0; i < 20; i++) {
      const double bed = 100.0 - S * (i + 0.5) * dx;
      s.dem.push_back(bed + 2.0);
      s.width.push_back(w);
      s.bed.push_back(bed);
      s.start.push_back(bed + y);
    }
    s.bci = "W 0 100 QFIX " + std::to_string(Q / dx) + "\nE 0 100 FREE 0.001\n";
    s.keywords = std::string("SGCn 0.03\nfpfric 0.03\nqoutput\ninitial_tstep 5\nsim_time 3600\nsaveint 60\n"
                             "massint 600\n") +
                 (startq ? "startq\n" : "");
    return s;
  };
  TempDir hot, cold;
  const testutil::RunResult r = channel(true).Run(hot, {"-v"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nStartq for SGC model implemented\n"), std::string::npos);
  ASSERT_EQ(channel(false).Run(cold).status, 0);

  // Snapshot 0 follows the first step (5 s), snapshot 60 the hour.
  const Grid first = Result(hot, "res-0000.Qcxb"), minute = Result(hot, "res-0001.Qcxb");
  const Grid last = Result(hot, "res-0060.Qcxb"), depth = Result(hot, "res-0060.wdb");
  const Grid still = Result(cold, "res-0000.Qcxb");
  ASSERT_EQ(first.values.size(), 21u);
  for (int f = 1; f < 20; f++) {
    const size_t k = static_cast<size_t>(f);
    EXPECT_NEAR(first.values[k], Q, 0.02 * Q) << "face " << f << " after the first step";
    // The free outflow starts from rest: its wave has reached the last few
    // faces after a minute and has passed by the end of the hour.
    if (f < 16) {
      EXPECT_NEAR(minute.values[k], Q, 0.02 * Q) << "face " << f << " after a minute";
    }
    EXPECT_NEAR(last.values[k], Q, 0.02 * Q) << "face " << f << " after an hour";
    // Without the hot start the first step only begins to accelerate the
    // still water: g S dt A = 0.6 m3/s.
    EXPECT_NEAR(still.values[k], kGravity * S * 5.0 * w * y, 0.02 * Q) << "face " << f;
  }
  for (int i = 0; i < 20; i++) EXPECT_NEAR(depth.values[static_cast<size_t>(i)], y, 0.02 * y) << i;
}

}  // namespace
