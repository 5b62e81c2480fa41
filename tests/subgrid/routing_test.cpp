// Routing rates of the faces from the flow-direction map, the routing rule
// on steep faces and the correction of routed discharges that would drain
// their source, against cases worked by hand.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "subgrid/routing.h"
#include "subgrid/setup.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// A fixture with a flow-direction map: every cell routes to itself unless set.
struct Map : SubGridFixture {
  std::vector<int32_t> target;
  std::vector<double> time;
  Map(int32_t xsz, int32_t ysz) : SubGridFixture(xsz, ysz), target(static_cast<size_t>(Cells())), time(target.size(), 0.0) {
    for (int64_t k = 0; k < Cells(); k++) target[static_cast<size_t>(k)] = static_cast<int32_t>(k);
    arrays.route_target = target.data();
    arrays.route_time = time.data();
  }
  void Route(int32_t i, int32_t j, int32_t ti, int32_t tj, double t) {
    target[static_cast<size_t>(Cell(i, j))] = static_cast<int32_t>(Cell(ti, tj));
    time[static_cast<size_t>(Cell(i, j))] = t;
  }
};

TEST(SubGridRoutingRates, FacesRouteOnlyDownhillAlongTheMap) {
  // 4 x 2 cells:  terrain  5 4 4 3      map  (0,0) east, (1,0) south, (2,0) west (equal
  //                        4 1 2 2           terrain), (3,0) south-west (diagonal),
  //                                          (2,1) west, (3,1) itself (a pit).
  Map f(4, 2);
  const double dem[] = {5, 4, 4, 3, 4, 1, 2, 2};
  for (int k = 0; k < 8; k++) f.arrays.DEM[k] = dem[k];
  f.Route(0, 0, 1, 0, 50.0);
  f.Route(1, 0, 1, 1, 20.0);
  f.Route(2, 0, 1, 0, 10.0);
  f.Route(3, 0, 2, 1, 10.0);
  f.Route(2, 1, 1, 1, 25.0);
  const int32_t S = RowStride(4);
  std::vector<double> rx(2 * static_cast<size_t>(S), 7.0), ry(3 * static_cast<size_t>(S), 7.0);
  InitRoutingStructure_row(rx.data(), ry.data(), 0, 1, 4, S, &f.arrays);
  InitRoutingStructure_row(rx.data(), ry.data(), 1, 0, 4, S, &f.arrays);
  // x faces of row 0: 0|1 first cell higher and routed east: -1/50; 1|2
  // equal terrain: 0; 2|3 no map link: 0.  Row 1: 1|2 routed west by the
  // second cell: +1/25.
  const double x0[] = {0.0, -1.0 / 50.0, 0.0, 0.0, 0.0}, x1[] = {0.0, 0.0, 1.0 / 25.0, 0.0, 0.0};
  for (int i = 0; i < 5; i++) {
    EXPECT_DOUBLE_EQ(rx[static_cast<size_t>(i)], x0[i]) << i;
    EXPECT_DOUBLE_EQ(rx[static_cast<size_t>(S + i)], x1[i]) << i;
  }
  // y faces below row 0: (1,0) into (1,1): -1/20; the diagonal target of
  // (3,0) routes across no face.  Below the last row (the south edge): 0.
  for (int i = 0; i < 4; i++) {
    EXPECT_DOUBLE_EQ(ry[static_cast<size_t>(S + i)], i == 1 ? -1.0 / 20.0 : 0.0) << i;
    EXPECT_EQ(ry[static_cast<size_t>(2 * S + i)], 0.0) << i;
    EXPECT_EQ(ry[static_cast<size_t>(i)], 7.0) << i;  // face row 0 belongs to the set-up of row 0
  }
  for (int i = 4; i < S; i++) EXPECT_EQ(rx[static_cast<size_t>(i)], 0.0) << "pad " << i;
}

// Two cells a (west) and b of one row, 100 m2, terrain za and zb, depths
// ha and hb; the face slope left by the discharge kernel and the face rate.
struct RoutedFace {
  double dem[2], h[2], slope[2] = {0.0, 0.0}, rate[3] = {0.0, 0.0, 0.0};
  double q[3] = {0.0, 5.0, 0.0}, q_fp[3] = {0.0, 5.0, 0.0};  // inertial discharge 5 before the rule
  int32_t cols[2] = {-1, -1};
  RoutedFace(double za, double ha, double zb, double hb, double s, double r)
      : dem{za, zb}, h{ha, hb} {
    slope[0] = s;
    rate[1] = r;
  }
  int32_t Route(double dt) {
    const RouteStep step{dt, 0.1};
    return SGC2_RouteFlow_row(0, 1, 0, 1, 100.0, &step, slope, rate, dem, h, q, q_fp, cols);
  }
};

