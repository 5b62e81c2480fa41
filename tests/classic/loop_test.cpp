// The classic step and the completion of a restored state, on the shared
// model bundle.
#include "classic/loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "classic/bc_fixture.h"

namespace {

// Water at rest at level 1 m over uneven terrain, closed edges; terrain and
// depths are dyadic, so each water surface is exactly 1.
struct Lake : bctest::Grid {
  Lake() : bctest::Grid(4, 3) {
    const double dem[] = {0.25, 0.5, 0.75, 0.125};
    for (int j = 0; j < ysz; j++)
      for (int i = 0; i < xsz; i++) {
        DEM[Cell(i, j)] = dem[(i + j) % 4];
        H[Cell(i, j)] = 1.0 - dem[(i + j) % 4];
      }
  }
};

TEST(ClassicStep, LakeAtRestStaysAtRest) {
  for (const bool acceleration : {true, false}) {
    Lake g;
    if (acceleration) g.UseAcceleration();
    const std::vector<double> start = g.H;
    const Model m = g.Bundle();
    for (int k = 0; k < 5; k++) ClassicStep(&m);
    EXPECT_EQ(g.H, start) << acceleration;
    for (double q : g.Qx) EXPECT_EQ(q, 0.0);
    for (double q : g.Qy) EXPECT_EQ(q, 0.0);
    EXPECT_EQ(g.solver.NumTsteps, 5);
    EXPECT_GT(g.solver.t, 0.0);
  }
}

// A restart must go on exactly as the uninterrupted run: the old unit
// discharges an acceleration step starts from are not stored but derived
// from the restored discharges.
TEST(CompleteRestoredState, AccelerationRecoversTheOldUnitDischarges) {
  Lake g;
  g.UseAcceleration();
  g.H[g.Cell(0, 0)] += 0.5;  // a mound that starts the water moving
  const Model m = g.Bundle();
  for (int k = 0; k < 3; k++) ClassicStep(&m);
  const std::vector<double> qx_old = g.Qx_old, qy_old = g.Qy_old;
  ASSERT_NE(qx_old, std::vector<double>(qx_old.size(), 0.0));
  std::fill(g.Qx_old.begin(), g.Qx_old.end(), 0.0);
  std::fill(g.Qy_old.begin(), g.Qy_old.end(), 0.0);
  CompleteRestoredState(&m);
  EXPECT_EQ(g.Qx_old, qx_old);
  EXPECT_EQ(g.Qy_old, qy_old);
}

// The time loop's step updates the timing grids in its depth pass and takes
// the next step's length from the deepest cell it left; it must give what a
// plain step followed by the timing update gives, also when a point level
// sets the deepest cell after the depth pass (and lowers it, at the end).
TEST(LoopStep, EqualsClassicStepThenTimingGrids) {
  struct Case {
    const char* name;
    double level;  // water level of the point at cell (2, 1); < 0: no point
    double later;  // the level from step 4 on
  } cases[] = {{"no point", -1.0, -1.0}, {"point level", 2.5, 0.9}};
  for (const Case& c : cases) {
    Lake plain, fused;
    int col[] = {2}, row[] = {1}, type[] = {BC_HFIX};
    double value[2][1] = {{c.level}, {c.level}};
    TimeSeries* series[] = {nullptr};
    Lake* grids[] = {&plain, &fused};
    for (int k = 0; k < 2; k++) {
      Lake& g = *grids[k];
      g.UseAcceleration();
      g.H[g.Cell(0, 0)] += 0.5;
      if (c.level >= 0.0) {
        g.bcs.point_count = 1;
        g.bcs.point_col = col;
        g.bcs.point_row = row;
        g.bcs.point_type = type;
        g.bcs.point_value = value[k];
        g.bcs.point_series = series;
      }
    }
    const Model mp = plain.Bundle(), mf = fused.Bundle();
    StepCarry carry;
    for (int step = 0; step < 8; step++) {
      if (step == 4) value[0][0] = value[1][0] = c.later;
      ClassicStep(&mp);
      UpdateWetTiming(&plain.pars, &plain.solver, &plain.arrays, plain.solver.Tstep / 3600.0);
      LoopStep(&mf, &carry);
      ASSERT_TRUE(carry.timing_done) << c.name;
      EXPECT_EQ(fused.solver.Tstep, plain.solver.Tstep) << c.name << " step " << step;
    }
    EXPECT_EQ(fused.solver.t, plain.solver.t) << c.name;
    EXPECT_EQ(fused.H, plain.H) << c.name;
    EXPECT_EQ(fused.Qx_old, plain.Qx_old) << c.name;
    EXPECT_EQ(fused.Qy_old, plain.Qy_old) << c.name;
    EXPECT_EQ(fused.max_depth, plain.max_depth) << c.name;
    EXPECT_EQ(fused.max_depth_time, plain.max_depth_time) << c.name;
    EXPECT_EQ(fused.first_wet_time, plain.first_wet_time) << c.name;
    EXPECT_EQ(fused.wet_duration, plain.wet_duration) << c.name;
  }
}

TEST(CompleteRestoredState, OtherFormulationsKeepTheirRestoredGrids) {
  Lake g;
  for (double& q : g.Qx) q = 3.0;
  for (double& q : g.Qx_old) q = 7.0;
  const Model m = g.Bundle();
  CompleteRestoredState(&m);
  for (double q : g.Qx_old) EXPECT_EQ(q, 7.0);
}

}  // namespace
