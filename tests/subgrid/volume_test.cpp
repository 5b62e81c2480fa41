// Volume and depth update of the sub-grid step, the outflow limiter and the
// time-step rule, on small models built by the sub-grid set-up.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>

#include "subgrid/geometry.h"
#include "subgrid/setup.h"
#include "subgrid/step.h"
#include "subgrid/structures.h"
#include "subgrid/subgrid_fixture.h"
#include "subgrid/volume.h"

namespace {

using subgridtest::SubGridFixture;

// A sub-grid model of the fixture's grids, depths and wet ranges set from
// its start volumes.
struct Model : SubGridFixture {
  SubGridModel m{};
  SubGridStepShared shared{};
  DamData dams{};
  using SubGridFixture::SubGridFixture;
  // H is the depth above the floodplain, from the bed in channel cells.
  void Build() {
    SubGridStartVolumes(&states, &pars, arrays_ptr(), &sgc);
    SubGridSetUp(&m, &states, &pars, &solver, &bcs, arrays_ptr(), &sgc, 0);
    AllocateRowPartials(&m);
    AllocateStepShared(&m, &shared);
    SGC2_InitHBounds(&m, solver.depththresh);
  }
  Arrays* arrays_ptr() { return &arrays; }
  int64_t I(int i, int j) const { return static_cast<int64_t>(j) * m.grid.pitch + i; }
  double Total() const {
    double v = 0.0;
    for (int j = 0; j < pars.ysz; j++)
      for (int i = 0; i < pars.xsz; i++) v += m.grid.volume[I(i, j)];
    return v;
  }
  void Step(double dt, double t = 0.0) {
    SubGridRun run{&states, &pars, &solver, &sgc, &files, &stage, &dams};
#pragma omp parallel num_threads(m.thread_count)
    {
      Do_Update(&m, &shared, &run, dt, t, solver.depththresh, solver.g, 0);
#pragma omp single
      {
        ResetFlowBounds(&m);
        SumStepTotals(&m, false, &shared.acc);
      }
    }
  }
};

TEST(SubGridDepths, ChannelCellsMeasureFromTheBankAndWideOnesKeepTheirLaw) {
  Model f(6, 3);
  f.Channel(1, 1, 3.0, 2.0);   // narrow: 3 m in 10 m cells
  f.Channel(2, 1, 3.0, 2.0);
  f.Channel(4, 1, 12.0, 2.0);  // wide: at least the cell size
  f.arrays.H[f.Cell(1, 1)] = 1.5;  // below the bank
  f.arrays.H[f.Cell(2, 1)] = 2.5;  // above it
  f.arrays.H[f.Cell(4, 1)] = 2.5;
  f.arrays.H[f.Cell(0, 1)] = 0.4;  // floodplain
  f.Build();
  const SubGridGrids& g = f.m.grid;
  EXPECT_NEAR(g.h[f.I(1, 1)], -0.5, 1e-14);
  EXPECT_NEAR(g.h[f.I(2, 1)], 0.5, 1e-14);  // (V - Vb) / A
  EXPECT_NEAR(g.h[f.I(4, 1)], 0.5, 1e-14);  // V / k - b, k = 12 m x 10 m
  EXPECT_NEAR(g.volume[f.I(4, 1)], 2.5 * 120.0, 1e-12);
  EXPECT_NEAR(g.h[f.I(0, 1)], 0.4, 1e-15);
  // Wet: columns 0 to 4 of row 1 hold water above their surface, not the
  // channel below its bank; the other rows are dry.
  EXPECT_EQ(f.m.bounds.wet[1].first, 0);
  EXPECT_EQ(f.m.bounds.wet[1].end, 5);
  EXPECT_EQ(f.m.bounds.wet[0].first, 6);
  EXPECT_EQ(f.m.bounds.wet[0].end, -1);
}

TEST(SubGridVolumes, ADryDomainWithoutRainStaysDryAndUntouched) {
  Model f(5, 4);
  f.Build();
  f.Step(50.0);
  for (int j = 0; j < 4; j++) {
    EXPECT_GE(f.m.bounds.flow[j].first, f.m.bounds.flow[j].end);
    for (int i = 0; i < 5; i++) EXPECT_EQ(f.m.grid.volume[f.I(i, j)], 0.0);
  }
  EXPECT_EQ(f.shared.acc.reduce_Hmax, 0.0);
}

TEST(SubGridVolumes, RainFallsOnEveryCellButWalls) {
  Model f(5, 4);
  f.Wall(2, 1);
  f.states.rainfall = 1;
  const double rate = 36.0 / 1000.0 / 3600.0;  // 36 mm/h
  TimeSeries rain{};
  double times[] = {0.0, 1e6}, values[] = {rate, rate};
  rain.time = times;
  rain.value = values;
  rain.count = 2;
  f.arrays.rain_series = &rain;
  f.Build();
  f.Step(100.0);
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 5; i++)
      EXPECT_NEAR(f.m.grid.volume[f.I(i, j)], (i == 2 && j == 1) ? 0.0 : 100.0 * rate * 100.0, 1e-12) << i << j;
  // Rain is booked as negative evaporation.
  EXPECT_NEAR(f.shared.acc.reduce_evap_loss, -19 * 100.0 * rate * 100.0, 1e-10);
  EXPECT_EQ(f.shared.acc.reduce_rain_total, 0.0);
}

