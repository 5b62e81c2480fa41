// The hot start of the sub-grid channels: uniform-flow discharges of the
// start levels on the faces between channel cells, and the channel flows
// that begin with them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "subgrid/cells.h"
#include "subgrid/hotstart.h"
#include "subgrid/setup.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// Two channel cells 100 m apart (along x, or along y), levels 10.2 m and
// 10.0 m over beds 9.0 m and 9.1 m, widths 5 m and 4 m.
struct Pair : SubGridFixture {
  bool along_x;
  Pair(bool x, bool swapped) : SubGridFixture(x ? 2 : 1, x ? 1 : 2, 100.0), along_x(x) {
    const double level[] = {10.2, 10.0}, bed[] = {9.0, 9.1}, width[] = {5.0, 4.0};
    for (int k = 0; k < 2; k++) {
      const int s = swapped ? 1 - k : k;
      arrays.DEM[k] = bed[s] + 1.0;
      Channel(x ? k : 0, x ? 0 : k, width[s], 1.0);
      arrays.H[k] = level[s] - bed[s];
    }
    pars.fpfric = 0.035;
  }
  // The face between the two cells on its classic face grid.
  double Face() const { return along_x ? arrays.Qcx[1] : arrays.Qcy[1 * 2]; }
  double& FaceRef() { return along_x ? arrays.Qcx[1] : arrays.Qcy[1 * 2]; }
};

TEST(SubGridHotStartFaces, UniformFlowOfTheStartSlope) {
  // S = 0.2 / 100, hf = 10.2 - 9.1 above the higher bed, the narrower width.
  const double Q = std::sqrt(0.002) * std::pow(1.1, 5.0 / 3.0) / 0.035 * 4.0;
  for (const bool x : {true, false})
    for (const bool swapped : {false, true}) {
      Pair f(x, swapped);
      SGC_hotstart(&f.pars, &f.solver, &f.arrays);
      EXPECT_NEAR(f.Face(), swapped ? -Q : Q, 1e-12 * Q) << "x " << x << " swapped " << swapped;
    }
}

TEST(SubGridHotStartFaces, FacesWithoutAValueKeepTheirs) {
  const struct {
    const char* what;
    double level_a, level_b;
    bool channel_b;
  } cases[] = {
      {"still water", 10.2, 10.2, true},
      {"dry upstream cell", 9.0005, 8.9, true},
      {"no channel in the second cell", 10.2, 10.0, false},
  };
  for (const auto& c : cases) {
    Pair f(true, false);
    f.arrays.H[0] = c.level_a - 9.0;
    f.arrays.H[1] = c.level_b - 9.1;
    if (!c.channel_b) f.arrays.SGCwidth[1] = 0.0;
    f.FaceRef() = 7.0;
    SGC_hotstart(&f.pars, &f.solver, &f.arrays);
    EXPECT_EQ(f.Face(), 7.0) << c.what;
    // Edge faces are never written.
    EXPECT_EQ(f.arrays.Qcx[0], 0.0) << c.what;
    EXPECT_EQ(f.arrays.Qcx[2], 0.0) << c.what;
  }
}

TEST(SubGridHotStartFaces, ManningGridGivesTheMeanOfTheTwoCells) {
  Pair f(true, false);
  std::vector<double> n = {0.03, 0.05};
  f.arrays.manning = n.data();
  SGC_hotstart(&f.pars, &f.solver, &f.arrays);
  EXPECT_NEAR(f.Face(), std::sqrt(0.002) * std::pow(1.1, 5.0 / 3.0) / 0.04 * 4.0, 1e-12);
  f.arrays.manning = nullptr;
}

// A channel along a row of four cells: each channel flow starts with the
// discharge the hot start left on its face.
TEST(SubGridHotStartFlows, ChannelFlowsTakeTheirFacesDischarge) {
  SubGridFixture f(4, 2);
  for (int32_t i = 0; i < 4; i++) f.Channel(i, 0, 2.0, 1.0);
  f.Channel(3, 1, 2.0, 1.0);
  for (int32_t i = 1; i < 4; i++) f.arrays.Qcx[i] = 1.0 + i;  // x faces of row 0
  f.arrays.Qcy[1 * 5 + 3] = -4.5;                           // y face below (3, 0)
  const int32_t S = RowStride(4);
  std::vector<int32_t> fx(static_cast<size_t>(3 * S), -1), fy(fx.size(), -1);
  SubGridState state{};
  SubGridRowList rows{};
  InitSubGridStructureByRows(&state, &rows, S, f.solver.g, fx.data(), fy.data(), &f.states, &f.pars, &f.arrays,
                             &f.sgc, 0);
  SubGridStartFlows(&rows, &state, 2, &f.pars, &f.arrays);
  ASSERT_EQ(rows.row_count[0], 4);
  EXPECT_EQ(state.flow_q[fx[1]], 2.0);
  EXPECT_EQ(state.flow_q[fx[2]], 3.0);
  EXPECT_EQ(state.flow_q[fx[3]], 4.0);
  EXPECT_EQ(state.flow_q[fy[S + 3]], -4.5);
}

}  // namespace
