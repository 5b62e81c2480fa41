// Decisions the classic solver takes once at set-up: the formulation, the
// kind of each face and the FREE slope roots, and that the kernels they pick
// give what the general kernels give on the same faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "classic/bc_fixture.h"
#include "classic/boundary.h"
#include "classic/faces.h"
#include "classic/flux.h"
#include "classic/roe.h"
#include "classic/setup.h"
#include "core/model_grids.h"
#include "core/memory.h"

namespace {

using classictest::Grid;

TEST(SetUp, FormulationFollowsTheSwitches) {
  struct Case {
    int adaptive, adaptoff, acceleration, roe;
    FloodplainFormulation expected;
  } cases[] = {
      {1, 0, 0, 0, FORM_ADAPTIVE},     {0, 1, 0, 0, FORM_FLOW_LIMITED},
      {0, 0, 1, 0, FORM_INERTIAL},     {0, 0, 0, 1, FORM_ROE},
      {0, 0, 0, 0, FORM_NONE},
  };
  for (const Case& c : cases) {
    States s{};
    s.adaptive = c.adaptive;
    s.adaptoff = c.adaptoff;
    s.acceleration = c.acceleration;
    s.Roe = c.roe;
    EXPECT_EQ(FormulationOf(&s), c.expected);
  }
}

// A 4 x 3 grid: a wall cell at (1, 1), a channel segment of two cells at
// (3, 0) (its first cell) and (3, 1), and a weir on the x face between
// (0, 2) and (1, 2).
TEST(SetUp, FaceKindsMarkWallsWeirsChannelsAndTheDomainEdge) {
  Grid g(4, 3);
  g.DEM[g.Cell(1, 1)] = kWallElevation;
  g.channel_mask[g.Cell(3, 0)] = 0;
  g.channel_mask[g.Cell(3, 1)] = 1;
  std::vector<int32_t> weir_x(20, -1), weir_y(20, -1);
  weir_x[g.XFace(1, 2)] = 0;
  g.arrays.weir_id_x = weir_x.data();
  g.arrays.weir_id_y = weir_y.data();
  g.states.weirs = 1;
  SetUpFaces(&g.states, &g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.solver.formulation, FORM_ADAPTIVE);
  const int32_t* kx = g.arrays.face_kind_x;
  const int32_t* ky = g.arrays.face_kind_y;
  EXPECT_EQ(kx[g.XFace(1, 0)], FACE_FLOODPLAIN);
  EXPECT_EQ(kx[g.XFace(1, 1)], FACE_WALL);   // west of the wall cell
  EXPECT_EQ(kx[g.XFace(2, 1)], FACE_WALL);   // east of it
  EXPECT_EQ(ky[g.YFace(1, 1)], FACE_WALL);   // north of it
  EXPECT_EQ(ky[g.YFace(1, 2)], FACE_WALL);   // south of it
  EXPECT_EQ(ky[g.YFace(3, 1)], FACE_CHANNEL);  // between the two channel cells
  EXPECT_EQ(kx[g.XFace(3, 0)], FACE_CHANNEL);     // floodplain beside a segment's first cell
  EXPECT_EQ(kx[g.XFace(3, 1)], FACE_FLOODPLAIN);  // floodplain beside a later cell
  EXPECT_EQ(kx[g.XFace(1, 2)], FACE_WEIR);
  EXPECT_EQ(kx[g.XFace(0, 0)], FACE_WALL);   // domain edge
  EXPECT_EQ(ky[g.YFace(2, 3)], FACE_WALL);
  // Without weirs the same face is floodplain.
  g.states.weirs = 0;
  SetUpFaces(&g.states, &g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.arrays.face_kind_x[g.XFace(1, 2)], FACE_FLOODPLAIN);
  memory_free_legacy(&g.arrays.face_kind_x);
  memory_free_legacy(&g.arrays.face_kind_y);
}

TEST(SetUp, FreeSlopesAreStoredRawAndTheSolverTakesTheRoot) {
  bctest::Grid g(3, 3);
  g.SetEdge(0, BC_FREE, 0.0004);
  g.SetEdge(1, BC_FREE, -1.0);  // local slope: no root
  g.SetEdge(2, BC_HFIX, 0.25);  // not a slope
  SetUpEdges(&g.pars, &g.bcs);
  EXPECT_DOUBLE_EQ(g.bcs.edge_slope_root[0], 0.02);
  EXPECT_EQ(g.bcs.edge_slope_root[1], -1.0);
  EXPECT_EQ(g.bcs.edge_slope_root[2], 0.25);
  EXPECT_EQ(g.bcs.edge_value[0], 0.0004);  // the stored value is left as read
  memory_free_legacy(&g.bcs.edge_slope_root);
}

// The FREE outflow is the same whether the root was taken at set-up or, for
// records built by hand, on the way.
TEST(SetUp, FreeEdgeGivesTheSameFlowWithAndWithoutSetUp) {
  double flows[2];
  for (int set_up : {0, 1}) {
    bctest::Grid g(3, 3);
    for (double& h : g.H) h = 0.5;
    g.SetEdge(4, BC_FREE, 0.0012);  // the east edge, middle cell
    if (set_up == 1) SetUpClassicSolver(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
    BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
    flows[set_up] = g.Qx[g.XFace(3, 1)];
    if (set_up == 1) {
      memory_free_legacy(&g.bcs.edge_slope_root);
      memory_free_legacy(&g.arrays.face_kind_x);
      memory_free_legacy(&g.arrays.face_kind_y);
    }
  }
  EXPECT_GT(flows[0], 0.0);
  EXPECT_EQ(0, std::memcmp(&flows[0], &flows[1], sizeof(double)));
}

// Beside a wall cell (dry, 1e10 m high) the Roe wall kernel gives the fluxes
// the full Roe flux gives against that bed, bit for bit: a reflecting wall.
TEST(SetUp, RoeWallKernelEqualsTheRoeFluxAgainstADryWall) {
  for (int slow : {0, 1}) {
    for (int wall_first : {0, 1}) {
      SCOPED_TRACE(slow * 2 + wall_first);
      Grid g(2, 1);
      g.states.Roe = 1;
      g.states.Roe_slow = slow;
      g.states.adaptive = 0;
      g.states.checkpoint = 1;  // so that the sweep kernels write the mass flux too
      AllocateRoeArrays(&g.pars, &g.arrays);
      const int wall = wall_first ? 0 : 1, wet = 1 - wall;
      g.DEM[wall] = kWallElevation;
      g.DEM[wet] = 2.0;
      g.H[wet] = 0.8;
      g.arrays.roe_hu[wet] = wall_first ? -0.3 : 0.3;  // towards the wall
      g.arrays.roe_hv[wet] = 0.1;
      const FaceContext k = FaceContextOf(&g.states, &g.pars, &g.solver, &g.arrays);
      const double q_full = RoeFace<Axis::X>(0, 0, k, nullptr);
      const double f[3] = {g.arrays.roe_fx1[1], g.arrays.roe_fx2[1], g.arrays.roe_fx3[1]};
      g.arrays.roe_fx1[1] = g.arrays.roe_fx2[1] = g.arrays.roe_fx3[1] = -7.0;
      const double q_wall = RoeWallFace<Axis::X>(0, 0, k, nullptr);
      EXPECT_EQ(q_full, 0.0);
      EXPECT_EQ(q_wall, 0.0);
      EXPECT_EQ(0, std::memcmp(&f[0], &g.arrays.roe_fx1[1], sizeof(double)));
      EXPECT_EQ(0, std::memcmp(&f[1], &g.arrays.roe_fx2[1], sizeof(double)));
      EXPECT_EQ(0, std::memcmp(&f[2], &g.arrays.roe_fx3[1], sizeof(double)));
      EXPECT_GT(g.arrays.roe_fx2[1], 0.0);  // the wall presses on the water
      for (double** grid : {&g.arrays.roe_hu, &g.arrays.roe_hv, &g.arrays.roe_x1, &g.arrays.roe_x2,
                            &g.arrays.roe_x3, &g.arrays.roe_x4, &g.arrays.roe_y1, &g.arrays.roe_y2,
                            &g.arrays.roe_y3, &g.arrays.roe_y4, &g.arrays.roe_fx1, &g.arrays.roe_fx2,
                            &g.arrays.roe_fx3, &g.arrays.roe_fy1, &g.arrays.roe_fy2, &g.arrays.roe_fy3})
        memory_free_legacy(grid);
    }
  }
}

}  // namespace
