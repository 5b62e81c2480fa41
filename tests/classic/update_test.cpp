#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>

#include "classic/grid_fixture.h"
#include "classic/update.h"

using classictest::Grid;

namespace {

// Cell (1, 1) of a 3 x 3 grid, 0.1 m deep on 100 m2: 10 m3 stored.  It
// sends 1 m3/s east and 1 m3/s south and receives 0.5 m3/s from the north
// cell, which holds 100 m3.
void Drain(Grid* g, double dt) {
  g->H[g->Cell(1, 1)] = 0.1;
  g->H[g->Cell(1, 0)] = 1.0;
  g->Qx[g->XFace(2, 1)] = 1.0;
  g->Qy[g->YFace(1, 2)] = 1.0;
  g->Qy[g->YFace(1, 1)] = 0.5;
  g->solver.Tstep = dt;
}

TEST(DryCheck, ScalesOutflowsOnlyOfACellThatWouldRunDry) {
  Grid keep(3, 3);
  Drain(&keep, 1.0);  // loses 1.5 m3 of 10
  DryCheck(&keep.pars, &keep.solver, &keep.arrays);
  EXPECT_EQ(keep.Qx[keep.XFace(2, 1)], 1.0);
  EXPECT_EQ(keep.Qy[keep.YFace(1, 2)], 1.0);

  Grid scaled(3, 3);
  Drain(&scaled, 10.0);  // would lose 15 m3 of 10: outflows scaled by 2/3
  DryCheck(&scaled.pars, &scaled.solver, &scaled.arrays);
  EXPECT_DOUBLE_EQ(scaled.Qx[scaled.XFace(2, 1)], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(scaled.Qy[scaled.YFace(1, 2)], 2.0 / 3.0);
  EXPECT_EQ(scaled.Qy[scaled.YFace(1, 1)], 0.5);
  // The cell no longer loses more than it holds.
  const double lost = (scaled.Qx[scaled.XFace(2, 1)] + scaled.Qy[scaled.YFace(1, 2)] -
                       scaled.Qy[scaled.YFace(1, 1)]) * 10.0;
  EXPECT_LE(lost, 10.0);

  // A film at or below the depth threshold is scaled too: 0.001 m on 100 m2
  // holds 0.1 m3 of the 15 m3 it would lose, and an empty cell gives nothing.
  for (const double h : {0.001, 0.0}) {
    SCOPED_TRACE(h);
    Grid film(3, 3);
    Drain(&film, 10.0);
    film.H[film.Cell(1, 1)] = h;
    DryCheck(&film.pars, &film.solver, &film.arrays);
    const double f = h * 100.0 / 15.0;
    EXPECT_DOUBLE_EQ(film.Qx[film.XFace(2, 1)], f);
    EXPECT_DOUBLE_EQ(film.Qy[film.YFace(1, 2)], f);
    EXPECT_EQ(film.Qy[film.YFace(1, 1)], 0.5);
    UpdateH(&film.states, &film.pars, &film.solver, &film.bcs, &film.arrays);
    // no clip at 0: the cell ends with what it held plus 5 m3 in, 20 f m3 out
    EXPECT_NEAR(film.H[film.Cell(1, 1)], h + (5.0 - 20.0 * f) / 100.0, 1e-15);
  }
}

TEST(DryCheck, ChainDrainingAgainstRowOrderEndsWithNoCellShort) {
  // Three cells of one row, 0.05 m deep on 100 m2 (5 m3 each), pass 2 m3/s
  // westwards, cell 2 -> 1 -> 0 -> out of the west edge, for 10 s.  Cell 2
  // can give only 5 m3 (-0.5 m3/s); cell 1 then holds 5 + 5 m3 and may send
  // 10 m3 (-2/3 after its own scaling, V / -N = 5 / 15); cell 0 holds 5 +
  // 6.67 m3 and may send it all (scaled by 5 / 13.33 = 0.375).  Cells 1 and 0
  // come first in row order, so a single sweep would leave them short.
  Grid g(3, 1);
  for (int i = 0; i < 3; i++) g.H[g.Cell(i, 0)] = 0.05;
  for (int i = 0; i < 3; i++) g.Qx[g.XFace(i, 0)] = -2.0;
  g.solver.Tstep = 10.0;
  DryCheck(&g.pars, &g.solver, &g.arrays);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(2, 0)], -0.5);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(1, 0)], -2.0 / 3.0);
  EXPECT_DOUBLE_EQ(g.Qx[g.XFace(0, 0)], -0.75);
  UpdateH(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  // The 15 m3 held before are the 7.5 m3 left plus the 7.5 m3 that left.
  double left = 0.0;
  for (int i = 0; i < 3; i++) {
    EXPECT_GE(g.H[g.Cell(i, 0)], 0.0);
    left += g.H[g.Cell(i, 0)] * g.pars.cell_area;
  }
  EXPECT_NEAR(left - g.Qx[g.XFace(0, 0)] * 10.0, 15.0, 1e-12);
  EXPECT_NEAR(g.H[g.Cell(2, 0)], 0.0, 1e-15);
}

