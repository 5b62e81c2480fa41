// Uniform in-bank flow in a sub-grid channel of every shape class through
// the built program at the default Courant number: the channel flows carry
// the water as a rectangle of the channel's width whatever the class, so
// every class settles at the Manning normal depth of that rectangle, while
// each class stores the water over its own surface width.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/subgrid_scenario.h"

namespace {

using subgride2e::Grid;
using subgride2e::MakeGrid;
using subgride2e::WriteGrid;

// A straight channel 10 m wide along the middle row of a 60 x 3 strip of
// 50 m cells (the rows beside it 5 m higher), bed slope 0.001, n 0.03, the
// bank-full depth set by SGCp; 20 m3/s in at the west edge, a free outflow
// on the same slope at the east edge.
constexpr int kCols = 60, kRows = 3;
constexpr double kDx = 50.0, kWidth = 10.0, kN = 0.03, kSlope = 0.001, kQ = 20.0;

void WriteStrip(const testutil::TempDir& dir) {
  const Grid dem = MakeGrid(kCols, kRows, kDx, [](int i, int j) {
    return 25.0 - kSlope * kDx * (i + 0.5) - (j == 1 ? 5.0 : 0.0);
  });
  WriteGrid(dir.File("dem.asc"), dem);
  WriteGrid(dir.File("bank.asc"), dem);
  WriteGrid(dir.File("w.asc"), MakeGrid(kCols, kRows, kDx, [](int, int j) { return j == 1 ? kWidth : 0.0; }));
  // The QFIX value is a discharge per metre of the edge cell.
  testutil::WriteFile(dir.File("c.bci"), "W 50 100 QFIX " + std::to_string(kQ / kDx) + "\nE -1e9 1e9 FREE 0.001\n");
  testutil::WriteFile(dir.File("run.par"),
                      "DEMfile dem.asc\nresroot s\ndirroot results\nsim_time 43200\ninitial_tstep 10\n"
                      "massint 3600\nsaveint 43200\nSGCwidth w.asc\nSGCbank bank.asc\nSGCbfh_mode\n"
                      "SGCn 0.03\ncfl 0.7\nbcifile c.bci\nbinary_out\n");
}

TEST(SubGridShapedChannels, EveryClassSettlesAtTheNormalDepthOfItsRectangle) {
  const double yn = subgride2e::NormalDepth(kQ, kWidth, kN, kSlope);
  ASSERT_NEAR(yn, 1.6456, 1e-4);
  const struct {
    int type;
    double bankfull;
  } cases[] = {{1, 10.0}, {2, 4.0}, {2, 8.0}, {2, 10.0}, {3, 4.0}, {3, 8.0}, {3, 10.0}, {4, 4.0},
               {4, 8.0},  {4, 10.0}, {5, 4.0}, {5, 8.0}, {5, 10.0}, {6, 4.0}, {6, 8.0}, {6, 10.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.type) + ", bank-full " + std::to_string(c.bankfull) + " m");
    testutil::TempDir dir;
    WriteStrip(dir);
    const testutil::RunResult r = testutil::RunTidewell(
        {"-SGCchan", std::to_string(c.type), "-SGCp", std::to_string(c.bankfull), "run.par"}, dir.path,
        {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Grid depth;
    ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("results/s-0001.wdb"), &depth));
    for (int i = 5; i < 55; i++) EXPECT_NEAR(depth.at(i, 1), yn, 0.01 * yn) << "column " << i;
    // The banks hold the flow.
    for (int i = 0; i < kCols; i++) {
      EXPECT_EQ(depth.at(i, 0), 0.0);
      EXPECT_EQ(depth.at(i, 2), 0.0);
    }
    // The outflow is steady at the inflow over the last hours.
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("results/s.mass"));
    ASSERT_GE(mass.size(), 5u);
    for (size_t k = mass.size() - 4; k < mass.size(); k++)
      EXPECT_NEAR(mass[k].qout, kQ, 0.02 * kQ) << "t = " << mass[k].t;
  }
}

}  // namespace