TEST(SubGridRoutingRule, SteepFacesRouteTheSourcesWater) {
  const struct {
    const char* what;
    double za, ha, zb, hb, slope, rate, dt;
    bool routed;
    double Q;
  } cases[] = {
      {"slope at the threshold", 10.0, 1.0, 9.0, 0.0, -0.1, -0.01, 1.0, false, 5.0},
      {"0.3 m above the neighbour's surface", 10.0, 1.0, 9.0, 1.7, -0.2, -0.01, 1.0, true, 100.0 * 0.3 * 0.01},
      {"neighbour's surface 2 m lower", 10.0, 1.0, 9.0, 0.0, -0.2, -0.01, 1.0, true, 100.0 * 1.0 * 0.01},
      {"rate 0.5 with dt 4 is 1/dt", 10.0, 1.0, 8.0, 0.0, -0.2, -0.5, 4.0, true, 100.0 * 1.0 * 0.25},
      {"rate 0.5 with dt 1", 10.0, 1.0, 8.0, 0.0, -0.2, -0.5, 1.0, true, 100.0 * 1.0 * 0.5},
      {"second cell routes west", 8.0, 0.0, 10.0, 1.0, 0.2, 0.01, 1.0, true, -100.0 * 1.0 * 0.01},
      {"map routes the other way", 10.0, 1.0, 9.0, 0.0, -0.2, 0.01, 1.0, false, 5.0},
      {"no routable water", 10.0, 0.5, 9.0, 1.6, -0.2, -0.01, 1.0, true, 0.0},
      {"a channel cell below its bank counts from the bank", 10.0, 1.0, 10.5, -0.8, -0.2, -0.01, 1.0, true,
       100.0 * 0.5 * 0.01},
  };
  for (const auto& c : cases) {
    RoutedFace f(c.za, c.ha, c.zb, c.hb, c.slope, c.rate);
    const int32_t n = f.Route(c.dt);
    EXPECT_EQ(n, c.routed ? 1 : 0) << c.what;
    if (c.routed) {
      EXPECT_EQ(f.cols[0], 0) << c.what;
    }
    EXPECT_NEAR(f.q[1], c.Q, 1e-12) << c.what;
    EXPECT_EQ(f.q_fp[1], f.q[1]) << c.what;
  }
}

// A 4 x 3 grid whose routed faces are listed by hand.
struct Routes {
  int32_t xsz = 4, ysz = 3, pitch = RowStride(4);
  std::vector<double> qx, qy, volume;
  std::vector<int32_t> count_x, count_y, cols_x, cols_y;
  RouteDynamicList list{};
  Routes()
      : qx(static_cast<size_t>(3 * pitch), 0.0), qy(static_cast<size_t>(4 * pitch), 0.0),
        volume(static_cast<size_t>(3 * pitch), 1e6), count_x(3, 0), count_y(3, 0), cols_x(static_cast<size_t>(3 * pitch), 0),
        cols_y(cols_x.size(), 0) {
    list.route_count_x = count_x.data();
    list.route_count_y = count_y.data();
    list.route_cols_x = cols_x.data();
    list.route_cols_y = cols_y.data();
  }
  int64_t I(int32_t i, int32_t j) const { return static_cast<int64_t>(j) * pitch + i; }
  void RoutedX(int32_t i, int32_t j) { cols_x[static_cast<size_t>(j * pitch + count_x[static_cast<size_t>(j)]++)] = i; }
  void RoutedY(int32_t i, int32_t j) { cols_y[static_cast<size_t>(j * pitch + count_y[static_cast<size_t>(j)]++)] = i; }
  void Correct(double dt) {
    for (int32_t r = 0; r < ysz; r++) SGC2_CorrectRouteFlowX_row(r, xsz, pitch, dt, &list, volume.data(), qx.data(), qy.data());
    for (int32_t r = 0; r < ysz; r++) SGC2_CorrectRouteFlowY_row(r, ysz, pitch, dt, &list, volume.data(), qx.data(), qy.data());
  }
};

