// Edge boundary conditions on tiny grids, expected values worked out from
// Manning's law, the local-inertia update and the edge-ring geometry.
#include "classic/boundary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "classic/bc_fixture.h"
#include "classic/porosity.h"
#include "classic/roe.h"
#include "core/memory.h"
#include "core/model_grids.h"

using bctest::Grid;
using bctest::Series;

namespace {

const double kH53 = std::pow(0.5, 5.0 / 3.0);  // 0.5 m depth to the power 5/3

// 3 x 3 grid, flat terrain at 0, 0.5 m of water everywhere.
void Wet(Grid* g, double h = 0.5) {
  for (double& d : g->H) d = h;
}

// Wet grid in acceleration mode with the given step.
void UseAcceleration(Grid* g, double dt) {
  Wet(g);
  g->states.acceleration = 1;
  g->states.adaptive = 0;
  g->solver.Tstep = dt;
}

// Edge ring indices of the middle row/column of a 3 x 3 grid.
constexpr int kTopMid = 1, kRightMid = 4, kBottomMid = 7, kLeftMid = 10;

TEST(BoundaryBCs, ClosedEdgesCarryNothingAndInteriorFacesAreKept) {
  Grid g(3, 3);
  Wet(&g);
  for (double& q : g.Qx) q = 99.0;
  for (double& q : g.Qy) q = 99.0;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(g.Qx[g.XFace(0, j)], 0.0);
    EXPECT_EQ(g.Qx[g.XFace(3, j)], 0.0);
    EXPECT_EQ(g.Qx[g.XFace(1, j)], 99.0);
  }
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(g.Qy[g.YFace(i, 0)], 0.0);
    EXPECT_EQ(g.Qy[g.YFace(i, 3)], 0.0);
    EXPECT_EQ(g.Qy[g.YFace(i, 1)], 99.0);
  }
  EXPECT_EQ(g.solver.Tstep, g.solver.initial_tstep);
}

// QFIX w (m2/s) on every ring cell k of a 3 x 2 grid, w = k + 1: each edge
// face gets w dx flowing into the domain, and BoundaryFlux books it all as
// inflow.
TEST(BoundaryBCs, QfixRingPlacesInflowOnEachEdgeFace) {
  Grid g(3, 2);
  for (int k = 0; k < 10; k++) g.SetEdge(k, BC_QFIX, k + 1.0);
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  // top row west to east: southward (+)
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(0, 0)], 10.0);
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(1, 0)], 20.0);
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(2, 0)], 30.0);
  // right column top down: westward (-)
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(3, 0)], -40.0);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(3, 1)], -50.0);
  // bottom row east to west: northward (-)
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(2, 2)], -60.0);
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(1, 2)], -70.0);
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(0, 2)], -80.0);
  // left column bottom up: eastward (+)
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(0, 1)], 90.0);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(0, 0)], 100.0);

  g.solver.Tstep = 2.0;
  BoundaryFlux(&g.states, &g.pars, &g.solver, &g.bcs, nullptr, &g.arrays, nullptr);
  EXPECT_DOUBLE_EQ(g.bcs.Qin, 550.0);
  EXPECT_EQ(g.bcs.Qout, 0.0);
  EXPECT_DOUBLE_EQ(g.bcs.vol_in, 1100.0);
  EXPECT_EQ(g.bcs.vol_out, 0.0);
}

TEST(BoundaryBCs, InflowIsNeverPumpedIntoAWall) {
  Grid g(3, 3);
  g.DEM[g.Cell(0, 1)] = kWallElevation;
  g.SetEdge(kLeftMid, BC_QFIX, 0.5);
  Series s({0.0, 100.0}, {1.0, 1.0});
  g.SetEdge(kTopMid, BC_QVAR, 0.0);
  g.edge_series[kTopMid] = &s.ts;
  g.DEM[g.Cell(1, 0)] = kWallElevation;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_EQ(g.Qx[g.XFace(0, 1)], 0.0);
  EXPECT_EQ(g.Qy[g.YFace(1, 0)], 0.0);
}

