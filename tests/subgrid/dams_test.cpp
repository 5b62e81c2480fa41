// Dams of the sub-grid path: the dam cell table, the operation rules, and
// the exchange, releases and volumes of one step on hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "subgrid/dams.h"

namespace {

constexpr double kG = 9.80655;

// One dam and its arrays, held in vectors.
struct OneDam {
  std::vector<double> values = std::vector<double>(17, 0.0);
  std::vector<int32_t> code = {0}, cells = {1};
  DamData d{};
  OneDam(double Vol, double Dam_H, double crest, double level) {
    double** fields[] = {
        &d.Vol,          &d.Area,         &d.Initial_H, &d.Dam_H,    &d.Spill_Width, &d.Spill_Cd,
        &d.Spill_Height, &d.Qoperation,   &d.Dam_Op_Q,  &d.Vin,      &d.Qspill,      &d.Qout,
        &d.volume,       &d.release_coef, &d.Output_X,  &d.Output_Y, &d.next_update};
    for (size_t k = 0; k < 17; k++) *fields[k] = &values[k];
    d.operation_code = code.data();
    d.cell_count = cells.data();
    d.dam_count = 1;
    d.Vol[0] = Vol;
    d.Dam_H[0] = Dam_H;
    d.Spill_Height[0] = crest;
    d.Initial_H[0] = level;
    d.volume[0] = Vol * (level - crest + Dam_H) / Dam_H;
  }
};

struct RuleCase {
  const char* what;
  int rule;
  double V, Qd, Vin, t;
  double Q;  // hand-worked release (m3/s)
};

TEST(DamOpQ, EveryRuleOnHandWorkedCases) {
  // Vmax = 1000 m3, steps of 10 s; I = Vin / 10.
  const RuleCase cases[] = {
      {"rule 1", 1, 500, 20, 0, 0, 20},
      {"rule 1 at the store", 1, 500, 50, 0, 0, 50},
      {"rule 1 beyond the store", 1, 500, 60, 0, 0, 50},
      {"rule 2 below the crest", 2, 500, 5, 0, 0, 5},
      {"rule 2 Qd beyond Vmax / dt", 2, 500, 500, 0, 0, 50},
      {"rule 2 above the crest", 2, 1200, 5, 0, 0, 20},
      {"rule 3", 3, 500, 4, 0, 0, 4},
      {"rule 3 above the crest", 3, 1200, 4, 0, 0, 20},
      {"rule 3 with a large Qd", 3, 1200, 200, 0, 0, 100},
      {"rule 4 full", 4, 1000, 0, 0, 0, 1},
      {"rule 4 a quarter full", 4, 250, 0, 0, 0, 0.01 * 250 * 0.125 / 10},
      {"rule 5 above a fifth", 5, 900, 7, 0, 0, 7},
      {"rule 5 below a fifth", 5, 100, 7, 0, 0, -1},
      {"rule 6 inflow above Qd", 6, 500, 3, 50, 0, 0.16 * 5},
      {"rule 6 inflow below Qd", 6, 500, 3, 10, 0, 0.6 + 3 - 1},
      {"rule 6 outflow", 6, 500, 3, -10, 0, -0.6 + 3 + 1},
      {"rule 6 beyond the store", 6, 10, 3, 0, 0, 1},
      {"rule 7", 7, 850, 2, 0, 0, 2},
      // c = Vmax / Qd = 0.25: (2c)^2 coefficient Qd + (1 - (2c)^2) I, and
      // rule 7 is not limited by the store.
      {"rule 7 small c", 7, 850, 4000, 20, 0, 0.25 * 4000 + 0.75 * 2},
      {"rule 0", 0, 500, 5, 0, 0, 0},
      {"rule 9", 9, 500, 5, 0, 0, 0},
      {"rule -1", -1, 500, 5, 0, 0, 0},
  };
  for (const RuleCase& c : cases) {
    OneDam dam(1000, 10, 100, 95);
    dam.d.volume[0] = c.V;
    dam.d.operation_code[0] = c.rule;
    dam.d.Dam_Op_Q[0] = c.Qd;
    dam.d.Vin[0] = c.Vin;
    DamOpQ(&dam.d, 0, 10.0, c.t);
    EXPECT_NEAR(dam.d.Qoperation[0], c.Q, 1e-12 * std::fabs(c.Q) + 1e-15) << c.what;
  }
}

TEST(DamOpQ, RuleSevenRenewsItsCoefficientOncePerYear) {
  OneDam dam(1000, 10, 100, 95);
  dam.d.operation_code[0] = 7;
  dam.d.Dam_Op_Q[0] = 2.0;
  const double year = 31536000.0;
  const struct {
    double t, V, coefficient, next;
  } steps[] = {{0.0, 850, 1.0, year},           {1e6, 425, 1.0, year},
               {year - 1, 425, 1.0, year},      {year, 425, 0.5, 2 * year},
               {year + 10, 850, 0.5, 2 * year}, {2 * year + 5, 170, 0.2, 3 * year}};
  for (const auto& s : steps) {
    dam.d.volume[0] = s.V;
    DamOpQ(&dam.d, 0, 10.0, s.t);
    EXPECT_DOUBLE_EQ(dam.d.release_coef[0], s.coefficient) << s.t;
    EXPECT_EQ(dam.d.next_update[0], s.next) << s.t;
    EXPECT_DOUBLE_EQ(dam.d.Qoperation[0], s.coefficient * 2.0) << s.t;
  }
}

// Classic grids of 4 x 3 cells, 10 m, 8 m and 12 m wide (rows 0, 1, 2) and
// 20 m tall, for the dam cell table.
struct TableGrids {
  static constexpr int kCols = 4, kRows = 3, kCells = 12;
  std::vector<double> dem, bed, width, bankfull, dx, dy, mask;
  std::vector<int32_t> group = std::vector<int32_t>(kCells, 0);
  std::vector<int32_t> type = {1, 2};
  std::vector<double> n2 = {0.0016, 0.0009}, sl = {2.0, 1.5};
  Pars p{};
  Arrays a{};
  SGCprams sgc{};
  TableGrids() {
    p.xsz = kCols;
    p.ysz = kRows;
    p.fpfric = 0.05;
    for (int j = 0; j < kRows; j++)
      for (int i = 0; i < kCols; i++) {
        dem.push_back(10.0 + i + 0.1 * j);
        bed.push_back(10.0 + i + 0.1 * j);
        width.push_back(0.0);
        bankfull.push_back(0.0);
        dx.push_back(j == 0 ? 8.0 : j == 1 ? 10.0 : 12.0);
        dy.push_back(20.0);
      }
    // Row 0: dam 1, wall, 0, dam 2; row 1: dam 1, dam 1, 0, 0;
    // row 2: wall, 0, 0, dam 2.
    mask = {1, -1, 0, 2, 1, 1, 0, 0, -9999, 0, 0, 2};
    // Cell (0, 1) holds a 3 m channel of class 1, 1.5 m deep.
    width[4] = 3.0;
    bed[4] = dem[4] - 1.5;
    bankfull[4] = 1.5;
    group[4] = 1;
    a.DEM = dem.data();
    a.sgc_bed = bed.data();
    a.SGCwidth = width.data();
    a.sgc_bankfull = bankfull.data();
    a.cell_dx = dx.data();
    a.cell_dy = dy.data();
    a.dam_mask = mask.data();
    a.sgc_group = group.data();
    sgc.count = 2;
    sgc.type = type.data();
    sgc.n = n2.data();
    sgc.sl = sl.data();
  }
};

TEST(InitDamStructure, CellsColumnByColumnWithWallLengthsAndVolumes) {
  TableGrids g;
  // Dam 1 at its crest (its volume is Vol), dam 2 a quarter full.
  std::vector<double> vol = {4000, 1000}, level = {12, 92.5}, height = {4, 10}, crest = {12, 100};
  std::vector<double> volume(2, -1.0);
  std::vector<int32_t> counts = {3, 2};
  DamData d{};
  d.dam_count = 2;
  d.Vol = vol.data();
  d.Initial_H = level.data();
  d.Dam_H = height.data();
  d.Spill_Height = crest.data();
  d.volume = volume.data();
  d.cell_count = counts.data();
  const int32_t pitch = 16;
  InitDamStructure(TableGrids::kRows, TableGrids::kCols, pitch, &g.p, &g.a, &g.sgc, &d);
  EXPECT_EQ(d.volume[0], 4000.0);
  EXPECT_EQ(d.volume[1], 250.0);
  ASSERT_EQ(d.total_cells, 5);
  // Column 0 from the top, then column 1, then column 3.
  const struct {
    int i, j, dam;
    double wall;
  } cells[] = {
      // East of (0, 0) a wall: a side as long as the cell is tall.
      {0, 0, 1, 20.0},
      // South of (0, 1) a wall: the southern edge of row 1, 10 m.
      {0, 1, 1, 10.0},
      // North of (1, 1) a wall: the southern edge of row 0, 8 m.
      {1, 1, 1, 8.0},
      {3, 0, 2, 0.0},
      {3, 2, 2, 0.0},
  };
  for (int e = 0; e < 5; e++) {
    const auto& c = cells[e];
    const int k = c.i + c.j * TableGrids::kCols;
    const double* x = d.cell_data + kDamCellValues * e;
    const std::string at = "cell " + std::to_string(c.i) + "," + std::to_string(c.j);
    EXPECT_EQ(d.cell_index[2 * e], c.i + c.j * pitch) << at;
    EXPECT_EQ(d.cell_index[2 * e + 1], c.dam) << at;
    EXPECT_EQ(x[DAM_WALL], c.wall) << at;
    EXPECT_EQ(x[DAM_N_FP], 0.05) << at;
    EXPECT_EQ(x[DAM_DEM], g.dem[static_cast<size_t>(k)]) << at;
    EXPECT_EQ(x[DAM_BED], g.bed[static_cast<size_t>(k)]) << at;
    EXPECT_EQ(x[DAM_DISTANCE], 0.5 * (g.dx[static_cast<size_t>(k)] + 20.0)) << at;
    EXPECT_EQ(x[DAM_QFP], 0.0) << at;
    EXPECT_EQ(x[DAM_Q], 0.0) << at;
    EXPECT_EQ(x[DAM_QCH], 0.0) << at;
    const bool channel = k == 4;
    EXPECT_EQ(x[DAM_WIDTH], channel ? 3.0 : 0.0) << at;
    EXPECT_EQ(x[DAM_BANKFULL], channel ? 1.5 : 0.0) << at;
    EXPECT_EQ(x[DAM_N2_CH], channel ? 0.0009 : 0.0016) << at;
    EXPECT_EQ(x[DAM_SL], channel ? 1.5 : 2.0) << at;
    EXPECT_EQ(x[DAM_TYPE], channel ? 2.0 : 1.0) << at;
  }
  // With a Manning grid the floodplain n is the cell's.
  std::vector<double> manning(12, 0.0);
  manning[0] = 0.07;
  g.a.manning = manning.data();
  InitDamStructure(TableGrids::kRows, TableGrids::kCols, pitch, &g.p, &g.a, &g.sgc, &d);
  EXPECT_EQ(d.cell_data[DAM_N_FP], 0.07);
}

// One dam fed by one cell (padded index 17: column 1 of row 1) on grids of
// 3 rows of 16 columns of 10 m cells, releasing into cell (2, 2).  Steps of
// 1 s.
struct Step {
  static constexpr int32_t kPitch = 16, kRows = 3, kCell = 17, kOut = 34;
  OneDam dam;
  std::vector<double> data = std::vector<double>(kDamCellValues, 0.0);
  std::vector<int32_t> index = {kCell, 1};
  std::vector<double> h = std::vector<double>(kRows * kPitch, 0.0);
  std::vector<double> volume = std::vector<double>(kRows * kPitch, 0.0);
  std::vector<ColumnRange> flow = std::vector<ColumnRange>(kRows, ColumnRange{5, 5});
  WetDryRowBound bounds{};
  double max_froude = 10000.0;
  // A reservoir of 400 m3 at its crest of 12 m, 4 m deep, at level L; a
  // cell of terrain 10 m holding depth on the floodplain, with walls along
  // 10 m of its sides, no channel.
  Step(double L, double depth) : dam(400, 4, 12, L) {
    dam.d.cell_data = data.data();
    dam.d.cell_index = index.data();
    dam.d.total_cells = 1;
    dam.d.Output_X[0] = 2;
    dam.d.Output_Y[0] = 2;
    data[DAM_WALL] = 10.0;
    data[DAM_N_FP] = 0.03;
    data[DAM_DEM] = 10.0;
    data[DAM_BED] = 10.0;
    data[DAM_DISTANCE] = 10.0;
    h[kCell] = depth;
    volume[kCell] = 100.0 * depth;
    bounds.flow = flow.data();
  }
  void Run() {
    SGC2_UpdateDamFlowVolume(kPitch, h.data(), volume.data(), &bounds, &dam.d, 0.001, 1.0, 0.0, kG,
                             max_froude);
  }
  double Reservoir() const { return dam.d.volume[0]; }
};

TEST(DamStep, ReservoirAboveTheCellDrivesWaterIntoIt) {
  // f = 11 - 10 = 1, A = f W = 10, S = (11 - 10.5) / 10; from rest
  // Q = -g A dt S.
  Step s(11.0, 0.5);
  const double V0 = s.Reservoir();
  s.Run();
  const double Q = -kG * 10.0 * 1.0 * 0.05;
  EXPECT_DOUBLE_EQ(s.data[DAM_Q], Q);
  EXPECT_DOUBLE_EQ(s.data[DAM_QFP], Q);
  EXPECT_DOUBLE_EQ(s.volume[Step::kCell], 50.0 - Q);
  EXPECT_DOUBLE_EQ(s.dam.d.Vin[0], Q);
  EXPECT_DOUBLE_EQ(s.Reservoir(), V0 + Q);
  EXPECT_DOUBLE_EQ(s.dam.d.Initial_H[0], (V0 + Q) / 400.0 * 4.0 + 8.0);
  EXPECT_NEAR(s.dam.d.volume_balance, -Q, 1e-12);
  EXPECT_EQ(s.dam.d.Qout[0], 0.0);
  // The depth bound is the floodplain depth, not truncated.
  EXPECT_EQ(s.dam.d.depth_bound, 1.0);
}

TEST(DamStep, FloodplainFlowFollowsLocalInertiaWithTheFloodplainFriction) {
  // Cell surface 10.5, reservoir 10.2: f = 0.5, A = 5, S = -0.03, q0 = 2:
  // Q = (q0 - g A dt S) / (1 + g dt n^2 |q0| / (A f^(4/3))).
  Step s(10.2, 0.5);
  s.data[DAM_QFP] = 2.0;
  s.Run();
  const double Q =
      (2.0 + kG * 5.0 * 0.03) / (1.0 + kG * 0.03 * 0.03 * 2.0 / (5.0 * std::pow(0.5, 4.0 / 3.0)));
  EXPECT_NEAR(s.data[DAM_Q], Q, 1e-12);
  EXPECT_NEAR(s.volume[Step::kCell], 50.0 - Q, 1e-12);
  EXPECT_EQ(s.dam.d.depth_bound, 0.5);
}

TEST(DamStep, ChannelFlowUsesTheClassFrictionOnceAndTheBankFullSideWalls) {
  // A 2 m channel with its bed at 8.5 m, 1.5 m deep, holding water 0.5 m
  // above the bank (surface 10.5); reservoir at 10.0; no walls.  d = 2,
  // A = 4, P = 2 + 2 min(d, 1.5) = 5, R = 0.8, S = -0.05, q0 = 0.4:
  // Q = (q0 - g A dt S) / (1 + g dt n2 |q0| / (A R^(4/3))), n2 = 0.0016.
  Step s(10.0, 0.5);
  s.data[DAM_WALL] = 0.0;
  s.data[DAM_WIDTH] = 2.0;
  s.data[DAM_BED] = 8.5;
  s.data[DAM_BANKFULL] = 1.5;
  s.data[DAM_N2_CH] = 0.0016;
  s.data[DAM_QCH] = 0.4;
  s.volume[Step::kCell] = 1000.0;
  s.Run();
  const double Q =
      (0.4 + kG * 4.0 * 0.05) / (1.0 + kG * 0.0016 * 0.4 / (4.0 * std::pow(0.8, 4.0 / 3.0)));
  EXPECT_NEAR(s.data[DAM_QCH], Q, 1e-12);
  EXPECT_NEAR(s.data[DAM_Q], Q, 1e-12);
  EXPECT_EQ(s.data[DAM_QFP], 0.0);
  // The Froude cap: no more than Fr sqrt(g R) A.
  Step capped(10.0, 0.5);
  capped.data = s.data;
  capped.data[DAM_QCH] = 0.4;
  capped.dam.d.cell_data = capped.data.data();
  capped.volume[Step::kCell] = 1000.0;
  capped.max_froude = 0.1;
  capped.Run();
  EXPECT_NEAR(capped.data[DAM_QCH], 0.1 * std::sqrt(kG * 0.8) * 4.0, 1e-12);
}

TEST(DamStep, ChannelShareIsRemovedFromTheFloodplainFlow) {
  // Walls along 10 m, a 2 m channel: the floodplain flow over W = 10 keeps
  // 1 - 2/10 of itself; the state keeps it whole.
  Step s(10.0, 0.5);
  s.data[DAM_WIDTH] = 2.0;
  s.data[DAM_BED] = 8.5;
  s.data[DAM_BANKFULL] = 1.5;
  s.data[DAM_N2_CH] = 0.0016;
  s.volume[Step::kCell] = 1000.0;
  s.Run();
  const double Qfp = kG * 5.0 * 0.05;  // from rest: f = 0.5, A = 5, S = -0.05
  EXPECT_NEAR(s.data[DAM_QFP], Qfp, 1e-12);
  EXPECT_NEAR(s.data[DAM_Q], 0.8 * Qfp + s.data[DAM_QCH], 1e-12);
}

TEST(DamStep, NoChannelAndNoWallExchangesNothing) {
  Step s(11.0, 0.5);
  s.data[DAM_WALL] = 0.0;
  const double V0 = s.Reservoir();
  s.Run();
  EXPECT_EQ(s.data[DAM_Q], 0.0);
  EXPECT_EQ(s.volume[Step::kCell], 50.0);
  EXPECT_EQ(s.Reservoir(), V0);
}

TEST(DamStep, NeitherTheCellNorTheReservoirGivesMoreThanItHolds) {
  // The cell holds 0.2 m3 (less than its depth says) above a reservoir far
  // below: it gives its 0.2 m3 and the state keeps the flow that took place.
  Step down(8.5, 0.5);
  down.volume[Step::kCell] = 0.2;
  down.data[DAM_QFP] = 3.0;
  down.Run();
  EXPECT_EQ(down.volume[Step::kCell], 0.0);
  EXPECT_DOUBLE_EQ(down.dam.d.Vin[0], 0.2);
  EXPECT_DOUBLE_EQ(down.data[DAM_Q], 0.2);
  EXPECT_DOUBLE_EQ(down.data[DAM_QFP], 0.2);
  // A reservoir holding 2 m3 above its bottom, which lies above the cell.
  Step up(14.0, 0.5);
  up.dam.d.Spill_Height[0] = 20.0;
  up.dam.d.Initial_H[0] = 16.0 + 4.0 * 2.0 / 400.0;
  up.dam.d.volume[0] = 2.0;
  up.Run();
  EXPECT_EQ(up.Reservoir(), 0.0);
  EXPECT_DOUBLE_EQ(up.volume[Step::kCell], 52.0);
  EXPECT_EQ(up.dam.d.Initial_H[0], 16.0);
}

TEST(DamStep, ReleasesNoMoreThanTheStoreAndAddsThemToTheOutputCell) {
  const struct {
    const char* what;
    int rule;
    double Qd, level, width, output;
    double volume, qspill, qoperation;  // after the step
  } cases[] = {
      // 1 m above the crest (500 m3 stored, 100 m3 above the crest), 10 m
      // wide: Cd W sqrt(g) = 1.7 x 10 x sqrt(g).
      {"spill", 0, 0, 13.0, 10.0, 0, 500.0 - 17.0 * std::sqrt(kG), 17.0 * std::sqrt(kG), 0},
      {"spill and rule 1", 1, 5, 13.0, 10.0, 0, 500.0 - 17.0 * std::sqrt(kG) - 5.0,
       17.0 * std::sqrt(kG), 5},
      {"level at the crest", 0, 0, 12.0, 10.0, 0, 400, 0, 0},
      // 500 m3 stored, a spillway a million kilometres wide: it takes them all.
      {"spill beyond the store", 0, 0, 13.0, 1e9, 0, 0, 500, 0},
      // Rule 7 (not limited by itself) wants (2c)^2 coefficient Qd = 0.64 x
      // 300 / 340 x 1000 m3/s of the 300 m3.
      {"rule 7 beyond the store", 7, 1000, 11.0, 0, 0, 0, 0, 300},
      // Rule 5 below a fifth wants -10 m3/s from an output cell of 4 m3.
      {"rule 5 from the output cell", 5, 70, 8.4, 0, 4, 44, 0, -4},
      {"rule 5 from a dry output cell", 5, 70, 8.4, 0, 0, 40, 0, 0},
  };
  for (const auto& c : cases) {
    Step s(c.level, 0.0);
    s.data[DAM_WALL] = 0.0;
    s.dam.d.operation_code[0] = c.rule;
    s.dam.d.Dam_Op_Q[0] = c.Qd;
    s.dam.d.Spill_Width[0] = c.width;
    s.dam.d.Spill_Cd[0] = 1.7;
    s.volume[Step::kOut] = c.output;
    const double V0 = s.Reservoir();
    s.Run();
    EXPECT_NEAR(s.Reservoir(), c.volume, 1e-9) << c.what;
    EXPECT_NEAR(s.dam.d.Qspill[0], c.qspill, 1e-9) << c.what;
    EXPECT_NEAR(s.dam.d.Qoperation[0], c.qoperation, 1e-9) << c.what;
    EXPECT_GE(s.Reservoir(), 0.0) << c.what;
    EXPECT_GE(s.volume[Step::kOut], 0.0) << c.what;
    // What the reservoir lost, its output cell gained.
    EXPECT_NEAR(s.volume[Step::kOut] - c.output, V0 - s.Reservoir(), 1e-9) << c.what;
    EXPECT_NEAR(s.dam.d.volume_balance, V0 - s.Reservoir(), 1e-9) << c.what;
    EXPECT_NEAR(s.dam.d.Qout[0], s.dam.d.Qspill[0] + s.dam.d.Qoperation[0], 1e-9) << c.what;
    EXPECT_NEAR(s.dam.d.Initial_H[0], s.Reservoir() / 100.0 + 8.0, 1e-12) << c.what;
  }
}

TEST(DamStep, DamCellsAndOutputCellsJoinTheFlowRanges) {
  Step s(11.0, 0.5);
  s.flow[1] = ColumnRange{6, 9};
  s.Run();
  EXPECT_EQ(s.flow[0].first, 5);
  EXPECT_EQ(s.flow[0].end, 5);
  EXPECT_EQ(s.flow[1].first, 1);  // the dam cell, column 1
  EXPECT_EQ(s.flow[1].end, 9);
  EXPECT_EQ(s.flow[2].first, 2);  // the output cell, column 2
  EXPECT_EQ(s.flow[2].end, 5);
}

}  // namespace
