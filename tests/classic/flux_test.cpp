/*
 * Checks the floodplain flux kernels on small grids, first one face at a time against discharges
 * worked out by hand, then through the FloodplainQ sweep over a whole grid. A test sets terrain,
 * depths and old flows in a Grid, picks one of three formulations (adaptive, non-adaptive or
 * inertial), runs the code and reads the face arrays back. Where a test replaces whole vectors,
 * Bind comes before the first kernel call. The sweeps are judged by properties: still water stays
 * still, x and y agree on a mirrored grid, and neither the thread count nor row-wise evaluation
 * changes a bit.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <random>

#include "classic/flux.h"
#include "classic/grid_fixture.h"

using classictest::Grid;

namespace {

// Expected values are computed from this figure, so it must agree with the gravity the kernels
// use.
constexpr double kG = 9.80655;

// Two cells side by side (x face) with the given terrain and depths.
struct Pair {
  const char* name;
  // Bed level and depth of the west cell (a) and the east cell (b); the water surface is z + h.
  double za, ha, zb, hb;
  // In m3/s, positive from a to b, that is eastward.
  double expected_Q;
};

// dx = 10, n = 0.05: a face with head difference dh and flow depth h carries
// Q = h^(5/3) sqrt(dh / dx) dx / n.
double Manning(double h, double dh) { return std::pow(h, 5.0 / 3.0) * std::sqrt(dh / 10.0) * 10.0 / 0.05; }

TEST(AdaptiveFlux, ManningDischargeAcrossOneFace) {
  // The square root is replaced by a straight line below a head difference of 0.002. Both forms
  // give the same flow at 0.002, but at 0.001 the line gives 1.41 m3/s where the root would give
  // 2.0.
  const double lin = std::sqrt(10.0 / 0.002) * (0.001 / 10.0) * 10.0 / 0.05;  // linearised slope term
  // Flow depth is the higher water surface minus the higher bed. In the step case the surfaces are
  // 1.0 and 0.99 and the higher bed is 0.99, which leaves 0.01 m; the film leaves only 0.001 m,
  // which counts as dry.
  const Pair cases[] = {
      {"downhill east", 0, 1.0, 0, 0.9, 20.0},
      {"downhill west", 0, 0.9, 0, 1.0, -20.0},
      {"level surfaces over a step", 0, 1.0, 0.5, 0.5, 0.0},
      {"film on a high step", 1.0, 0.001, 0, 0.5, 0.0},
      {"flow over a step uses depth above the step", 0, 1.0, 0.99, 0.0, Manning(0.01, 0.01)},
      {"flow depth capped at 10 m", 0, 20.0, 0, 19.9, Manning(10.0, 0.1)},
      {"head difference below dhlin is linearised", 0, 1.0, 0, 0.999, lin},
  };
  for (const Pair& c : cases) {
    Grid g(2, 1);
    g.pars.fpfric = 0.05;
    g.DEM = {c.za, c.zb};
    g.H = {c.ha, c.hb};
    g.Bind();
    double m = 1e9;
    // The tolerance has an absolute and a relative part, so the zero-flow cases do not demand an
    // exact match: 1e-12 at Q = 0, about 2.1e-11 at Q = 20.
    EXPECT_NEAR(CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m), c.expected_Q,
                1e-12 * (1 + std::fabs(c.expected_Q)))
        << c.name;
  }
}

TEST(AdaptiveFlux, StableStepAndFlowLimiter) {
  Grid g(2, 1);
  g.pars.fpfric = 0.05;
  g.H = {1.0, 0.9};
  g.Bind();
  // D = h^(5/3) / (2 n sqrt(S)) = 100, step 0.25 dx^2 / D = 0.25.
  double m = 1e9;
  CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m);
  EXPECT_DOUBLE_EQ(m, 0.25);

  // Non-adaptive, steep: Manning gives 63 m3/s, the limiter dx^2 dh / (8 dt) = 1.25.
  g.UseAdaptOff();
  // The new list has the same length, so the vector keeps its storage and no second Bind is made.
  g.H = {1.0, 0.0};
  g.solver.Tstep = 10.0;
  m = 1e9;
  EXPECT_DOUBLE_EQ(CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m), 1.25);
  // Face 0 is the west edge, so index 1 is the face between the two cells.
  EXPECT_DOUBLE_EQ(g.limited_qx[1], 1.25);
  // Without adaptive stepping the kernel leaves the caller's minimum alone; the limiter works from
  // solver.Tstep instead.
  EXPECT_EQ(m, 1e9);
  // The reverse flow on the y twin is limited with its own sign.
  Grid v(1, 2);
  v.UseAdaptOff();
  v.H = {0.0, 1.0};
  v.solver.Tstep = 10.0;
  v.Bind();
  EXPECT_DOUBLE_EQ(CalcFPQy(0, 0, &v.states, &v.pars, &v.solver, &v.arrays, &m), -1.25);
  // Face arrays have a stride of xsz + 1, here 2, so index 2 is the face between row 0 and row 1.
  EXPECT_DOUBLE_EQ(v.limited_qy[2], -1.25);
}

// A mask of -1 means no channel. Two masked sides block the face, and so does a single masked side
// whose value is 0; a single masked side with a larger value lets water through.
TEST(AdaptiveFlux, ChannelCellsCarryNoFloodplainFlowExceptPastTheirFirstCell) {
  struct {
    int ma, mb;
    bool flows;
  } cases[] = {{-1, -1, true}, {-1, 0, false}, {0, -1, false}, {-1, 3, true}, {2, -1, true}, {1, 2, false}};
  for (const auto& c : cases) {
    Grid g(2, 1);
    g.H = {1.0, 0.9};
    g.channel_mask = {c.ma, c.mb};
    g.Bind();
    double m = 1e9;
    const double Q = CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m);
    EXPECT_EQ(Q != 0.0, c.flows) << c.ma << " " << c.mb;
  }
}

TEST(AdaptiveFlux, VelocityIsDischargePerWidthAndDepth) {
  Grid g(2, 1);
  g.states.voutput = 1;
  g.pars.fpfric = 0.05;
  g.H = {1.0, 0.9};
  g.Bind();
  double m = 1e9;
  CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m);
  EXPECT_DOUBLE_EQ(g.Vx[1], 2.0);  // 20 m3/s over 10 m width and 1 m depth
  EXPECT_DOUBLE_EQ(g.maxVx[1], 2.0);
  g.H = {0.9, 0.9};  // no flow: velocity 0, maximum kept
  CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m);
  EXPECT_EQ(g.Vx[1], 0.0);
  EXPECT_DOUBLE_EQ(g.maxVx[1], 2.0);
}

// Face between (1, 1) and (2, 1) of a 4 x 3 grid, dx = 10, n = 0.05, dt = 1,
// both cells 1 m deep on flat ground with the east cell 0.1 m lower:
// S = -0.01 and the gravity term g dt h S = -0.0980655.
struct InertiaCase {
  const char* name;
  // Old unit discharges: q0 on the face itself, qw and qe on the next x faces to the west and
  // east, cross on the four surrounding y faces. A theta below 1 shifts weight from q0 to the mean
  // of qw and qe.
  double q0, qw, qe, cross, theta;
  int friction_2d;
  double expected_q;
};

// In the theta case the numerator is 0.4 + 0.098 + 0.16 = 0.658, and friction brings it to about
// 0.650. In the uphill case the weighted sum is 0.098 - 5, which runs against the slope, so the
// kernel drops the neighbours and returns q0 plus the gravity term, 0.098.
TEST(AccelerationFlux, LocalInertiaUnitDischarge) {
  const double grav = kG * 0.01;
  const double fric = kG * 0.0025;  // g dt n^2 / h^(7/3) with h = 1
  const InertiaCase cases[] = {
      {"first step, no old flow", 0, 0, 0, 0, 1.0, 1, grav},
      {"old flow with 1-D friction", 0.5, 0, 0, 0, 1.0, 1, (0.5 + grav) / (1 + fric * 0.5)},
      {"cross flow adds to the friction", 0.5, 0, 0, 0.4, 1.0, 1,
       (0.5 + grav) / (1 + fric * std::sqrt(0.25 + 0.16))},
      {"1Dfriction ignores cross flow", 0.5, 0, 0, 0.4, 1.0, 0, (0.5 + grav) / (1 + fric * 0.5)},
      {"theta weights the neighbours", 0.5, 1.0, 0.6, 0, 0.8, 1,
       (0.8 * 0.5 + grav + 0.5 * 0.2 * 1.6) / (1 + fric * 0.5)},
      {"uphill result falls back to the unweighted form", 0, -5.0, -5.0, 0, 0.0, 1, grav},
  };
  for (const InertiaCase& c : cases) {
    Grid g(4, 3);
    g.UseAcceleration();
    g.pars.fpfric = 0.05;
    g.solver.Tstep = 1.0;
    g.solver.theta = c.theta;
    g.solver.friction_2d = c.friction_2d;
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 4; i++) g.H[g.Cell(i, j)] = 1.0;
    g.DEM[g.Cell(2, 1)] = -0.1;
    g.H[g.Cell(2, 1)] = 1.0;
    g.DEM[g.Cell(1, 1)] = 0.0;
    // hflow is the depth above the higher bed: 1 m.
    const int f = g.XFace(2, 1);
    g.Qx_old[f] = c.q0;
    g.Qx_old[f - 1] = c.qw;
    g.Qx_old[f + 1] = c.qe;
    // These are the north and south faces of both cells. All four hold the same value, so their
    // mean is that value and the friction uses the speed sqrt(q0^2 + cross^2).
    for (int e : {g.YFace(1, 1), g.YFace(2, 1), g.YFace(1, 2), g.YFace(2, 2)}) g.Qy_old[e] = c.cross;
    g.Bind();
    // The kernel is addressed by the cell west of the face, so (1, 1) yields the face stored at
    // XFace(2, 1).
    const double Q = CalcFPQxAcc(1, 1, &g.states, &g.pars, &g.solver, &g.arrays);
    EXPECT_NEAR(Q, c.expected_q * 10.0, 1e-12) << c.name;
  }
}

// A slope exactly at the threshold already stops the flow while routing is on. The second call, on
// the same water with routing off, shows that nothing else was blocking it.
TEST(AccelerationFlux, RoutingSlopeThresholdStopsInertialFlow) {
  Grid g(2, 1);
  g.UseAcceleration();
  g.states.routing = 1;
  g.DEM = {1.0, 0.0};
  g.H = {0.5, 0.5};  // dh = 1, |S| = 0.1 = routesfthresh
  g.Bind();
  EXPECT_EQ(CalcFPQxAcc(0, 0, &g.states, &g.pars, &g.solver, &g.arrays), 0.0);
  g.states.routing = 0;
  EXPECT_GT(CalcFPQxAcc(0, 0, &g.states, &g.pars, &g.solver, &g.arrays), 0.0);
}

// The calls build on each other, since each starts from the Tstep the last one left. The dry call
// resets it to initial_tstep, which has to exceed the 1.58 s expected from 2 m of water; counting
// the 9 m channel cell would give 0.75 s.
TEST(TimeStep, AccelerationStepFromDeepestFloodplainCell) {
  Grid g(3, 2);
  g.solver.Tstep = 10.0;
  CalcT(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.solver.Tstep, g.solver.initial_tstep);  // dry

  g.H[g.Cell(1, 1)] = 2.0;
  g.H[g.Cell(2, 0)] = 9.0;
  g.channel_mask[g.Cell(2, 0)] = 4;  // a deeper channel cell does not count
  CalcT(&g.pars, &g.solver, &g.arrays);
  EXPECT_DOUBLE_EQ(g.solver.Tstep, 0.7 * 10.0 / std::sqrt(2.0 * kG));

  g.solver.Tstep = 0.5;  // never above the step it starts from
  CalcT(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.solver.Tstep, 0.5);
}

// A grid of uneven terrain with some wet, some dry cells.
void FillUneven(Grid* g, unsigned seed) {
  // A fixed seed repeats the same terrain, so two grids of equal size filled with one seed are
  // identical.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> z(0.0, 0.5), h(0.0, 0.6), q(-0.3, 0.3);
  for (size_t c = 0; c < g->H.size(); c++) {
    g->DEM[c] = z(rng);
    const double d = h(rng);
    g->H[c] = d < 0.1 ? 0.0 : d;
  }
  // One index serves both arrays because x and y faces share the same padded (xsz + 1) by (ysz +
  // 1) layout.
  for (size_t f = 0; f < g->Qx_old.size(); f++) {
    g->Qx_old[f] = q(rng);
    g->Qy_old[f] = q(rng);
  }
}

// The grid mirrored across its diagonal: x faces become y faces.
Grid Transposed(const Grid& a) {
  const int xsz = a.pars.xsz, ysz = a.pars.ysz;
  Grid b(ysz, xsz);
  // Only the states are copied. Changes to pars or solver must be made on both grids by the
  // caller, as the twin test does with Tstep.
  b.states = a.states;
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) {
      b.DEM[b.Cell(j, i)] = a.DEM[a.Cell(i, j)];
      b.H[b.Cell(j, i)] = a.H[a.Cell(i, j)];
    }
  for (int j = 0; j <= ysz; j++)
    for (int i = 0; i <= xsz; i++) {
      // The mirrored grid has ysz columns, so its face stride is ysz + 1 and the indices swap
      // roles.
      b.Qy_old[j + i * (ysz + 1)] = a.Qx_old[i + j * (xsz + 1)];
      b.Qx_old[j + i * (ysz + 1)] = a.Qy_old[i + j * (xsz + 1)];
    }
  b.Bind();
  return b;
}

// Mode 0 keeps the grid's initial adaptive formulation.
void SetMode(Grid* g, int mode) {
  if (mode == 1) g->UseAdaptOff();
  if (mode == 2) g->UseAcceleration();
}

TEST(FloodplainQ, LakeAtRestOverUnevenTerrainInEveryFormulation) {
  for (int mode = 0; mode < 3; mode++) {
    Grid g(6, 5);
    SetMode(&g, mode);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> z(0, 24);
    for (size_t c = 0; c < g.H.size(); c++) {
      // Beds are sixteenths from 0 to 1.5, so bed plus depth is exactly 2.0 in binary. A rounding
      // error here would create a tiny head difference and break the exact zero checks.
      g.DEM[c] = z(rng) / 16.0;  // levels whose sums with the depths are exact
      g.H[c] = std::max(0.0, 2.0 - g.DEM[c]);
    }
    // The island's dry surface at 2.5 stands above the lake at 2.0, so there is a head difference,
    // but the flow depth above its bed is zero.
    g.DEM[g.Cell(3, 2)] = 2.5;  // an island stays dry
    g.H[g.Cell(3, 2)] = 0.0;
    g.solver.Tstep = g.solver.initial_tstep;
    FloodplainQ(&g.states, &g.pars, &g.solver, &g.arrays, &g.sgc);
    for (size_t f = 0; f < g.Qx.size(); f++) {
      EXPECT_EQ(g.Qx[f], 0.0) << mode;
      EXPECT_EQ(g.Qy[f], 0.0) << mode;
    }
    // With no face flowing, nothing shortens the step in the first two modes.
    if (mode != 2) {
      EXPECT_EQ(g.solver.Tstep, g.solver.initial_tstep);
    }
  }
}

TEST(FloodplainQ, XAndYTwinsAgreeOnTheTransposedGrid) {
  for (int mode = 0; mode < 3; mode++) {
    Grid a(7, 5);
    SetMode(&a, mode);
    FillUneven(&a, 11 + mode);
    Grid b = Transposed(a);
    a.solver.Tstep = b.solver.Tstep = 5.0;
    FloodplainQ(&a.states, &a.pars, &a.solver, &a.arrays, &a.sgc);
    FloodplainQ(&b.states, &b.pars, &b.solver, &b.arrays, &b.sgc);
    EXPECT_DOUBLE_EQ(a.solver.Tstep, b.solver.Tstep) << mode;
    int nonzero = 0;
    for (int j = 0; j < 5; j++)
      for (int i = 0; i <= 7; i++) {
        EXPECT_DOUBLE_EQ(a.Qx[i + j * 8], b.Qy[j + i * 6]) << mode << " " << i << " " << j;
        nonzero += a.Qx[i + j * 8] != 0.0;
      }
    for (int j = 0; j <= 5; j++)
      for (int i = 0; i < 7; i++) EXPECT_DOUBLE_EQ(a.Qy[i + j * 8], b.Qx[j + i * 6]);
    // Guards against an empty comparison, since two grids without any flow would also agree.
    EXPECT_GT(nonzero, 5) << mode;
  }
}

TEST(FloodplainQ, DryFacesAndUnselectedModeCarryNothing) {
  Grid g(4, 3);
  g.states.voutput = 1;
  FillUneven(&g, 5);
  g.H.assign(g.H.size(), 0.001);  // at the threshold: dry
  // The preset 7 tells a face the sweep sets to zero from one it never touches: interior faces
  // must lose it, edge faces must keep it.
  g.Qx.assign(g.Qx.size(), 7.0);
  g.Vx.assign(g.Vx.size(), 7.0);
  g.Bind();
  FloodplainQ(&g.states, &g.pars, &g.solver, &g.arrays, &g.sgc);
  for (int j = 0; j < 3; j++)
    for (int i = 1; i < 4; i++) {
      EXPECT_EQ(g.Qx[g.XFace(i, j)], 0.0);
      EXPECT_EQ(g.Vx[g.XFace(i, j)], 0.0);
    }
  EXPECT_EQ(g.Qx[g.XFace(0, 0)], 7.0);  // edge faces are left to the boundaries

  Grid n(4, 3);
  FillUneven(&n, 6);
  // With adaptive off and no other formulation chosen, even wet cells get no flow.
  n.states.adaptive = 0;
  FloodplainQ(&n.states, &n.pars, &n.solver, &n.arrays, &n.sgc);
  for (size_t f = 0; f < n.Qx.size(); f++) EXPECT_EQ(n.Qx[f] + n.Qy[f], 0.0);
}

TEST(FloodplainQ, OneRowAndOneColumnGrids) {
  Grid row(5, 1);
  row.H = {1.0, 0.8, 0.6, 0.4, 0.2};
  row.Bind();
  FloodplainQ(&row.states, &row.pars, &row.solver, &row.arrays, &row.sgc);
  for (int i = 1; i < 5; i++) EXPECT_GT(row.Qx[i], 0.0);
  for (double q : row.Qy) EXPECT_EQ(q, 0.0);

  Grid col(1, 5);
  col.H = {1.0, 0.8, 0.6, 0.4, 0.2};
  col.Bind();
  FloodplainQ(&col.states, &col.pars, &col.solver, &col.arrays, &col.sgc);
  // A single column has a face stride of 2, so Qy[j * 2] is the face above row j.
  for (int j = 1; j < 5; j++) EXPECT_DOUBLE_EQ(col.Qy[j * 2], row.Qx[j]);
  for (double q : col.Qx) EXPECT_EQ(q, 0.0);
}

TEST(FloodplainQ, SameResultsWithOneAndManyThreads) {
  for (int mode = 0; mode < 3; mode++) {
    Grid one(33, 41), many(33, 41);
    for (Grid* g : {&one, &many}) {
      SetMode(g, mode);
      FillUneven(g, 3);
      g->states.voutput = 1;
    }
    // The OpenMP thread count outlasts the test, so it is saved here and restored after the second
    // sweep.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    FloodplainQ(&one.states, &one.pars, &one.solver, &one.arrays, &one.sgc);
    omp_set_num_threads(std::max(threads, 4));
    FloodplainQ(&many.states, &many.pars, &many.solver, &many.arrays, &many.sgc);
    omp_set_num_threads(threads);
    EXPECT_EQ(one.solver.Tstep, many.solver.Tstep);
    // Comparing bytes is stricter than comparing doubles, as it also tells 0.0 from -0.0.
    EXPECT_EQ(0, std::memcmp(one.Qx.data(), many.Qx.data(), one.Qx.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(one.Qy.data(), many.Qy.data(), one.Qy.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(one.Vy.data(), many.Vy.data(), one.Vy.size() * sizeof(double)));
  }
}

TEST(UpdateQs, StoresUnitDischargesOnEveryFace) {
  Grid g(3, 2, 5.0);
  for (size_t f = 0; f < g.Qx.size(); f++) {
    g.Qx[f] = 2.0 * f;
    g.Qy[f] = -3.0 * f;
  }
  UpdateQs(&g.pars, &g.arrays);
  // Edge faces are included, hence the inclusive bound. With 5 m cells, face 4 holds Qx = 8 and
  // must store 1.6.
  for (int j = 0; j < 2; j++)
    for (int i = 0; i <= 3; i++) EXPECT_DOUBLE_EQ(g.Qx_old[i + j * 4], g.Qx[i + j * 4] / 5.0);
  for (int j = 0; j <= 2; j++)
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(g.Qy_old[i + j * 4], g.Qy[i + j * 4] / 5.0);
}

// The sweep computes whole rows of inertial faces at once; every face must
// carry exactly what the single-face kernel gives it, across block
// boundaries of long rows and with every option of the formulation.
TEST(FloodplainQ, AccelerationRowsEqualTheSingleFaceKernel) {
  struct Options {
    double theta;
    int friction_2d, routing, manning, voutput;
  } options[] = {{1.0, 1, 0, 0, 0}, {0.7, 1, 1, 1, 1}, {0.0, 0, 0, 1, 1}, {0.9, 0, 1, 0, 0}};
  for (const Options& o : options) {
    Grid g(300, 4);
    g.UseAcceleration();
    FillUneven(&g, 21);
    g.solver.Tstep = 2.0;
    g.solver.theta = o.theta;
    g.solver.friction_2d = o.friction_2d;
    g.states.routing = o.routing;
    g.pars.routesfthresh = 0.02;
    g.states.voutput = o.voutput;
    // The values cycle through 0, 1 and 2, so the row meets both kinds of masked cell beside
    // unmasked ones.
    for (int i = 40; i < 60; i++) g.channel_mask[g.Cell(i, 1)] = i % 3;  // a channel along row 1
    std::vector<double> manning(g.H.size());
    for (size_t c = 0; c < manning.size(); c++) manning[c] = 0.02 + 0.001 * (c % 37);
    // Arrays holds only a pointer, so the vector has to outlive the kernel calls below.
    g.arrays.manning = o.manning ? manning.data() : nullptr;
    FloodplainQ(&g.states, &g.pars, &g.solver, &g.arrays, &g.sgc);
    // Copies are needed because the single-face calls below write their velocities into g.Vx and
    // g.Vy, overwriting what the sweep stored.
    const std::vector<double> Qx = g.Qx, Qy = g.Qy, Vx = g.Vx, Vy = g.Vy;
    int flowing = 0;
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 300; i++) {
        // A face is compared only if at least one of its cells is deeper than the 0.001 dry
        // threshold, as the sweep gives faces between two dry cells no flow.
        const bool wet_x = i + 1 < 300 && (g.H[g.Cell(i, j)] > 0.001 || g.H[g.Cell(i + 1, j)] > 0.001);
        const bool wet_y = j + 1 < 4 && (g.H[g.Cell(i, j)] > 0.001 || g.H[g.Cell(i, j + 1)] > 0.001);
        if (wet_x) {
          const double Q = CalcFPQxAcc(i, j, &g.states, &g.pars, &g.solver, &g.arrays);
          ASSERT_EQ(0, std::memcmp(&Q, &Qx[g.XFace(i + 1, j)], sizeof Q)) << i << " " << j;
          ASSERT_EQ(0, std::memcmp(&g.Vx[g.XFace(i + 1, j)], &Vx[g.XFace(i + 1, j)], sizeof Q));
          flowing += Q != 0.0;
        }
        if (wet_y) {
          const double Q = CalcFPQyAcc(i, j, &g.states, &g.pars, &g.solver, &g.arrays);
          ASSERT_EQ(0, std::memcmp(&Q, &Qy[g.YFace(i, j + 1)], sizeof Q)) << i << " " << j;
          ASSERT_EQ(0, std::memcmp(&g.Vy[g.YFace(i, j + 1)], &Vy[g.YFace(i, j + 1)], sizeof Q));
        }
      }
    EXPECT_GT(flowing, 300);
  }
}

}  // namespace