// Porous edge cells: one that stores nothing takes no boundary inflow and
// gives no outflow; an open one does.
TEST(BoundaryBCs, PorousCellWithoutStorageHasClosedEdges) {
  Grid g(3, 3);
  Wet(&g);
  std::vector<double> porosity(9, 0.5);
  porosity[g.Cell(0, 1)] = 0.0;
  porosity[g.Cell(2, 1)] = 0.0;
  g.arrays.porosity = porosity.data();
  g.pars.porosity_method = POR_PFIX;
  g.states.porfile = 1;
  g.SetEdge(kLeftMid, BC_QFIX, 0.5);
  g.SetEdge(kTopMid, BC_QFIX, 0.5);
  g.SetEdge(kRightMid, BC_HFIX, -1.0);  // east edge of cell (2, 1): would drain it
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_EQ(g.Qx[g.XFace(0, 1)], 0.0);
  EXPECT_EQ(g.Qx[g.XFace(3, 1)], 0.0);
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(1, 0)], 5.0);
}

TEST(BoundaryBCs, QvarFollowsItsSeriesInTime) {
  Grid g(3, 3);
  Series s({0.0, 100.0}, {0.0, 2.0});
  g.SetEdge(kBottomMid, BC_QVAR, 0.0);
  g.edge_series[kBottomMid] = &s.ts;
  g.solver.t = 25.0;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  // w = 0.5 m2/s entering northwards through the bottom face
  EXPECT_DOUBLE_EQ(g.Qy[g.YFace(1, 3)], -5.0);
}

// Flow-limited FREE with a given slope S = 0.01 (root 0.1):
// Manning's law Q = dy h^(5/3) sqrt(S) / n out of the domain, and the
// adaptive step dt = dy^2 / (4 c) with c = h^(5/3) / (2 n sqrt(S)).
TEST(BoundaryBCs, FreeGivenSlopeIsManningOutflowAndLimitsTheAdaptiveStep) {
  Grid g(3, 3);
  Wet(&g);
  const double n = g.pars.fpfric;
  const double q = 10.0 * kH53 * 0.1 / n;
  const double dt = 0.25 * 100.0 * 2.0 * n * 0.1 / kH53;
  g.SetEdge(kRightMid, BC_FREE, 0.01);
  g.SetEdge(kLeftMid, BC_FREE, 0.01);
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_NEAR(g.Qx[g.XFace(3, 1)], q, 1e-12);
  EXPECT_NEAR(g.Qx[g.XFace(0, 1)], -q, 1e-12);
  EXPECT_NEAR(g.solver.Tstep, dt, 1e-12);
  EXPECT_NEAR(g.face_tstep_x[g.XFace(3, 1)], dt, 1e-12);

  BoundaryFlux(&g.states, &g.pars, &g.solver, &g.bcs, nullptr, &g.arrays, nullptr);
  EXPECT_EQ(g.bcs.Qin, 0.0);
  EXPECT_NEAR(g.bcs.Qout, 2.0 * q, 1e-12);
  EXPECT_NEAR(g.bcs.vol_out, 2.0 * q * dt, 1e-12);
}

TEST(BoundaryBCs, FreeUsesTheBoundaryCellsOwnRoughness) {
  Grid g(3, 3);
  Wet(&g);
  std::vector<double> manning(9, 0.5);
  manning[g.Cell(1, 2)] = 0.025;
  g.arrays.manning = manning.data();
  g.SetEdge(kBottomMid, BC_FREE, 0.01);  // slope 0.01, root 0.1
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_NEAR(g.Qy[g.YFace(1, 3)], 10.0 * kH53 * 0.1 / 0.025, 1e-12);
}