// Source volume 10 m3, dt 1 s, routed 8 m3/s: 3 m3/s of other outflows
// leave 5, 9 m3/s leave nothing; an edge face in the face's own direction
// does not count.
TEST(SubGridRoutingCorrection, RoutedDischargeIsCutByTheSourcesOtherOutflows) {
  const struct {
    const char* what;
    double west, north, south;  // faces of source (1, 1): west face, north face, south face
    double expected;
  } cases[] = {
      {"others 3", -1.0, -1.0, 1.0, 5.0},
      {"others 9", -3.0, -3.0, 3.0, 0.0},
      {"others 1: 9 fits", -1.0, 0.0, 0.0, 8.0},
      {"inflows are not outflows", 4.0, 4.0, -4.0, 8.0},
  };
  for (const auto& c : cases) {
    Routes r;
    const int64_t a = r.I(1, 1);
    r.volume[static_cast<size_t>(a)] = 10.0;
    r.qx[static_cast<size_t>(a + 1)] = 8.0;  // routed east
    r.qx[static_cast<size_t>(a)] = c.west;
    r.qy[static_cast<size_t>(a)] = c.north;
    r.qy[static_cast<size_t>(a + r.pitch)] = c.south;
    r.RoutedX(1, 1);
    r.Correct(1.0);
    EXPECT_EQ(r.qx[static_cast<size_t>(a + 1)], c.expected) << c.what;
    EXPECT_EQ(r.qx[static_cast<size_t>(a)], c.west) << c.what;  // only the routed face changes
  }
  // Routed west from (1, 1) into (0, 1), the other way round.
  Routes w;
  const int64_t b = w.I(1, 1);
  w.volume[static_cast<size_t>(b)] = 10.0;
  w.qx[static_cast<size_t>(b)] = -8.0;
  w.qx[static_cast<size_t>(b + 1)] = 2.0;
  w.qy[static_cast<size_t>(b + w.pitch)] = 1.0;
  w.RoutedX(0, 1);
  w.Correct(1.0);
  EXPECT_EQ(w.qx[static_cast<size_t>(b)], -5.0);
  // Source (0, 0) routed east: its west face is the domain edge in the same
  // direction and does not count; its north face (the edge in the other
  // direction) does.
  Routes e;
  e.volume[0] = 10.0;
  e.qx[1] = 8.0;
  e.qx[0] = -5.0;
  e.qy[0] = -3.0;
  e.RoutedX(0, 0);
  e.Correct(1.0);
  EXPECT_EQ(e.qx[1], 5.0);
  // y faces: (2, 0) routed south with 2 out of its east face; (2, 2)
  // routed north from the last row, 6 out of its south edge not counted.
  Routes y;
  y.volume[static_cast<size_t>(y.I(2, 0))] = 10.0;
  y.qy[static_cast<size_t>(y.I(2, 1))] = 9.0;
  y.qx[static_cast<size_t>(y.I(3, 0))] = 2.0;
  y.RoutedY(2, 0);
  y.volume[static_cast<size_t>(y.I(2, 2))] = 10.0;
  y.qy[static_cast<size_t>(y.I(2, 2))] = -9.0;
  y.qy[static_cast<size_t>(y.I(2, 3))] = 6.0;
  y.RoutedY(2, 1);
  y.Correct(1.0);
  EXPECT_EQ(y.qy[static_cast<size_t>(y.I(2, 1))], 7.0);
  EXPECT_EQ(y.qy[static_cast<size_t>(y.I(2, 2))], -9.0);
}

// The corrections of all rows give the same discharges on any number of
// threads, however the rows are shared out.
TEST(SubGridRoutingCorrection, SameResultOnAnyThreadCount) {
  auto fill = [](Routes* r) {
    // Every interior face routed, in mixed directions, with volumes that
    // cut about half of them.
    for (int32_t j = 0; j < r->ysz; j++)
      for (int32_t i = 0; i < r->xsz; i++) {
        const int64_t c = r->I(i, j);
        r->volume[static_cast<size_t>(c)] = 1.0 + 0.7 * ((i * 3 + j * 5) % 7);
        if (i + 1 < r->xsz) {
          r->qx[static_cast<size_t>(c + 1)] = ((i + j) % 2 == 0 ? 1.0 : -1.0) * (2.0 + i + j);
          r->RoutedX(i, j);
        }
        if (j + 1 < r->ysz) {
          r->qy[static_cast<size_t>(c + r->pitch)] = ((i + 2 * j) % 3 == 0 ? -1.0 : 1.0) * (1.5 + i);
          r->RoutedY(i, j);
        }
      }
  };
  auto correct = [&](int32_t threads) {
    Routes r;
    fill(&r);
    SubGridModel m{};
    m.grid.xsz = r.xsz;
    m.grid.ysz = r.ysz;
    m.grid.pitch = r.pitch;
    m.grid.qx = r.qx.data();
    m.grid.qy = r.qy.data();
    m.grid.volume = r.volume.data();
    m.routes = r.list;
    std::vector<ColumnRange> blocks(static_cast<size_t>(threads));
    m.bounds.block_count = threads;
    m.bounds.blocks = blocks.data();
    PartitionRows(r.ysz, &m.bounds);
#pragma omp parallel num_threads(threads)
    CorrectRoutedFlows(&m, 1.0);
    return std::vector<std::vector<double>>{r.qx, r.qy};
  };
  Routes unchanged;
  fill(&unchanged);
  const auto one = correct(1);
  EXPECT_NE(one[0], unchanged.qx);  // some x corrections bite
  EXPECT_NE(one[1], unchanged.qy);  // and some y corrections
  for (int32_t threads : {2, 3, 5}) EXPECT_EQ(correct(threads), one) << threads;
}

}  // namespace
