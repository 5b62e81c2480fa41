// Flow-direction map: where each cell's routed water goes and how fast.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "input/flowdir.h"
#include "input/grid_fixtures.h"

namespace {

// A terrain of xsz x ysz cells of 10 m with the given elevations.
struct RouteRun : gridtest::Records {
  std::vector<double> dem;
  std::vector<int32_t> target;
  std::vector<int32_t> edges;
  RouteRun(int xsz, int ysz, std::vector<double> z) : dem(std::move(z)), target(dem.size(), -9999) {
    p.xsz = xsz;
    p.ysz = ysz;
    p.dx = 10.0;
    p.routingspeed = 0.1;
    s.routing = 1;
    a.DEM = dem.data();
    a.route_target = target.data();
    edges.assign(2 * (xsz + ysz), BC_NONE);
    bc.edge_type = edges.data();
    bc.edge_count = static_cast<int32_t>(edges.size());
  }
  void Route() { FlowDirDEM(&p, &a, &s, &bc); }
};

// Targets of the centre cell of a 3 x 3 grid whose centre stands at 5.
TEST(FlowDirDEM, CentreCellChoosesTheLowestStrictlyLowerNeighbour) {
  struct Case {
    const char* name;
    double n, e, s, w;
    int target;  // index in the 3 x 3 grid
  } cases[] = {
      {"pit", 6, 7, 8, 9, 4},
      {"tie north east goes north", 1, 1, 3, 3, 1},
      {"tie east south goes east", 3, 1, 1, 3, 5},
      {"lowest west", 4, 3, 2, 1, 3},
      {"lowest south", 4, 3, 2, 6, 7},
      {"equal neighbour is not lower", 5, 6, 7, 8, 4},
  };
  for (const Case& c : cases) {
    RouteRun r(3, 3, {9, c.n, 9, c.w, 5, c.e, 9, c.s, 9});
    r.Route();
    EXPECT_EQ(r.target[4], c.target) << c.name;
    EXPECT_EQ(r.a.route_time[4], c.target == 4 ? 0.0 : 10.0 / 0.1) << c.name;
  }
}

TEST(FlowDirDEM, CornersWallsAndBufferNeverLeaveTheGrid) {
  // Falling towards the north-west corner: the corner cell is lowest and must
  // not route off the grid; a wall cell never routes.
  RouteRun r(2, 2, {1, 2, 1e10, 3});
  r.Route();
  EXPECT_EQ(r.target[0], 0);
  EXPECT_EQ(r.target[1], 0);
  EXPECT_EQ(r.target[2], 2);
  EXPECT_EQ(r.target[3], 1);
  ASSERT_NE(r.a.route_buffer, nullptr);
  for (int k = 0; k < 4; k++) EXPECT_EQ(r.a.route_buffer[k], 0.0);

  // Ground above the wall level sees an off-grid side (1e10) as its lowest
  // neighbour: cells 0 and 1 must not route north off the grid, cell 2 not
  // south of it, cell 3 not east onto the next row.
  RouteRun high(2, 2, {5e10, 2e10, 2e10, 5e10});
  high.Route();
  for (int k = 0; k < 4; k++) EXPECT_EQ(high.target[k], k) << k;
}

TEST(FlowDirDEM, SlopeDependentSpeed) {
  // A drop of 1 m over a 10 m cell at routing speed 0.1: speed 0.1 sqrt(0.1).
  RouteRun r(2, 1, {2, 1});
  r.s.dist_routing = 1;
  r.Route();
  EXPECT_EQ(r.target[0], 1);
  EXPECT_NEAR(r.a.route_time[0], 10.0 / (0.1 * sqrt(0.1)), 1e-9);
}

TEST(FlowDirDEM, GeographicCellsUseTheirOwnSize) {
  RouteRun r(1, 2, {2, 1});
  r.s.latlong = 1;
  double dx[2] = {50, 60}, dy[2] = {70, 80};
  r.a.cell_dx = dx;
  r.a.cell_dy = dy;
  r.Route();
  EXPECT_EQ(r.target[0], 1);
  EXPECT_DOUBLE_EQ(r.a.route_time[0], 70 / 0.1);  // north-south move: own y size
}

TEST(FlowDirDEM, WeirOnTheChosenFaceStopsRouting) {
  // The centre's lowest neighbour is east (1) although south (2) is lower
  // than the centre too; a weir on the east face keeps the water in place.
  RouteRun r(3, 3, {9, 9, 9, 9, 5, 1, 9, 2, 9});
  std::vector<int32_t> wx(16, -1), wy(16, -1);
  wx[2 + 1 * 4] = 0;  // east face of cell (1, 1)
  r.a.weir_id_x = wx.data();
  r.a.weir_id_y = wy.data();
  r.s.weirs = 1;
  r.Route();
  EXPECT_EQ(r.target[4], 4);
  // The same structure without weirs switched on is ignored.
  r.s.weirs = 0;
  r.Route();
  EXPECT_EQ(r.target[4], 5);
}

TEST(FlowDirDEM, BoundaryCellsKeepTheirWater) {
  // A 3 x 2 slope falling west; ring positions: north row 0..2, east column
  // 3..4, south row 5..7 (east to west), west column 8..9 (bottom up).
  struct Case {
    int ring;
    int cell;
  } cases[] = {{1, 1}, {3, 2}, {4, 5}, {5, 5}, {7, 3}, {8, 3}, {9, 0}};
  for (const Case& c : cases) {
    RouteRun r(3, 2, {1, 2, 3, 1.5, 2.5, 3.5});
    r.edges[c.ring] = BC_FREE;
    r.Route();
    // Cell 0 is the pit of the slope; every other cell routes unless it
    // carries the boundary.
    for (int k = 0; k < 6; k++) EXPECT_EQ(r.target[k] == k, k == c.cell || k == 0) << c.ring << " " << k;
  }
  // Point sources route nowhere, off-grid points are ignored.
  RouteRun r(3, 2, {1, 2, 3, 1.5, 2.5, 3.5});
  int32_t col[2] = {2, 7}, row[2] = {1, 0};
  r.bc.point_col = col;
  r.bc.point_row = row;
  r.bc.point_count = 2;
  r.Route();
  EXPECT_EQ(r.target[5], 5);
  EXPECT_EQ(r.target[2], 1);
}

TEST(FlowDirDEM, SubGridChannelCellsDoNotRoute) {
  RouteRun r(2, 1, {2, 1});
  r.s.SGC = 1;
  double width[2] = {3.0, 0.0};
  r.a.SGCwidth = width;
  r.Route();
  EXPECT_EQ(r.target[0], 0);
  EXPECT_EQ(r.a.route_buffer, nullptr);
}

}  // namespace