// FREE without a slope: the water-surface slope between the boundary cell and
// its interior neighbour is continued through the edge.
TEST(BoundaryBCs, FreeLocalSlopeOnlyLetsWaterOut) {
  struct Case {
    const char* name;
    double neighbour_rise;  // neighbour surface minus boundary-cell surface
    double expected;        // outward discharge through the right edge
  };
  const double n = 0.06;
  const double lin_root = (0.005 / 10.0) * std::sqrt(10.0 / 0.01);
  const Case cases[] = {
      {"surface falls towards the edge", 0.2, 10.0 * kH53 * std::sqrt(0.02) / n},
      {"small fall, linearised slope", 0.005, 10.0 * kH53 * lin_root / n},
      {"surface rises towards the edge", -0.2, 0.0},
      {"level", 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(3, 3);
    Wet(&g);
    g.H[g.Cell(1, 1)] += c.neighbour_rise;
    g.SetEdge(kRightMid, BC_FREE, -1.0);
    BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
    EXPECT_NEAR(g.Qx[g.XFace(3, 1)], c.expected, 1e-12);
  }
}

TEST(BoundaryBCs, DryOrChannelEdgeCellsCarryNoFreeOrLevelFlow) {
  for (int type : {BC_FREE, BC_HFIX}) {
    SCOPED_TRACE(type);
    Grid g(3, 3);
    Wet(&g);
    g.H[g.Cell(2, 1)] = g.solver.depththresh;  // at the threshold: dry
    g.channel_mask[g.Cell(0, 1)] = 3;          // river channel cell
    const double v = (type == BC_FREE) ? 0.1 : 2.0;
    g.SetEdge(kRightMid, type, v);
    g.SetEdge(kLeftMid, type, v);
    BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
    EXPECT_EQ(g.Qx[g.XFace(3, 1)], 0.0);
    EXPECT_EQ(g.Qx[g.XFace(0, 1)], 0.0);
    EXPECT_EQ(g.solver.Tstep, g.solver.initial_tstep);
  }
}

// The channel cell passes a QFIX edge inflow on to its channel, so the
// totals count it as any edge inflow.
TEST(BoundaryBCs, ChannelEdgeCellTakesQfixAndCountsIt) {
  Grid g(3, 3);
  g.channel_mask[g.Cell(0, 1)] = 2;
  g.SetEdge(kLeftMid, BC_QFIX, 0.5);
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(0, 1)], 5.0);
  BoundaryFlux(&g.states, &g.pars, &g.solver, &g.bcs, nullptr, &g.arrays, nullptr);
  EXPECT_DOUBLE_EQ(g.bcs.Qin, 5.0);
}

// Flow-limited HFIX: a level above the cell's surface drives water in, with
// the flow depth hb = max(h, L - z) and the head difference to the level.
TEST(BoundaryBCs, HfixLevelAboveSurfaceFillsThroughTheEdge) {
  Grid g(3, 3);
  Wet(&g);
  g.DEM[g.Cell(0, 1)] = 0.2;  // surface 0.7, level 1.2: hb = 1.0, fall 0.5
  g.SetEdge(kLeftMid, BC_HFIX, 1.2);
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  const double n = g.pars.fpfric;
  EXPECT_NEAR(g.Qx[g.XFace(0, 1)], 10.0 * std::sqrt(0.5 / 10.0) / n, 1e-12);
  EXPECT_NEAR(g.solver.Tstep, 0.25 * 100.0 * 2.0 * n * std::sqrt(0.05), 1e-12);
}

TEST(BoundaryBCs, DryEdgeCellBelowAnHfixLevelReceivesNothing) {
  Grid g(3, 3);
  g.SetEdge(kTopMid, BC_HFIX, 3.0);
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_EQ(g.Qy[g.YFace(1, 0)], 0.0);
}

TEST(BoundaryBCs, HvarLevelComesFromItsSeries) {
  Grid g(3, 3);
  Wet(&g);
  Series s({0.0, 10.0}, {0.5, 1.5});  // level 1.0 at t = 5: hb 1.0, rise 0.5
  g.SetEdge(kBottomMid, BC_HVAR, 0.0);
  g.edge_series[kBottomMid] = &s.ts;
  g.solver.t = 5.0;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_NEAR(g.Qy[g.YFace(1, 3)], -10.0 * std::sqrt(0.05) / g.pars.fpfric, 1e-12);
}

