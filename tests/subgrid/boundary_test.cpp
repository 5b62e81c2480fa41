// Edge boundary conditions of the sub-grid path: fixed inflows, free outflow down a slope
// and fixed levels, for the floodplain and for a channel crossing the edge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "subgrid/boundary.h"
#include "subgrid/setup.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// Ring slots of the 3 x 2 grid: north 0-2 (columns 0-2), east 3-4 (rows 0-1), south 5-7
// (columns 2-0), west 8-9 (rows 1-0).
constexpr int32_t kWestRow0 = 9, kEastRow1 = 4, kNorthCol1 = 1, kSouthCol1 = 6;

struct Edges : SubGridFixture {
  std::vector<int32_t> type;
  std::vector<double> value;
  std::vector<TimeSeries*> series;
  SubGridModel model{};
  double thr = 0.001;

  Edges() : SubGridFixture(3, 2) {
    type.assign(10, BC_NONE);
    value.assign(10, -1.0);
    series.assign(10, nullptr);
  }
  void Set(int32_t k, int32_t t, double v, TimeSeries* s = nullptr) {
    type[k] = t;
    value[k] = v;
    series[k] = s;
  }
  // Builds the sub-grid model (set-up output discarded).
  void Build() {
    bcs.edge_type = type.data();
    bcs.edge_value = value.data();
    bcs.edge_series = series.data();
    bcs.edge_count = 10;
    testing::internal::CaptureStdout();
    SubGridSetUp(&model, &states, &pars, &solver, &bcs, &arrays, &sgc, 0);
    testing::internal::GetCapturedStdout();
  }
  double& H(int32_t i, int32_t j) { return model.grid.h[j * model.grid.pitch + i]; }
  double& Qx(int32_t face, int32_t j) { return model.grid.qx[j * model.grid.pitch + face]; }
  double& Qy(int32_t i, int32_t face_row) { return model.grid.qy[face_row * model.grid.pitch + i]; }
  double& QxFp(int32_t face, int32_t j) { return model.grid.qx_fp[j * model.grid.pitch + face]; }
  void Step(double dt, double t = 0.0) {
    SGC2_BCs(&model.grid, dt, t, thr, solver.g, &states, &pars, &model.edges, &sgc, &model.bounds);
  }
};

// Manning's discharge of a section of area A and hydraulic radius R down slope S.
double Manning(double A, double R, double S, double n) {
  return A * std::pow(R, 2.0 / 3.0) * std::sqrt(S) / n;
}

TEST(SubGridBoundary, FixedInflowPerUnitWidthFlowsIntoTheDomainOnEverySide) {
  for (int32_t latlong : {0, 1}) {
    Edges e;
    e.states.latlong = latlong;
    for (int32_t k : {kWestRow0, kEastRow1, kNorthCol1, kSouthCol1}) e.Set(k, BC_QFIX, 1.0);
    e.Build();
    e.Step(1.0);
    const double W = latlong == 1 ? 1.0 : 10.0;  // a discharge per cell on lat-long grids
    EXPECT_EQ(e.Qx(0, 0), W);                     // west edge: eastward
    EXPECT_EQ(e.QxFp(0, 0), W);
    EXPECT_EQ(e.Qx(3, 1), -W);                    // east edge: westward
    EXPECT_EQ(e.Qy(1, 0), W);                     // north edge: southward
    EXPECT_EQ(e.Qy(1, 2), -W);                    // south edge: northward
    EXPECT_EQ(e.model.edges.Qin, 4.0 * W);
    EXPECT_EQ(e.model.edges.Qout, 0.0);
  }
}

TEST(SubGridBoundary, VaryingInflowTakesTheSeriesValueAtTheStepTime) {
  double times[] = {0.0, 100.0}, values[] = {0.0, 2.0};
  TimeSeries ramp{times, values, 2};
  Edges e;
  e.Set(kWestRow0, BC_QVAR, 0.0, &ramp);
  e.Build();
  e.Step(1.0, 50.0);
  EXPECT_DOUBLE_EQ(e.Qx(0, 0), 10.0);
  EXPECT_DOUBLE_EQ(e.model.edges.Qin, 10.0);
}

TEST(SubGridBoundary, FreeFloodplainOutflowSettlesAtManningsDischarge) {
  // Local inertia with a fixed depth converges to the uniform flow of the slope.
  const struct {
    double slope, expected_slope;
  } cases[] = {{0.001, 0.001}, {-1.0, 1.0}};  // the missing-value marker -1 is a slope of 1
  for (const auto& c : cases) {
    Edges e;
    e.Set(kWestRow0, BC_FREE, c.slope);
    e.Build();
    e.H(0, 0) = 0.5;
    for (int k = 0; k < 3000; k++) e.Step(1.0);
    const double Q = Manning(10.0 * 0.5, 0.5, c.expected_slope, 0.06);  // fpfric 0.06
    EXPECT_NEAR(e.Qx(0, 0), -Q, 1e-9 * Q) << c.slope;
    EXPECT_NEAR(e.model.edges.Qout, Q, 1e-9 * Q);
    EXPECT_EQ(e.model.edges.Qin, 0.0);
  }
}

