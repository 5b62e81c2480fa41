// Face kernels of the sub-grid step: floodplain local inertia, the diffusive
// rule, face velocities, channel flows and the vectorised cube root.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "subgrid/chflow.h"
#include "subgrid/cuberoot.h"
#include "subgrid/fpflow.h"

namespace {

constexpr double kG = 9.81, kThr = 0.001;

TEST(SubGridCubeRoot, WithinAFewUnitsInTheLastPlaceOverManyMagnitudes) {
  for (int k = -40; k <= 40; k++)
    for (const double m : {1.0, 1.3, 2.0, 2.7, 5.0, 7.77, 9.99}) {
      const double x = m * std::pow(10.0, k);
      const double exact = std::cbrt(x);
      EXPECT_NEAR(CubeRoot(x), exact, 1e-15 * exact) << x;
    }
  EXPECT_DOUBLE_EQ(CubeRoot(27.0), 3.0);
  EXPECT_NEAR(Pow43(8.0), 16.0, 1e-14);
}

// One row of 12 cells (pitch 16) over flat terrain at 0 for the x kernel,
// two such rows for the y kernel.
struct FaceRow {
  static constexpr int kPitch = 16;
  std::vector<double> dem = std::vector<double>(3 * kPitch, 0.0);
  std::vector<double> h = std::vector<double>(3 * kPitch, 0.0);
  std::vector<double> gn2 = std::vector<double>(3 * kPitch, kG * 0.03 * 0.03);
  std::vector<double> q = std::vector<double>(3 * kPitch, 0.0);
  std::vector<double> q_fp = std::vector<double>(3 * kPitch, 0.0);
  std::vector<double> slope = std::vector<double>(kPitch, 0.0);
  // x faces between columns j and j + 1 for j in [d, e), previous [b, c).
  void X(int b, int c, int d, int e, double dt, double max_froude = 10000.0) {
    SGC2_UpdateQx_row(0, b, c, d, e, kThr, 10.0, 10.0, kG, dt, max_froude, slope.data(), dem.data(), h.data(),
                      gn2.data(), q.data(), q_fp.data());
  }
};

TEST(SubGridFloodplainFlow, FromRestTheDischargeIsDrivenByTheSlope) {
  FaceRow f;
  f.h[3] = 1.0;
  f.h[4] = 0.9;
  f.X(3, 4, 3, 4, 1.0);
  // hflow = 1, S = -0.01, A = 10: Q = -g dt A S.
  EXPECT_NEAR(f.q_fp[4], kG * 10.0 * 0.01, 1e-12);
  EXPECT_EQ(f.q[4], f.q_fp[4]);
  EXPECT_NEAR(f.slope[3], -0.01, 1e-15);
}

TEST(SubGridFloodplainFlow, DryFacesAndWaterBelowTheHigherSurfaceCarryNothing) {
  struct Case {
    double dem_a, h_a, dem_b, h_b;
  } cases[] = {{0.0, 0.0, 0.0, 0.0},          // both dry
               {0.0, 0.0005, 0.0, 0.0},       // a film below the threshold
               {0.0, 0.5, 1.0, 0.0},          // water below the higher surface
               {0.0, 1.0005, 1.0, 0.0}};      // just above it, within the threshold
  for (const Case& c : cases) {
    FaceRow f;
    f.dem[3] = c.dem_a, f.h[3] = c.h_a, f.dem[4] = c.dem_b, f.h[4] = c.h_b;
    f.q_fp[4] = 5.0;  // whatever it carried before
    f.slope[3] = 7.0;
    f.X(3, 4, 3, 4, 1.0);
    EXPECT_EQ(f.q_fp[4], 0.0) << c.dem_b;
    EXPECT_EQ(f.q[4], 0.0);
    EXPECT_EQ(f.slope[3], 0.0);
  }
}

TEST(SubGridFloodplainFlow, WithoutSlopeADischargeDecaysByFriction) {
  FaceRow f;
  f.h[3] = f.h[4] = 0.8;
  f.X(3, 4, 3, 4, 2.0);
  EXPECT_EQ(f.q_fp[4], 0.0);  // level water at rest stays at rest
  const double q0 = 3.0, A = 0.8 * 10.0;
  f.q_fp[4] = q0;
  f.X(3, 4, 3, 4, 2.0);
  EXPECT_NEAR(f.q_fp[4], q0 / (1.0 + 2.0 * kG * 0.03 * 0.03 * q0 / (std::pow(0.8, 4.0 / 3.0) * A)), 1e-13);
}

TEST(SubGridFloodplainFlow, TheFroudeCapKeepsTheSign) {
  for (const double sign : {1.0, -1.0}) {
    FaceRow f;
    f.h[3] = sign > 0 ? 1.0 : 0.5;
    f.h[4] = sign > 0 ? 0.5 : 1.0;
    f.X(3, 4, 3, 4, 10.0, 0.5);
    const double hflow = 1.0, A = hflow * 10.0;
    EXPECT_DOUBLE_EQ(f.q_fp[4], sign * std::sqrt(kG * hflow) * 0.5 * A);
  }
}

// Wet columns [2, 9) a step ago, [4, 6) now: the step passes the face
// columns b = 1, c = 9 and d = 3, e = 6.
TEST(SubGridFloodplainFlow, ARangeThatShrinksClearsTheFacesItLeft) {
  FaceRow f;
  for (int k = 0; k < FaceRow::kPitch; k++) f.q[k] = f.q_fp[k] = 9.0;
  for (int c = 3; c <= 6; c++) f.h[c] = 0.5;
  f.X(1, 9, 3, 6, 1.0);
  for (int face : {2, 3, 7, 8, 9}) EXPECT_EQ(f.q_fp[face], 0.0) << face;  // cleared
  // Computed, level: the previous discharge decays by friction.
  const double decayed = 9.0 / (1.0 + kG * 0.03 * 0.03 * 9.0 / (std::pow(0.5, 4.0 / 3.0) * 5.0));
  for (int face : {4, 5, 6}) EXPECT_NEAR(f.q_fp[face], decayed, 1e-13) << face;
  for (int face : {0, 1, 10, 11}) EXPECT_EQ(f.q_fp[face], 9.0) << face;   // never in range
  // The row then dries out (wet {12, -1}: d = 11, e = -1): only the first
  // clearing pass runs, up to face 11.
  FaceRow g;
  for (int k = 0; k < FaceRow::kPitch; k++) g.q[k] = g.q_fp[k] = 9.0;
  g.X(1, 9, 11, -1, 1.0);
  for (int face = 2; face <= 11; face++) EXPECT_EQ(g.q_fp[face], 0.0) << face;
  EXPECT_EQ(g.q_fp[1], 9.0);
  EXPECT_EQ(g.q_fp[12], 9.0);
}

TEST(SubGridFloodplainFlow, YFacesLieBetweenARowAndTheNext) {
  FaceRow f;
  const int p = FaceRow::kPitch;
  f.h[5] = 1.0;
  f.h[p + 5] = 0.9;
  SGC2_UpdateQy_row(0, 5, 6, 5, 6, p, kThr, 10.0, 10.0, kG, 1.0, 10000.0, f.slope.data(), f.dem.data(), f.h.data(),
                    f.gn2.data(), f.q.data(), f.q_fp.data());
  EXPECT_NEAR(f.q_fp[p + 5], kG * 10.0 * 0.01, 1e-12);  // southward
  EXPECT_EQ(f.q[p + 5], f.q_fp[p + 5]);
  EXPECT_EQ(f.q_fp[5], 0.0);
}

TEST(SubGridFloodplainFlow, DiffusiveRuleReplacesSupercriticalDischarges) {
  FaceRow f;
  std::vector<double> n(3 * FaceRow::kPitch, 0.04);
  f.h[3] = 0.2;
  f.h[4] = 0.1;
  f.dem[3] = 1.0;  // surfaces 1.2 and 0.1: hflow = 0.2 over the higher surface
  f.q[4] = f.q_fp[4] = 10.0;  // 5 m/s over 0.2 m: Froude 3.6
  SGC2_DiffusiveRule_row(0, 1, 3, 4, kThr, 10.0, 10.0, kG, 1.0, 10.0, f.dem.data(), f.h.data(), n.data(),
                         f.q.data(), f.q_fp.data());
  const double expected = std::sqrt(1.1 / 10.0) * 10.0 * std::pow(0.2, 5.0 / 3.0) / 0.04;
  EXPECT_NEAR(f.q[4], expected, 1e-12);
  EXPECT_EQ(f.q_fp[4], f.q[4]);
  // A subcritical face keeps its discharge.
  f.q[4] = f.q_fp[4] = 0.1;
  SGC2_DiffusiveRule_row(0, 1, 3, 4, kThr, 10.0, 10.0, kG, 1.0, 10.0, f.dem.data(), f.h.data(), n.data(),
                         f.q.data(), f.q_fp.data());
  EXPECT_EQ(f.q[4], 0.1);
}

TEST(SubGridFloodplainFlow, VelocityIsDischargeOverWidthAndDepth) {
  FaceRow f;
  std::vector<double> v(3 * FaceRow::kPitch, 0.0), vmax(3 * FaceRow::kPitch, 0.0);
  f.h[3] = f.h[4] = 0.5;
  f.q[4] = -2.0;
  vmax[5] = 7.0;
  SGC2_UpdateVelocity_row(0, 3, 5, 3, 5, 1, 10.0, f.h.data(), f.dem.data(), f.q.data(), v.data(), vmax.data());
  EXPECT_DOUBLE_EQ(v[4], -2.0 / 10.0 / 0.5);
  EXPECT_DOUBLE_EQ(vmax[4], 0.4);
  EXPECT_EQ(v[5], 0.0);  // no discharge: no velocity, the maximum stays
  EXPECT_EQ(vmax[5], 7.0);
}

// Two channel cells side by side in a row of 10 m cells (pitch 16), their
// floodplain surfaces at 10 m.
struct ChannelPair {
  static constexpr int kPitch = 16;
  std::vector<int32_t> count = {1}, x = {3, 4}, y = {0, 0}, index = {3, 4};
  std::vector<double> dem = {10.0, 10.0}, width = {3.0, 5.0}, bank = {2.0, 2.0};
  std::vector<double> length = {10.0}, gn2 = {kG * 0.035 * 0.035}, face_width = {10.0};
  std::vector<double> q = {0.0}, share = {0.0}, v = {0.0};
  std::vector<double> h = std::vector<double>(2 * kPitch, 0.0);
  std::vector<double> qx = std::vector<double>(2 * kPitch, 0.0), qy = qx, qx_fp = qx, qy_fp = qx;
  ColumnRange flow{12, -1};
  SubGridRowList rows{};
  SubGridState state{};
  WetDryRowBound bounds{};
  ChannelPair() {
    rows.row_stride = 1;
    rows.row_count = count.data();
    rows.flow_length = length.data();
    rows.flow_gn2 = gn2.data();
    rows.flow_width = face_width.data();
    rows.flow_cells.x = x.data();
    rows.flow_cells.y = y.data();
    rows.flow_cells.index = index.data();
    rows.flow_cells.DEM = dem.data();
    rows.flow_cells.SGCwidth = width.data();
    rows.flow_cells.bankfull_depth = bank.data();
    state.flow_q = q.data();
    state.flow_share = share.data();
    state.flow_v = v.data();
    bounds.flow = &flow;
  }
  void Step(double dt) {
    ProcessSubGridQBlock(0, kPitch, kThr, dt, kG, &rows, &state, h.data(), &bounds, qx.data(), qy.data(),
                         qx_fp.data(), qy_fp.data(), 10000.0);
  }
};

TEST(SubGridChannelFlow, ChannelsAtBedLevelLeaveThePureFloodplainDischarge) {
  ChannelPair c;
  c.h[3] = c.h[4] = -2.0;
  c.qx_fp[4] = 1.5;
  c.q[0] = 4.0;
  c.Step(1.0);
  EXPECT_EQ(c.q[0], 0.0);
  EXPECT_EQ(c.share[0], 0.0);
  EXPECT_EQ(c.qx[4], 1.5);
  EXPECT_EQ(c.flow.end, -1);  // no water, no widening
}

TEST(SubGridChannelFlow, TheNarrowerChannelSetsTheSectionAndItsShareOfTheFace) {
  ChannelPair c;
  c.h[3] = -1.0;  // 1 m in the channel, 1 m below the bank
  c.h[4] = -1.1;
  c.qx_fp[4] = 2.0;
  c.Step(1.0);
  // hflow = 1 over the beds at 8 m; w = 3: A = 3, S = -0.01.
  const double Q = kG * 1.0 * 3.0 * 0.01;
  EXPECT_NEAR(c.q[0], Q, 1e-13);
  EXPECT_DOUBLE_EQ(c.share[0], 0.3);
  EXPECT_NEAR(c.qx[4], 0.7 * 2.0 + Q, 1e-13);
  EXPECT_EQ(c.qx_fp[4], 2.0);  // the state keeps its value
  EXPECT_EQ(c.flow.first, 3);
  EXPECT_EQ(c.flow.end, 4);
}

TEST(SubGridChannelFlow, AChannelAsWideAsTheFaceCarriesTheWholeFace) {
  ChannelPair c;
  c.width = {12.0, 15.0};
  c.rows.flow_cells.SGCwidth = c.width.data();
  c.h[3] = -1.0;
  c.h[4] = -1.1;
  c.qx_fp[4] = 2.0;
  c.Step(1.0);
  EXPECT_EQ(c.share[0], 1.0);
  EXPECT_EQ(c.qx_fp[4], 0.0);
  EXPECT_EQ(c.qx[4], c.q[0]);
}

TEST(SubGridChannelFlow, EqualWidthsTakeTheSecondCellsBankFullDepth) {
  // hflow 1.5 over beds at 8.5 (first, d 1.5) and 8 (second, d 2): with a
  // previous discharge the friction term shows which perimeter was used.
  ChannelPair c;
  c.width = {4.0, 4.0};
  c.bank = {1.5, 2.0};
  c.rows.flow_cells.SGCwidth = c.width.data();
  c.rows.flow_cells.bankfull_depth = c.bank.data();
  c.h[3] = c.h[4] = 0.0;  // both at the bank: level water
  c.q[0] = 3.0;
  c.Step(1.0);
  const double hflow = 1.5, A = 4.0 * hflow, R = A / (4.0 + 2.0 * 1.5);
  EXPECT_NEAR(c.q[0], 3.0 / (1.0 + kG * 0.035 * 0.035 * 3.0 / (std::pow(R, 4.0 / 3.0) * A)), 1e-13);
}

TEST(SubGridChannelFlow, AFlowThatStopsKeepsItsVelocity) {
  ChannelPair c;
  c.h[3] = -1.0;
  c.h[4] = -1.1;
  c.Step(1.0);
  SGC2_UpdateVelocitySubGrid_block(0, kThr, &c.rows, &c.state, c.h.data());
  EXPECT_NEAR(c.v[0], c.q[0] / (1.0 * 3.0), 1e-15);
  const double kept = c.v[0];
  c.q[0] = 0.0005;
  SGC2_UpdateVelocitySubGrid_block(0, kThr, &c.rows, &c.state, c.h.data());
  EXPECT_EQ(c.v[0], kept);
}

}  // namespace