TEST(DryCheck, NoCellLosesMoreThanItHoldsOnAShallowGrid) {
  // Random shallow depths and discharges: the check only shrinks outgoing
  // discharges, keeps their signs, and afterwards no cell, films included, loses more in
  // the step than it holds; the same with 1 and with 4 threads.
  Grid a(40, 30), b(40, 30), orig(40, 30);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> h(0.0, 0.02), q(-0.5, 0.5);
  for (size_t c = 0; c < a.H.size(); c++) a.H[c] = b.H[c] = h(rng);
  for (size_t f = 0; f < a.Qx.size(); f++) {
    a.Qx[f] = b.Qx[f] = orig.Qx[f] = q(rng);
    a.Qy[f] = b.Qy[f] = orig.Qy[f] = q(rng);
  }
  a.solver.Tstep = b.solver.Tstep = 2.0;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  DryCheck(&a.pars, &a.solver, &a.arrays);
  omp_set_num_threads(4);
  DryCheck(&b.pars, &b.solver, &b.arrays);
  omp_set_num_threads(threads);
  int changed = 0;
  for (size_t f = 0; f < a.Qx.size(); f++) {
    ASSERT_EQ(a.Qx[f], b.Qx[f]) << f;
    ASSERT_EQ(a.Qy[f], b.Qy[f]) << f;
    for (const auto& [now, was] : {std::pair{a.Qx[f], orig.Qx[f]}, std::pair{a.Qy[f], orig.Qy[f]}}) {
      EXPECT_LE(std::fabs(now), std::fabs(was));
      EXPECT_GE(now * was, 0.0);
      changed += now != was;
    }
  }
  EXPECT_GT(changed, 0);
  for (int j = 0; j < 30; j++)
    for (int i = 0; i < 40; i++) {
      const double H = a.H[a.Cell(i, j)];
      const double N = (a.Qx[a.XFace(i, j)] - a.Qx[a.XFace(i + 1, j)] + a.Qy[a.YFace(i, j)] -
                        a.Qy[a.YFace(i, j + 1)]) * 2.0;
      EXPECT_GE(N + H * a.pars.cell_area, -1e-12 * H * a.pars.cell_area) << i << " " << j;
    }
}