TEST(SubGridBoundary, FreeOutflowFirstStepFromRestAndItsFroudeLimit) {
  Edges e;
  e.Set(kEastRow1, BC_FREE, 0.01);
  e.Build();
  e.H(2, 1) = 0.5;
  e.Step(2.0);
  EXPECT_DOUBLE_EQ(e.Qx(3, 1), 0.01 * e.solver.g * 2.0 * 5.0);  // S g dt A, eastward
  Edges capped;
  capped.pars.max_Froude = 0.1;
  capped.Set(kEastRow1, BC_FREE, 1.0);
  capped.Build();
  capped.H(2, 1) = 0.5;
  capped.Step(10.0);
  EXPECT_DOUBLE_EQ(capped.Qx(3, 1), 5.0 * 0.1 * std::sqrt(0.5 * capped.solver.g));
}

TEST(SubGridBoundary, FreeChannelOutflowBelowAndAboveTheBank) {
  // A 2 m channel with 1 m banks (n 0.03) in the west edge cell of row 0.
  const struct {
    double h;  // depth above the bank
    double channel_area, channel_radius, floodplain_share;
  } cases[] = {
      {-0.5, 2.0 * 0.5, 1.0 / 3.0, 0.0},  // in bank: P = w + 2 y
      {0.5, 2.0 * 1.5, 3.0 / 4.0, 0.8},   // out of bank: P = w + 2 d; floodplain on 8 of 10 m
  };
  for (const auto& c : cases) {
    Edges e;
    e.Channel(0, 0, 2.0, 1.0);
    e.Set(kWestRow0, BC_FREE, 0.001);
    e.Build();
    e.H(0, 0) = c.h;
    for (int k = 0; k < 3000; k++) e.Step(1.0);
    const double Qc = Manning(c.channel_area, c.channel_radius, 0.001, 0.03);
    const double Qf = c.h > 0.0 ? Manning(10.0 * c.h, c.h, 0.001, 0.06) : 0.0;
    const double Q = Qc + c.floodplain_share * Qf;
    EXPECT_NEAR(e.Qx(0, 0), -Q, 1e-9 * Q) << c.h;
    EXPECT_NEAR(e.model.edges.sources.Qprev[kWestRow0], -Qc, 1e-9 * Qc);
    EXPECT_NEAR(e.QxFp(0, 0), -Qf, 1e-9 * (Qf + 1.0));
  }
}

TEST(SubGridBoundary, AChannelAsWideAsTheFaceCarriesTheWholeFlow) {
  Edges e;
  e.Channel(0, 0, 10.0, 1.0);
  e.Set(kWestRow0, BC_FREE, 0.001);
  e.Build();
  e.H(0, 0) = 0.5;
  for (int k = 0; k < 3000; k++) e.Step(1.0);
  const double Qc = Manning(10.0 * 1.5, 15.0 / (10.0 + 2.0), 0.001, 0.03);
  EXPECT_EQ(e.QxFp(0, 0), 0.0);
  EXPECT_NEAR(e.Qx(0, 0), -Qc, 1e-9 * Qc);
}

TEST(SubGridBoundary, FixedLevelDrivesFlowDownTheSurfaceSlope) {
  // West edge, 10 m cells, water 0.5 m deep on flat ground; one step of 1 s from rest:
  // Q = -g dt (P dL / t) u d with d = max(0, L - z, h).
  const struct {
    double level;
    double expected;  // eastward discharge
  } cases[] = {
      {1.0, 9.80655 * 1.0 * (0.5 / 10.0) * 10.0 * 1.0},    // level above: inflow
      {0.2, -9.80655 * 1.0 * (0.3 / 10.0) * 10.0 * 0.5},   // level below: outflow
      {0.5, 0.0},                                          // level at the surface: still
  };
  for (const auto& c : cases) {
    Edges e;
    e.Set(kWestRow0, BC_HFIX, c.level);
    e.Build();
    e.H(0, 0) = 0.5;
    e.Step(1.0);
    EXPECT_NEAR(e.Qx(0, 0), c.expected, 1e-12) << c.level;
    EXPECT_NEAR(e.model.edges.Qin, std::max(c.expected, 0.0), 1e-12);
    EXPECT_NEAR(e.model.edges.Qout, std::max(-c.expected, 0.0), 1e-12);
  }
}