// Non-adaptive flow limiter: |Q| <= |D| A qlimfact / (8 dt).
TEST(BoundaryBCs, FlowLimiterCapsASteepLevelDrop) {
  Grid g(3, 3);
  Wet(&g, 1.0);
  g.states.adaptive = 0;
  g.states.adaptoff = 1;
  g.SetEdge(kRightMid, BC_HFIX, -5.0);  // 6 m drop
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  const double limit = 6.0 * 100.0 / (8.0 * 10.0);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(3, 1)], limit);
  EXPECT_DOUBLE_EQ(g.limited_qx[g.XFace(3, 1)], limit);
  EXPECT_EQ(g.solver.Tstep, 10.0);
}

// Local inertia on the edge: q = (q0 - g hb S dt) / (1 + g dt n^2 |q0| hb^(-7/3)).
TEST(BoundaryBCs, AccelerationHfixFollowsTheInertialUpdate) {
  Grid g(3, 3);
  UseAcceleration(&g, 1.0);
  const double gr = g.solver.g, n = g.pars.fpfric, hb = 0.8;
  g.SetEdge(kRightMid, BC_HFIX, 0.8);  // level 0.3 above the surface
  g.SetEdge(kTopMid, BC_HFIX, 0.8);
  const double q0 = -0.1;
  g.Qx_old[g.XFace(3, 1)] = q0;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  const double q_right = (q0 - gr * hb * 0.03) / (1.0 + gr * n * n * 0.1 * std::pow(hb, -7.0 / 3.0));
  EXPECT_NEAR(g.Qx[g.XFace(3, 1)], 10.0 * q_right, 1e-12);
  EXPECT_NEAR(g.Qx_old[g.XFace(3, 1)], q_right, 1e-12);
  // from rest the top face fills southwards: q = g hb (0.3 / dx) dt
  EXPECT_NEAR(g.Qy[g.YFace(1, 0)], 10.0 * gr * hb * 0.03, 1e-12);
  EXPECT_EQ(g.solver.Tstep, 1.0);
}

TEST(BoundaryBCs, AccelerationFreeAlwaysDrainsOutwards) {
  Grid g(3, 3);
  UseAcceleration(&g, 2.0);
  const double gr = g.solver.g, n = g.pars.fpfric, h = 0.5;
  // given slope 0.001 through the bottom edge, which already flows out at 0.05 m2/s
  g.SetEdge(kBottomMid, BC_FREE, 0.001);
  g.Qy_old[g.YFace(1, 3)] = 0.05;
  // local slope through the top edge: the neighbour stands 0.1 m higher
  g.SetEdge(kTopMid, BC_FREE, -1.0);
  g.H[g.Cell(1, 1)] = 0.6;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  const double q_bottom = (0.05 + gr * h * 0.001 * 2.0) /
                          (1.0 + gr * 2.0 * n * n * 0.05 * std::pow(h, -7.0 / 3.0));
  EXPECT_NEAR(g.Qy[g.YFace(1, 3)], 10.0 * q_bottom, 1e-12);
  EXPECT_NEAR(g.Qy_old[g.YFace(1, 3)], q_bottom, 1e-12);
  EXPECT_NEAR(g.Qy[g.YFace(1, 0)], -10.0 * gr * h * 0.01 * 2.0, 1e-12);
}

