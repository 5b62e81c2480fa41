// Rain, routing, infiltration and evaporation on tiny grids: the booked
// volumes must equal the change of stored water.
#include "classic/rain.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>

#include "classic/bc_fixture.h"
#include "classic/porosity.h"

using bctest::Grid;
using bctest::Series;

namespace {

TEST(Rain, AddsTheStepDepthToEveryCellButWalls) {
  Grid g(3, 3);
  g.DEM[g.Cell(1, 1)] = kWallElevation;
  g.H[g.Cell(2, 2)] = 0.3;
  Series rate({0.0, 100.0}, {0.0, 2e-5});  // 1e-5 m/s at t = 50
  g.arrays.rain_series = &rate.ts;
  g.solver.t = 50.0;
  g.solver.Tstep = 10.0;
  g.pars.rain_total = 1.0;
  Rainfall(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.H[g.Cell(1, 1)], 0.0);
  EXPECT_DOUBLE_EQ(g.H[g.Cell(0, 0)], 1e-4);
  EXPECT_DOUBLE_EQ(g.H[g.Cell(2, 2)], 0.3 + 1e-4);
  EXPECT_NEAR(g.pars.rain_total, 1.0 + 8 * 1e-4 * 100.0, 1e-12);
}

// A negative rate empties shallow cells: only the water actually removed is
// booked, so the rain total tracks the stored volume.
TEST(Rain, NegativeRateBooksOnlyTheWaterRemoved) {
  Grid g(2, 2);
  g.H = {0.004, 0.5, 0.0, 0.01};
  Series rate({0.0}, {-1e-3});
  g.arrays.rain_series = &rate.ts;
  g.solver.Tstep = 10.0;  // d = -0.01 m
  const double before = g.Volume();
  Rainfall(&g.pars, &g.solver, &g.arrays);
  EXPECT_EQ(g.H[0], 0.0);
  EXPECT_DOUBLE_EQ(g.H[1], 0.49);
  EXPECT_EQ(g.H[2], 0.0);
  EXPECT_EQ(g.H[3], 0.0);
  EXPECT_NEAR(g.pars.rain_total, -(0.004 + 0.01 + 0.0 + 0.01) * 100.0, 1e-12);
  EXPECT_NEAR(g.Volume() - before, g.pars.rain_total, 1e-12);
}

TEST(Rain, TotalIsTheSameForOneAndAllThreads) {
  const int nx = 37, ny = 211;
  auto run = [&](int threads, std::vector<double>* depths) {
    Grid g(nx, ny, 3.7);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> depth(0.0, 2.0);
    for (double& h : g.H) h = depth(gen);
    Series rate({0.0}, {1.234567e-5});
    g.arrays.rain_series = &rate.ts;
    g.solver.Tstep = 0.731;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (int step = 0; step < 5; step++) Rainfall(&g.pars, &g.solver, &g.arrays);
    omp_set_num_threads(saved);
    *depths = g.H;
    return g.pars.rain_total;
  };
  std::vector<double> h1, hn;
  const double one = run(1, &h1);
  const double all = run(std::max(2, omp_get_num_procs()), &hn);
  EXPECT_EQ(one, all);
  EXPECT_EQ(h1, hn);
}

// Routing on a 2 x 2 grid from cell (0,0), route time 100 s, step 10 s: a
// routed cell sends min(1, dt/T) of the depth it can give its target.
TEST(Routing, MovesTheTravelTimeShareOfTheAvailableDepth) {
  struct Case {
    const char* name;
    double z00, z10, z01;  // terrain of the cell, its east and its south neighbour
    double h00;
    int target;         // target of cell (0,0)
    double route_time;  // of cell (0,0)
    double moved;       // expected depth leaving (0,0)
  };
  const Case cases[] = {
      {"steep fall to the east", 2.0, 0.0, 0.0, 0.5, 1, 100.0, 0.1 * 0.5},
      {"steep rise to the east, lower target south", 1.0, 3.0, 0.0, 0.5, 2, 100.0, 0.1 * 0.5},
      {"steep, travel time shorter than the step", 2.0, 0.0, 0.0, 0.5, 1, 4.0, 0.5},
      {"flat and deep keeps its water", 0.0, 0.0, 0.0, 0.5, 1, 100.0, 0.0},
      {"shallow film on flat ground", 0.0, 0.0, 0.0, 0.0008, 1, 100.0, 0.1 * 0.0008},
      {"pit routes to itself", 2.0, 0.0, 0.0, 0.5, 0, 0.0, 0.0},
      {"lower than its target", 0.0, 3.0, 0.0, 0.0005, 1, 100.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(2, 2);
    g.states.routing = 1;
    g.DEM = {c.z00, c.z10, c.z01, 0.0};
    g.H[0] = c.h00;
    g.route_target[0] = c.target;
    g.route_time[0] = c.route_time;
    g.solver.Tstep = 10.0;
    Routing(&g.states, &g.pars, &g.solver, &g.arrays);
    EXPECT_NEAR(g.H[0], c.h00 - c.moved, 1e-15);
    if (c.target != 0) {
      EXPECT_NEAR(g.H[c.target], c.moved, 1e-15);
    }
    for (double b : g.route_buffer) EXPECT_EQ(b, 0.0);
  }
}

TEST(Routing, MoveIsLimitedByTheSurfaceDifferenceToTheTarget) {
  // cell 0.3 m above its target with 0.5 m of water: only 0.3 can go
  Grid g(2, 1);
  g.states.routing = 1;
  g.DEM = {0.0, 0.0};
  g.H = {0.8, 0.5};
  g.pars.routesfthresh = 0.01;  // 0.3 m over 10 m is steep
  g.route_target[0] = 1;
  g.route_time[0] = 10.0;
  g.solver.Tstep = 10.0;
  Routing(&g.states, &g.pars, &g.solver, &g.arrays);
  EXPECT_NEAR(g.H[0], 0.5, 1e-15);
  EXPECT_NEAR(g.H[1], 0.8, 1e-15);
}

// A random hillside falling to the south-east with the given wall cells;
// every other cell routes to the lower of its east and south neighbours.
void Hillside(Grid* g, std::mt19937* gen, const std::vector<int>& walls) {
  const int nx = g->xsz, ny = g->ysz;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) g->DEM[g->Cell(i, j)] = 5.0 - 0.4 * i - 0.3 * j + u(*gen);
  for (int c : walls) g->DEM[c] = kWallElevation;
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) {
      const int c = g->Cell(i, j);
      if (g->DEM[c] == kWallElevation) continue;
      // lowest of the east and south neighbours that exist and are no wall
      int best = c;
      for (int n : {i + 1 < nx ? c + 1 : -1, j + 1 < ny ? c + nx : -1})
        if (n >= 0 && g->DEM[n] < g->DEM[best]) best = n;
      g->route_target[c] = best;
      g->route_time[c] = 20.0 + 30.0 * u(*gen);
    }
}