TEST(SubGridVolumes, EvaporationBeyondTheWaterTakesExactlyTheWater) {
  Model f(3, 1);
  f.Wall(0, 0);  // nowhere to flow
  f.Wall(2, 0);
  f.arrays.H[f.Cell(1, 0)] = 0.002;
  f.states.evaporation = 1;
  TimeSeries evap{};
  double times[] = {1e6}, values[] = {1e-4};  // 0.1 mm/s until t = 1e6
  evap.time = times;
  evap.value = values;
  evap.count = 1;
  f.arrays.evap_series = &evap;
  f.Build();
  f.Step(100.0);  // 10 mm asked of 2 mm
  EXPECT_EQ(f.m.grid.volume[f.I(1, 0)], 0.0);
  EXPECT_NEAR(f.shared.acc.reduce_evap_loss, 0.002 * 100.0, 1e-15);
}

TEST(SubGridVolumes, EvaporationLowersAChannelBelowItsBank) {
  Model f(3, 1);
  f.Channel(1, 0, 4.0, 2.0);
  f.arrays.H[f.Cell(1, 0)] = 1.0;  // 1 m in the channel
  f.states.evaporation = 1;
  TimeSeries evap{};
  double times[] = {1e6}, values[] = {1e-5};
  evap.time = times;
  evap.value = values;
  evap.count = 1;
  f.arrays.evap_series = &evap;
  f.Build();
  f.Step(100.0);  // 1 mm from the channel's 4 m x 10 m surface
  EXPECT_NEAR(f.m.grid.volume[f.I(1, 0)], 40.0 * (1.0 - 0.001), 1e-12);
  EXPECT_NEAR(f.m.grid.h[f.I(1, 0)], -1.001, 1e-12);
  EXPECT_NEAR(f.shared.acc.reduce_evap_loss, 0.04, 1e-13);
}

// A cell drained over three faces in one long step: the limiter scales its
// outflows to what it holds, so no volume goes below 0 and the water is
// only moved.
TEST(SubGridLimiter, ACellDrainedThroughThreeFacesKeepsNoLessThanNothing) {
  Model f(3, 3);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) f.arrays.DEM[f.Cell(i, j)] = (i == 1 && j == 1) ? 0.0 : -2.0;
  f.Wall(1, 0);
  f.arrays.H[f.Cell(1, 1)] = 1.0;
  f.Build();
  const double before = f.Total();
  f.Step(200.0);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) EXPECT_GE(f.m.grid.volume[f.I(i, j)], 0.0) << i << j;
  EXPECT_NEAR(f.Total(), before, 1e-12 * before);
  // It gave all it had, shared between west, east and south.
  EXPECT_NEAR(f.m.grid.volume[f.I(1, 1)], 0.0, 1e-12);
  EXPECT_NEAR(f.m.grid.volume[f.I(0, 1)], f.m.grid.volume[f.I(2, 1)], 1e-12);
  EXPECT_GT(f.m.grid.volume[f.I(1, 2)], 0.0);
}

TEST(SubGridTimeStep, CourantStepCappedByTheInitialStepAndRejectedWhenUnusable) {
  // 10 m cells, 2.5 m deep: 10 / sqrt(2.5 g) x 1 x 0.7.
  EXPECT_DOUBLE_EQ(NextSubGridStep(10.0, 2.5, 0.0, 9.81, 1.0, 0.7, 100.0), 10.0 / std::sqrt(2.5 * 9.81) * 0.7);
  EXPECT_EQ(NextSubGridStep(10.0, 2.5, 0.0, 9.81, 1.0, 0.7, 1.0), 1.0);
  EXPECT_EQ(NextSubGridStep(10.0, 0.0, 0.0, 9.81, 1.0, 0.7, 7.0), 7.0);  // dry: the initial step
  EXPECT_DOUBLE_EQ(NextSubGridStep(10.0, 0.5, 2.5, 9.81, 1.0, 0.7, 100.0), 10.0 / std::sqrt(2.5 * 9.81) * 0.7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double step;
    bool usable;
  } cases[] = {{1.0, true},
               {1e-300, true},
               {0.0, false},
               {-1.0, false},
               {nan, false},
               {std::numeric_limits<double>::infinity(), false},
               {NextSubGridStep(10.0, nan, 0.0, 9.81, 1.0, 0.7, 10.0), false},
               {NextSubGridStep(0.0, 1.0, 0.0, 9.81, 1.0, 0.7, 10.0), false}};
  for (const auto& c : cases) EXPECT_EQ(IsUsableStep(c.step), c.usable) << c.step;
}

TEST(SubGridTimeStep, EvaporationRateIsTheNextSampleAndStopsAfterTheLast) {
  TimeSeries s{};
  double times[] = {0.0, 100.0, 200.0}, values[] = {1.0, 2.0, 3.0};
  s.time = times;
  s.value = values;
  s.count = 3;
  EXPECT_EQ(EvaporationRate(&s, -5.0), 1.0);
  EXPECT_EQ(EvaporationRate(&s, 0.0), 2.0);
  EXPECT_EQ(EvaporationRate(&s, 150.0), 3.0);
  EXPECT_EQ(EvaporationRate(&s, 200.0), 0.0);
}

}  // namespace