TEST(SubGridBoundary, FixedLevelSettlesAtManningsDischargeOfTheSurfaceSlope) {
  // A channel (2 m, banks 1 m, m 1) in the east edge cell of row 0, level 0.2 m below the
  // water surface 0.5 m above the bank: outflow in both channel and floodplain.
  Edges e;
  e.Channel(2, 0, 2.0, 1.0);
  e.Set(3, BC_HFIX, 0.3);
  e.Build();
  e.H(2, 0) = 0.5;
  for (int k = 0; k < 3000; k++) e.Step(1.0);
  const double slope = 0.2 / 10.0;
  const double Qc = Manning(2.0 * 1.5, 3.0 / 4.0, slope, 0.03);
  const double Qf = Manning(10.0 * 0.5, 0.5, slope, 0.06);
  EXPECT_NEAR(e.model.edges.sources.Qprev[3], Qc, 1e-9 * Qc);
  EXPECT_NEAR(e.Qx(3, 0), Qc + 0.8 * Qf, 1e-9 * Qc);
  EXPECT_NEAR(e.model.edges.Qout, Qc + 0.8 * Qf, 1e-9 * Qc);
}

TEST(SubGridBoundary, ADryEdgeCellHasNoBoundaryFlow) {
  for (int32_t type : {BC_HFIX, BC_FREE}) {
    Edges e;
    e.Channel(0, 0, 2.0, 1.0);
    e.Set(kWestRow0, type, 2.0);
    e.Build();
    e.model.bounds.flow[0] = ColumnRange{3, -1};
    e.model.edges.sources.Qprev[kWestRow0] = 0.7;
    e.QxFp(0, 0) = 0.3;
    e.H(0, 0) = -1.0 + 0.0005;  // 0.5 mm in the channel, below the threshold
    e.Step(1.0);
    EXPECT_EQ(e.Qx(0, 0), 0.0) << type;
    EXPECT_EQ(e.QxFp(0, 0), 0.0);
    EXPECT_EQ(e.model.edges.sources.Qprev[kWestRow0], 0.0);
    EXPECT_EQ(e.model.edges.Qin, 0.0);
    EXPECT_EQ(e.model.bounds.flow[0].first, 3);  // not widened
    EXPECT_EQ(e.model.bounds.flow[0].end, -1);
  }
}

TEST(SubGridBoundary, EdgeFlowWidensTheFlowRangeOfItsRow) {
  Edges e;
  e.Set(kWestRow0, BC_QFIX, 1.0);
  e.Set(kEastRow1, BC_QFIX, 1.0);
  e.Build();
  e.model.bounds.flow[0] = ColumnRange{3, -1};  // a dry row
  e.model.bounds.flow[1] = ColumnRange{1, 2};
  e.Step(1.0);
  EXPECT_EQ(e.model.bounds.flow[0].first, 0);
  EXPECT_EQ(e.model.bounds.flow[0].end, 1);
  EXPECT_EQ(e.model.bounds.flow[1].first, 1);
  EXPECT_EQ(e.model.bounds.flow[1].end, 3);
}

TEST(SubGridBoundary, SlotsWithoutAConditionAreSkippedOthersKeepTheKernelFlow) {
  Edges e;
  e.Set(kEastRow1, BC_FREE_POINT, 0.0);  // not an edge condition: the face keeps its flow
  e.Build();
  e.Qx(0, 0) = 7.0;   // west face of row 0, no condition
  e.Qx(3, 1) = -2.5;  // east face of row 1, inflow
  e.Step(1.0);
  EXPECT_EQ(e.Qx(0, 0), 7.0);
  EXPECT_EQ(e.Qx(3, 1), -2.5);
  EXPECT_EQ(e.model.edges.Qin, 2.5);
  EXPECT_EQ(e.model.edges.Qout, 0.0);
}

TEST(SubGridBoundary, EdgeTotalsFollowTheFinalFaceDischarges) {
  Edges e;
  e.Set(kWestRow0, BC_FREE, 0.01);
  e.Set(kEastRow1, BC_QFIX, 1.0);
  e.Build();
  e.H(0, 0) = 0.5;
  e.Step(1.0);
  const double out = e.model.edges.Qout;
  ASSERT_GT(out, 0.0);
  EXPECT_EQ(e.model.edges.Qin, 10.0);
  e.Qx(0, 0) *= 0.25;  // an outflow limited to the water the cell holds
  SGC2_EdgeTotals(&e.model.grid, &e.model.edges);
  EXPECT_DOUBLE_EQ(e.model.edges.Qout, 0.25 * out);
  EXPECT_EQ(e.model.edges.Qin, 10.0);
}

}  // namespace
