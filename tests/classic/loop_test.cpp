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

TEST(CompleteRestoredState, OtherFormulationsKeepTheirRestoredGrids) {
  Lake g;
  for (double& q : g.Qx) q = 3.0;
  for (double& q : g.Qx_old) q = 7.0;
  const Model m = g.Bundle();
  CompleteRestoredState(&m);
  for (double q : g.Qx_old) EXPECT_EQ(q, 7.0);
}

}  // namespace