// One-cell-wide grids have no interior neighbour across the strip: the
// boundary cell stands in for it, so a local-slope FREE edge sees no slope.
TEST(BoundaryBCs, OneCellWideGridsUseTheBoundaryCellAsItsOwnNeighbour) {
  for (auto dims : {std::pair<int, int>{1, 3}, std::pair<int, int>{3, 1}, std::pair<int, int>{1, 1}}) {
    SCOPED_TRACE(testing::Message() << dims.first << "x" << dims.second);
    Grid g(dims.first, dims.second);
    Wet(&g);
    for (int k = 0; k < g.bcs.edge_count; k++) g.SetEdge(k, BC_FREE, -1.0);
    BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
    if (dims.first == 1) {
      for (int j = 0; j < g.ysz; j++) {
        EXPECT_EQ(g.Qx[g.XFace(0, j)], 0.0);
        EXPECT_EQ(g.Qx[g.XFace(1, j)], 0.0);
      }
    }
    if (dims.second == 1) {
      for (int i = 0; i < g.xsz; i++) {
        EXPECT_EQ(g.Qy[g.YFace(i, 0)], 0.0);
        EXPECT_EQ(g.Qy[g.YFace(i, 1)], 0.0);
      }
    }
    // a level below the surface still drains the strip across its width
    Grid h(dims.first, dims.second);
    Wet(&h);
    for (int k = 0; k < h.bcs.edge_count; k++) h.SetEdge(k, BC_HFIX, 0.3);
    BCs(&h.states, &h.pars, &h.solver, &h.bcs, &h.arrays);
    const double q = 10.0 * kH53 * std::sqrt(0.2 / 10.0) / h.pars.fpfric;
    EXPECT_NEAR(h.Qx[h.XFace(h.xsz, 0)], q, 1e-12);
    EXPECT_NEAR(h.Qy[h.YFace(0, 0)], -q, 1e-12);
  }
}

// Roe mode: a closed wet edge still feels the water pressure (g/2) h^2 on
// its wall, and an HVAR level equal to a still surface moves nothing.
TEST(BoundaryBCs, RoeWallsCarryHydrostaticPressureAndAStillLevelMovesNothing) {
  Grid g(3, 3);
  Wet(&g);
  g.states.Roe = 1;
  g.states.adaptive = 0;
  AllocateRoeArrays(&g.pars, &g.arrays);
  Series level({0.0, 100.0}, {0.5, 0.5});
  g.SetEdge(kRightMid, BC_HVAR, 0.0);
  g.edge_series[kRightMid] = &level.ts;
  BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  const double pressure = 0.5 * g.solver.g * 0.5 * 0.5;
  EXPECT_NEAR(g.arrays.roe_fx2[g.XFace(0, 1)], pressure, 1e-12);
  EXPECT_EQ(g.arrays.roe_fx3[g.XFace(0, 1)], 0.0);
  EXPECT_NEAR(g.arrays.roe_fy3[g.YFace(1, 0)], pressure, 1e-12);
  EXPECT_EQ(g.arrays.roe_fy2[g.YFace(1, 0)], 0.0);
  EXPECT_NEAR(g.Qx[g.XFace(3, 1)], 0.0, 1e-12);
  EXPECT_EQ(g.Qx[g.XFace(0, 1)], 0.0);
  for (double** grid : {&g.arrays.roe_hu, &g.arrays.roe_hv, &g.arrays.roe_x1, &g.arrays.roe_x2,
                        &g.arrays.roe_x3, &g.arrays.roe_x4, &g.arrays.roe_y1, &g.arrays.roe_y2,
                        &g.arrays.roe_y3, &g.arrays.roe_y4, &g.arrays.roe_fx1, &g.arrays.roe_fx2,
                        &g.arrays.roe_fx3, &g.arrays.roe_fy1, &g.arrays.roe_fy2, &g.arrays.roe_fy3})
    memory_free_legacy(grid);
}

