// Channel velocities for output stop when a channel cell runs dry.
#include <gtest/gtest.h>

#include <vector>

#include "subgrid/chflow.h"

namespace {

constexpr double kThr = 0.001;

// One channel flow between two cells of a row (pitch 16), floodplains at
// 10 m, channels 3 m and 5 m wide, 2 m deep; its last velocity 0.8 m/s.
struct Flow {
  std::vector<int32_t> count = {1}, x = {3, 4}, y = {0, 0}, index = {3, 4};
  std::vector<double> dem = {10.0, 10.0}, width = {3.0, 5.0}, bank = {2.0, 2.0};
  std::vector<double> q = {0.0}, v = {0.8};
  std::vector<double> h = std::vector<double>(16, 0.0);
  SubGridRowList rows{};
  SubGridState state{};
  Flow() {
    rows.row_stride = 1;
    rows.row_count = count.data();
    rows.flow_cells.x = x.data();
    rows.flow_cells.y = y.data();
    rows.flow_cells.index = index.data();
    rows.flow_cells.DEM = dem.data();
    rows.flow_cells.SGCwidth = width.data();
    rows.flow_cells.bankfull_depth = bank.data();
    state.flow_q = q.data();
    state.flow_v = v.data();
  }
};

TEST(SubGridChannelVelocity, StopsWhenAChannelCellRunsDry) {
  const struct {
    const char* what;
    double ha, hb;  // depths above the banks
    double expected;
  } cases[] = {
      {"both cells hold still water: the last velocity stays", -1.0, -1.0, 0.8},
      {"the first cell is dry", -2.0, -1.0, 0.0},
      {"the second cell is dry", -1.0, -2.0, 0.0},
      {"both dry", -2.0, -2.0, 0.0},
  };
  for (const auto& c : cases) {
    Flow f;
    f.h[3] = c.ha;
    f.h[4] = c.hb;
    SGC2_UpdateVelocitySubGrid_block(0, kThr, &f.rows, &f.state, f.h.data());
    EXPECT_EQ(f.v[0], c.expected) << c.what;
  }
  // Flowing into a dry cell, the velocity is that of the flow.
  Flow into;
  into.h[3] = -1.0;
  into.h[4] = -2.0;
  into.q[0] = 1.5;
  SGC2_UpdateVelocitySubGrid_block(0, kThr, &into.rows, &into.state, into.h.data());
  EXPECT_DOUBLE_EQ(into.v[0], 1.5 / (1.0 * 3.0));
}

}  // namespace
