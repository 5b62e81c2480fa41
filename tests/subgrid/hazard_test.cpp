// The running maximum speed, its depth and the hazard of the cells of one
// row, against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "subgrid/setup.h"
#include "subgrid/timing.h"

namespace {

// Three rows of six cells: padded grids, face velocities and row ranges.
struct Rows {
  int32_t pitch = RowStride(6);
  std::vector<double> vx, vy, h, bank, max_vc, max_vcd, max_hazard;
  std::vector<ColumnRange> flow, h_bounds;
  WetDryRowBound bounds{};
  Rows()
      : vx(static_cast<size_t>(3 * pitch), 0.0), vy(static_cast<size_t>(4 * pitch), 0.0), h(vx.size(), 0.5),
        bank(vx.size(), 0.0), max_vc(vx.size(), 0.0), max_vcd(vx.size(), 0.0), max_hazard(vx.size(), 0.0),
        flow(3, ColumnRange{0, 6}), h_bounds(3, ColumnRange{0, 6}) {
    bounds.flow = flow.data();
    bounds.h_bounds = h_bounds.data();
  }
  size_t I(int32_t c, int32_t r) const { return static_cast<size_t>(r * pitch + c); }
  void Update(int32_t r) {
    SGC2_UpdateHazard_row(r, static_cast<int64_t>(r) * pitch, 3, pitch, vx.data(), vy.data(), h.data(), bank.data(),
                          max_vc.data(), max_vcd.data(), max_hazard.data(), &bounds);
  }
};

TEST(SubGridHazard, StillWaterHasAHazardOfOneAndAHalfTimesItsDepth) {
  Rows r;
  r.Update(1);
  EXPECT_EQ(r.max_hazard[r.I(2, 1)], 0.75);
  EXPECT_EQ(r.max_vc[r.I(2, 1)], 0.0);
  EXPECT_EQ(r.max_vcd[r.I(2, 1)], 0.0);
  // A channel cell counts its depth from the bed.
  r.h[r.I(3, 1)] = -0.4;
  r.bank[r.I(3, 1)] = 1.0;
  r.Update(1);
  EXPECT_DOUBLE_EQ(r.max_hazard[r.I(3, 1)], 1.5 * 0.6);
}

// Speed sqrt(u^2 + v^2), u and v the larger speed of the two faces of each
// axis; the depth kept is that of the largest speed, not of the largest
// hazard.
TEST(SubGridHazard, SpeedOfTheFacesAndTheDepthAtTheLargestSpeed) {
  Rows r;
  const size_t c = r.I(2, 1);
  r.vx[c] = -3.0;
  r.vx[c + 1] = 1.0;
  r.vy[c] = 0.5;
  r.vy[c + static_cast<size_t>(r.pitch)] = -4.0;
  r.h[c] = 0.1;
  r.Update(1);
  EXPECT_DOUBLE_EQ(r.max_vc[c], 5.0);
  EXPECT_DOUBLE_EQ(r.max_vcd[c], 0.1);
  EXPECT_DOUBLE_EQ(r.max_hazard[c], 6.5 * 0.1);
  // Slower and deeper: the hazard grows, the largest speed and its depth stay.
  r.vx[c] = 1.0;
  r.vy[c + static_cast<size_t>(r.pitch)] = 0.0;
  r.vy[c] = 0.0;
  r.h[c] = 1.0;
  r.Update(1);
  EXPECT_DOUBLE_EQ(r.max_vc[c], 5.0);
  EXPECT_DOUBLE_EQ(r.max_vcd[c], 0.1);
  EXPECT_DOUBLE_EQ(r.max_hazard[c], 2.5);
}

// The row's flow range one column wider on each side and the flow ranges
// of the rows above and below, within the row's terrain.
TEST(SubGridHazard, OnlyColumnsTheFlowRangesReach) {
  const struct {
    ColumnRange above, own, below, terrain;
    int32_t first, end;  // columns updated
  } cases[] = {
      {{6, -1}, {2, 3}, {6, -1}, {0, 6}, 1, 4},
      {{4, 6}, {2, 3}, {6, -1}, {0, 6}, 1, 6},
      {{6, -1}, {6, -1}, {0, 2}, {0, 6}, 0, 2},
      {{6, -1}, {0, 6}, {6, -1}, {1, 5}, 1, 5},
      {{0, 0}, {6, -1}, {6, -1}, {0, 6}, 0, 0},
  };
  for (const auto& k : cases) {
    Rows r;
    r.flow = {k.above, k.own, k.below};
    r.h_bounds[1] = k.terrain;
    r.bounds.flow = r.flow.data();
    r.Update(1);
    for (int32_t c = 0; c < 6; c++) {
      const bool inside = c >= k.first && c < k.end;
      EXPECT_EQ(r.max_hazard[r.I(c, 1)], inside ? 0.75 : 0.0) << k.first << " " << k.end << " column " << c;
    }
  }
}

}  // namespace