// Roe mode: an HFIX level is the Roe problem against a ghost held at that
// level, as HVAR, with or without friction.  At the still surface nothing
// moves; 0.2 m above it, on a flat bed, water enters at the rate of the
// linearised problem between 0.5 m and 0.7 m at rest, 0.2 sqrt(g 0.6) / 2
// per metre of edge.
TEST(BoundaryBCs, RoeHfixIsTheRiemannProblemOfItsLevel) {
  for (const double n : {0.03, 0.0}) {
    for (const double rise : {0.0, 0.2}) {
      SCOPED_TRACE(n + 10.0 * rise);
      double Q[2], gravity = 0.0;
      for (int type : {BC_HFIX, BC_HVAR}) {
        Grid g(3, 3);
        Wet(&g);
        g.states.Roe = 1;
        g.states.adaptive = 0;
        g.pars.fpfric = n;
        AllocateRoeArrays(&g.pars, &g.arrays);
        Series level({0.0, 100.0}, {0.5 + rise, 0.5 + rise});
        g.SetEdge(kRightMid, type, 0.5 + rise);
        if (type == BC_HVAR) g.edge_series[kRightMid] = &level.ts;
        BCs(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
        Q[type == BC_HFIX ? 0 : 1] = g.Qx[g.XFace(3, 1)];
        gravity = g.solver.g;
        for (double** grid : {&g.arrays.roe_hu, &g.arrays.roe_hv, &g.arrays.roe_x1, &g.arrays.roe_x2,
                              &g.arrays.roe_x3, &g.arrays.roe_x4, &g.arrays.roe_y1, &g.arrays.roe_y2,
                              &g.arrays.roe_y3, &g.arrays.roe_y4, &g.arrays.roe_fx1, &g.arrays.roe_fx2,
                              &g.arrays.roe_fx3, &g.arrays.roe_fy1, &g.arrays.roe_fy2, &g.arrays.roe_fy3})
          memory_free_legacy(grid);
      }
      EXPECT_EQ(Q[0], Q[1]);
      // into the domain through the east edge: a negative discharge
      EXPECT_NEAR(Q[0], -0.5 * rise * std::sqrt(gravity * (0.5 + 0.5 * rise)) * 10.0, 1e-12);
    }
  }
}

TEST(BoundaryFluxTotals, EdgeDischargesPointsAndChannelsMakeTheBalance) {
  Grid g(3, 2);
  g.Qy[g.YFace(0, 0)] = 4.0;    // top, southwards: in
  g.Qy[g.YFace(1, 0)] = -1.0;   // top, northwards: out
  g.Qx[g.XFace(3, 1)] = 2.0;    // right, eastwards: out
  g.Qy[g.YFace(2, 2)] = -3.0;   // bottom, northwards: in
  g.Qx[g.XFace(0, 0)] = -0.5;   // left, westwards: out
  g.Qx[g.XFace(0, 1)] = 7.0;    // left, into a channel cell: in
  g.channel_mask[g.Cell(0, 1)] = 1;
  g.Qx[g.XFace(1, 0)] = 100.0;  // interior face: not counted
  g.bcs.point_Qin = 0.25;
  g.bcs.point_Qout = -0.75;
  g.bcs.vol_in = 1.0;
  g.bcs.vol_out = 2.0;
  g.solver.Tstep = 0.5;

  // one segment: a QFIX cell, a QVAR cell at 3.0 and a plain cell
  std::vector<double> qval = {1.5, 0.0, 9.0};
  std::vector<int32_t> ident = {QID_QFIX, QID_QVAR, QID_NONE};
  Series s({0.0, 1.0}, {3.0, 3.0});
  std::vector<TimeSeries*> series = {nullptr, &s.ts, nullptr};
  ChannelSegmentType seg{};
  seg.cell_count = 3;
  seg.Q_Val = qval.data();
  seg.Q_Ident = ident.data();
  seg.series = series.data();
  std::vector<ChannelSegmentType> segs = {seg};
  g.bcs.channel_Qout = 0.125;

  BoundaryFlux(&g.states, &g.pars, &g.solver, &g.bcs, segs.data(), &g.arrays, &segs);
  EXPECT_DOUBLE_EQ(g.bcs.Qin, 14.0 + 0.25);
  EXPECT_DOUBLE_EQ(g.bcs.Qout, 3.5 + 0.75);
  EXPECT_DOUBLE_EQ(g.bcs.vol_in, 1.0 + 0.5 * 14.25);
  EXPECT_DOUBLE_EQ(g.bcs.vol_out, 2.0 + 0.5 * 4.25);

  g.states.channels = 1;
  g.bcs.vol_in = g.bcs.vol_out = 0.0;
  BoundaryFlux(&g.states, &g.pars, &g.solver, &g.bcs, segs.data(), &g.arrays, &segs);
  EXPECT_DOUBLE_EQ(g.bcs.Qin, 14.0 + 1.5 + 3.0 + 0.25);
  EXPECT_DOUBLE_EQ(g.bcs.Qout, 3.5 + 0.125 + 0.75);
}

}  // namespace