TEST(UpdateH, FaceFluxesConserveVolumeOnAClosedGrid) {
  Grid g(20, 15);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> h(1.0, 2.0), q(-0.5, 0.5);
  for (double& d : g.H) d = h(rng);
  for (int j = 0; j <= 15; j++)
    for (int i = 0; i <= 20; i++) {
      if (i > 0 && i < 20 && j < 15) g.Qx[i + j * 21] = q(rng);
      if (j > 0 && j < 15 && i < 20) g.Qy[i + j * 21] = q(rng);
    }
  g.channel_mask[g.Cell(4, 4)] = 0;  // left to the channel solver
  const double h_channel = g.H[g.Cell(4, 4)];
  double before = 0.0, flux_into_channel = 0.0;
  for (double d : g.H) before += d;
  flux_into_channel = g.Qx[g.XFace(4, 4)] - g.Qx[g.XFace(5, 4)] + g.Qy[g.YFace(4, 4)] -
                      g.Qy[g.YFace(4, 5)];
  g.solver.Tstep = 3.0;
  UpdateH(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  double after = 0.0;
  for (double d : g.H) after += d;
  EXPECT_EQ(g.H[g.Cell(4, 4)], h_channel);
  EXPECT_NEAR((after - before) * g.pars.cell_area, -flux_into_channel * 3.0, 1e-10);
}

// Points the grid's point boundaries at the given arrays.
void SetPoints(Grid* g, int count, int* cols, int* rows, int* types, double* values,
               TimeSeries** series) {
  g->bcs.point_count = count;
  g->bcs.point_col = cols;
  g->bcs.point_row = rows;
  g->bcs.point_type = types;
  g->bcs.point_value = values;
  g->bcs.point_series = series;
}

TEST(UpdateH, PointDischargesAndLevels) {
  Grid g(3, 3);
  int cols[] = {0, 1, 2, 2}, rows[] = {0, 1, 2, 0}, types[] = {BC_QFIX, BC_QFIX, BC_HFIX, BC_QVAR};
  double values[] = {0.5, -0.1, 1.5, -1.0};
  // The QVAR point's series rises from 0 to 1 m2/s over 10 s; at t = 5 it gives 0.5.
  double times[] = {0.0, 10.0}, series_values[] = {0.0, 1.0};
  TimeSeries ramp{times, series_values, 2};
  TimeSeries* series[] = {nullptr, nullptr, nullptr, &ramp};
  SetPoints(&g, 4, cols, rows, types, values, series);
  g.solver.t = 5.0;
  g.H[g.Cell(1, 1)] = 1.0;
  g.DEM[g.Cell(2, 2)] = 2.0;  // level 1.5 below the terrain: emptied
  g.H[g.Cell(2, 2)] = 0.3;
  g.solver.Tstep = 2.0;
  UpdateH(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  EXPECT_DOUBLE_EQ(g.H[g.Cell(0, 0)], 0.5 * 10 * 2 / 100.0);  // 5 m3/s for 2 s on 100 m2
  EXPECT_DOUBLE_EQ(g.H[g.Cell(1, 1)], 1.0 - 0.1 * 10 * 2 / 100.0);
  EXPECT_EQ(g.H[g.Cell(2, 2)], 0.0);
  EXPECT_DOUBLE_EQ(g.H[g.Cell(2, 0)], 0.5 * 10 * 2 / 100.0);
  EXPECT_DOUBLE_EQ(g.bcs.point_Qin, 5.0 + 5.0);
  EXPECT_DOUBLE_EQ(g.bcs.point_Qout, -1.0 - 0.3 * 100 / 2.0);
}

TEST(UpdateH, SinkBooksOnlyTheWaterItsCellHeld) {
  // Cell (1, 1) holds 1 m3 and receives 0.5 m3/s from the west for 2 s; its
  // sink of 5 m3/s (0.5 m2/s over 10 m) can take only those 2 m3, so it books
  // -1 m3/s.  The sink in cell (0, 2) (0.1 m2/s, 2 m3 of 10 m3) books in full.
  Grid g(3, 3);
  int cols[] = {1, 0}, rows[] = {1, 2}, types[] = {BC_QFIX, BC_QFIX};
  double values[] = {-0.5, -0.1};
  TimeSeries* series[] = {nullptr, nullptr};
  SetPoints(&g, 2, cols, rows, types, values, series);
  g.H[g.Cell(1, 1)] = 0.01;
  g.H[g.Cell(0, 1)] = 0.5;
  g.H[g.Cell(0, 2)] = 0.1;
  g.Qx[g.XFace(1, 1)] = 0.5;
  g.solver.Tstep = 2.0;
  double before = 0.0, after = 0.0;
  for (double h : g.H) before += h * g.pars.cell_area;
  UpdateH(&g.states, &g.pars, &g.solver, &g.bcs, &g.arrays);
  for (double h : g.H) after += h * g.pars.cell_area;
  EXPECT_EQ(g.H[g.Cell(1, 1)], 0.0);
  EXPECT_DOUBLE_EQ(g.H[g.Cell(0, 2)], 0.08);
  EXPECT_DOUBLE_EQ(g.bcs.point_Qout, -1.0 - 1.0);
  EXPECT_NEAR(after - before, g.bcs.point_Qout * 2.0, 1e-12);
}

TEST(UpdateV, HazardOfStillAndMovingWater) {
  Grid g(2, 1);
  g.H = {0.4, 0.8};
  g.Vx = std::vector<double>(g.Vx.size(), 0.0);
  g.Vx[1] = -3.0;  // between the two cells
  g.Vy[1] = 4.0;   // south face of cell 1
  g.Bind();
  UpdateV(&g.pars, &g.arrays);
  EXPECT_DOUBLE_EQ(g.maxVc[0], 3.0);
  EXPECT_DOUBLE_EQ(g.maxVc[1], 5.0);
  EXPECT_DOUBLE_EQ(g.maxVcd[1], 0.8);
  EXPECT_DOUBLE_EQ(g.maxHaz[1], (5.0 + 1.5) * 0.8);
  g.Vx.assign(g.Vx.size(), 0.0);
  g.Vy.assign(g.Vy.size(), 0.0);
  g.H = {2.0, 0.1};
  g.Bind();
  UpdateV(&g.pars, &g.arrays);
  EXPECT_DOUBLE_EQ(g.maxHaz[0], 1.5 * 2.0);  // still water
  EXPECT_DOUBLE_EQ(g.maxVc[1], 5.0);        // maxima kept
  EXPECT_DOUBLE_EQ(g.maxVcd[1], 0.8);
}

TEST(DomainVol, FloodplainVolumeIndependentOfThreads) {
  Grid g(37, 53);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> h(0.0, 3.0);
  double expected = 0.0;
  for (size_t c = 0; c < g.H.size(); c++) g.H[c] = h(rng);
  g.channel_mask[5] = 2;
  for (size_t c = 0; c < g.H.size(); c++)
    if (g.channel_mask[c] == -1) expected += g.H[c] * 100.0;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const double one = DomainVol(&g.states, &g.pars, nullptr, &g.arrays, nullptr);
  omp_set_num_threads(std::max(threads, 5));
  const double many = DomainVol(&g.states, &g.pars, nullptr, &g.arrays, nullptr);
  omp_set_num_threads(threads);
  EXPECT_EQ(one, many);
  EXPECT_NEAR(one, expected, 1e-9 * expected);
}

}  // namespace
