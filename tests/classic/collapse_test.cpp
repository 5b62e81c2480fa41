// The cell named when the time step collapses: the fastest wave on the grid,
// or the first cell whose state is no longer a number.
#include "classic/collapse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "classic/grid_fixture.h"

namespace {

using classictest::Grid;

constexpr double kG = 9.80655;  // the default gravity

// A 4 x 3 grid of 10 m cells with its north-west corner at (1000, 2030).
Grid Field() {
  Grid g(4, 3);
  g.pars.xllcorner = 1000.0;
  g.pars.yllcorner = 2000.0;
  g.pars.top_y = 2030.0;
  return g;
}

TEST(LimitingCell, DeepestStillWaterCarriesTheFastestWave) {
  Grid g = Field();
  g.H[g.Cell(0, 0)] = 1.0;
  g.H[g.Cell(2, 1)] = 4.0;
  const LimitingCell c = FindLimitingCell(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(c.col, 2);
  EXPECT_EQ(c.row, 1);
  EXPECT_DOUBLE_EQ(c.x, 1025.0);  // cell centre
  EXPECT_DOUBLE_EQ(c.y, 2015.0);
  EXPECT_EQ(c.depth, 4.0);
  EXPECT_DOUBLE_EQ(c.speed, std::sqrt(kG * 4.0));
}

TEST(LimitingCell, FastShallowFlowOutrunsADeepStillPool) {
  // 1 m of water moving at 10 m/s (q = 100 m3/s over a 10 m face) carries
  // 10 + 3.13 m/s; the still pool 4 m deep only 6.26 m/s.
  Grid g = Field();
  g.H[g.Cell(0, 0)] = 4.0;
  g.H[g.Cell(3, 2)] = 1.0;
  g.Qx[g.XFace(3, 2)] = 100.0;      // west face
  g.Qx[g.XFace(3, 2) + 1] = -50.0;  // east face: the larger magnitude counts
  const LimitingCell c = FindLimitingCell(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(c.col, 3);
  EXPECT_EQ(c.row, 2);
  EXPECT_DOUBLE_EQ(c.speed, 10.0 + std::sqrt(kG));
}

TEST(LimitingCell, FirstCellThatIsNotANumberIsNamed) {
  Grid g = Field();
  g.H[g.Cell(3, 0)] = 1e5;  // a deep cell before it in row order
  g.H[g.Cell(1, 1)] = NAN;
  g.Qy[g.YFace(2, 2) + g.pars.xsz + 1] = INFINITY;  // south face of a later cell
  LimitingCell c = FindLimitingCell(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(c.col, 1);
  EXPECT_EQ(c.row, 1);
  g.H[g.Cell(1, 1)] = 0.0;
  c = FindLimitingCell(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(c.col, 2);
  EXPECT_EQ(c.row, 2);
  EXPECT_TRUE(std::isnan(c.speed));
}

TEST(LimitingCell, NoWetCellNamesNone) {
  Grid g = Field();
  g.H[g.Cell(1, 1)] = g.solver.depththresh;  // at the threshold: dry
  EXPECT_EQ(FindLimitingCell(&g.pars, &g.solver, &g.arrays).col, -1);
}

}  // namespace