// 80 steps of 7 s of rain and routing, the rain rate falling from rate to 0
// over 500 s.
void RainAndRoute(Grid* g, double rate) {
  g->states.routing = 1;
  g->states.rainfall = 1;
  Series series({0.0, 500.0}, {rate, 0.0});
  g->arrays.rain_series = &series.ts;
  g->solver.Tstep = 7.0;
  for (int step = 0; step < 80; step++) {
    Routing(&g->states, &g->pars, &g->solver, &g->arrays);
    g->solver.t += g->solver.Tstep;
  }
  g->arrays.rain_series = nullptr;
}

// Rain and routing over a random hillside with walls: every routed drop lands
// in a cell, so the stored volume equals the booked rain to round-off, and
// walls stay dry.
TEST(Routing, RainAndRoutingConserveWaterAndSkipWalls) {
  Grid g(12, 9);
  std::mt19937 gen(3);
  Hillside(&g, &gen, {g.Cell(4, 4), g.Cell(7, 2)});
  RainAndRoute(&g, 5e-5);
  EXPECT_EQ(g.H[g.Cell(4, 4)], 0.0);
  EXPECT_EQ(g.H[g.Cell(7, 2)], 0.0);
  for (double h : g.H) EXPECT_GE(h, 0.0);
  EXPECT_GT(g.pars.rain_total, 0.0);
  EXPECT_NEAR(g.Volume(), g.pars.rain_total, 1e-12 * g.pars.rain_total);
}

// A steeper hillside (0.2 m cells) of porous cells whose porosity changes
// every 1 m of depth, with one solid cell that stores nothing: routing moves
// volumes, so the porous storage still grows by the booked rain.
TEST(Routing, PorousCellsConserveWater) {
  const int levels = 4;
  Grid g(12, 9, 0.2);
  const int n = g.xsz * g.ysz, solid = g.Cell(6, 5);
  std::mt19937 gen(5);
  Hillside(&g, &gen, {});
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double& h : g.H) h = 0.6 + 2.0 * u(gen);  // routed depths cross the 1 m levels
  std::vector<double> porosity(static_cast<size_t>(n) * levels);
  for (double& p : porosity) p = 0.2 + 0.8 * u(gen);
  for (int l = 0; l < levels; l++) porosity[l * n + solid] = 0.0;
  g.arrays.porosity = porosity.data();
  g.states.porfile = 1;
  g.pars.porosity_method = POR_PVAR;
  g.pars.porosity_levels = levels;
  g.pars.porosity_step = 1.0;
  g.pars.porosity_max_height = levels - 1;
  // The solid cell lies far below its western neighbour, which routes to it.
  g.DEM[solid] = -10.0;
  g.route_target[solid - 1] = solid;
  auto stored = [&]() {
    double v = 0.0;
    for (int c = 0; c < n; c++) v += StoredVolume(c, g.H[c], &g.pars, &g.arrays);
    return v;
  };
  const double start = stored();
  RainAndRoute(&g, 5e-3);
  EXPECT_GT(g.pars.rain_total, 0.0);
  EXPECT_NEAR(stored() - start, g.pars.rain_total, 1e-12 * start);
}

// Infiltration and evaporation share one rule: each wet floodplain cell loses
// the step's depth, limited by its own water; the total books what left.
TEST(Losses, WetFloodplainCellsLoseTheStepDepthUpToTheirWater) {
  for (bool evaporation : {false, true}) {
    SCOPED_TRACE(evaporation ? "evaporation" : "infiltration");
    Grid g(2, 2);
    g.H = {0.5, 0.002, 0.001, 0.4};  // deep, shallower than the loss, dry, channel
    g.channel_mask[3] = 0;
    g.solver.Tstep = 10.0;
    g.solver.t = 30.0;
    Series rate({0.0, 60.0}, {0.0, 1e-3});  // 5e-4 m/s at t = 30
    double* total;
    if (evaporation) {
      g.arrays.evap_series = &rate.ts;
      Evaporation(&g.pars, &g.solver, &g.arrays);
      total = &g.pars.evaporation_total;
    } else {
      g.pars.infiltration_rate = 5e-4;
      Infiltration(&g.pars, &g.solver, &g.arrays);
      total = &g.pars.infiltration_total;
    }
    EXPECT_DOUBLE_EQ(g.H[0], 0.495);
    EXPECT_EQ(g.H[1], 0.0);
    EXPECT_EQ(g.H[2], 0.001);
    EXPECT_EQ(g.H[3], 0.4);
    EXPECT_NEAR(*total, (0.005 + 0.002) * 100.0, 1e-13);
  }
}

// A cell whose faces drain it in the step loses to the sinks only what
// the faces leave: 1 m3 (0.01 m on 100 m2) of which 0.8 m3 flows out in 10 s
// leaves 0.2 m3 to evaporate of the 0.5 m3 that 5e-4 m/s would take.
TEST(Losses, DrainingCellLosesOnlyWhatItsFacesLeave) {
  Grid g(2, 1);
  g.H = {0.01, 0.0};
  g.Qx[g.XFace(1, 0)] = 0.08;
  g.solver.Tstep = 10.0;
  Series rate({0.0, 60.0}, {5e-4, 5e-4});
  g.arrays.evap_series = &rate.ts;
  Evaporation(&g.pars, &g.solver, &g.arrays);
  EXPECT_NEAR(g.pars.evaporation_total, 0.2, 1e-15);
  EXPECT_NEAR(g.H[0], 0.008, 1e-15);
}

}  // namespace
