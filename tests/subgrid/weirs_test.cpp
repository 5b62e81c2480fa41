// Weir and bridge layouts against hand-drawn grids, and the discharge of one
// weir or bridge against the weir equations and the flow regimes of a
// bridge worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "subgrid/cells.h"
#include "subgrid/setup.h"
#include "subgrid/weirs.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// Structures placed on a fixture's faces, as the weir file reader leaves them.
struct Structures {
  std::vector<double> crest, cd, ml, width;
  std::vector<int32_t> direction, kind, id_x, id_y;

  void Install(SubGridFixture* f) {
    Arrays* A = &f->arrays;
    const size_t faces = static_cast<size_t>(f->pars.xsz + 1) * (f->pars.ysz + 1);
    id_x.assign(faces, -1);
    id_y.assign(faces, -1);
    A->weir_id_x = id_x.data();
    A->weir_id_y = id_y.data();
    A->weir_count = static_cast<int32_t>(crest.size());
    A->weir_crest = crest.data();
    A->weir_cd = cd.data();
    A->weir_modular_limit = ml.data();
    A->weir_width = width.data();
    A->weir_direction = direction.data();
    A->weir_kind = kind.data();
    f->states.weirs = 1;
  }
  // Structure w on the x face east of (i, j), or on the y face below (i, j).
  static void Place(SubGridFixture* f, int32_t w, int32_t i, int32_t j, bool along_x) {
    const int64_t stride = f->pars.xsz + 1;
    if (along_x)
      f->arrays.weir_id_x[j * stride + i + 1] = w;
    else
      f->arrays.weir_id_y[(j + 1) * stride + i] = w;
  }
};

// The cells, flows and both structure layouts of a fixture.
struct Layouts {
  SubGridState state{};
  SubGridRowList rows{};
  WeirLayout weirs{}, bridges{};
  int32_t S = 0;
  std::vector<int32_t> face_x, face_y;
  std::string printed;

  explicit Layouts(SubGridFixture* f, int verbose = 0) {
    S = RowStride(f->pars.xsz);
    const size_t faces = static_cast<size_t>(f->pars.ysz + 1) * S;
    face_x.assign(faces, -1);
    face_y.assign(faces, -1);
    InitSubGridStructureByRows(&state, &rows, S, f->solver.g, face_x.data(), face_y.data(), &f->states,
                               &f->pars, &f->arrays, &f->sgc, 0);
    testing::internal::CaptureStdout();
    InitWeirStructure(WT_WEIR, &weirs, f->pars.ysz, f->pars.xsz, S, face_x.data(), face_y.data(), f->solver.g,
                      &f->states, &f->pars, &f->arrays, &f->sgc, verbose);
    InitWeirStructure(WT_BRIDGE, &bridges, f->pars.ysz, f->pars.xsz, S, face_x.data(), face_y.data(),
                      f->solver.g, &f->states, &f->pars, &f->arrays, &f->sgc, verbose);
    printed = testing::internal::GetCapturedStdout();
  }
};

// 7 x 3 cells of 10 m on flat ground at 10 m; a channel 3 m wide, 1 m deep
// along row 1 (class 1 in columns 3 to 6: n 0.04, m 1.2).
//   row 0:  Y . . . . . .     Y: weir 2 on the y face below (0, 0)
//   row 1:  C C C|C C|C C     weir 0 east of (2, 1), bridge 1 east of (4, 1)
//   row 2:  . . . . . . .
struct Reach : SubGridFixture {
  Structures s;
  Reach() : SubGridFixture(7, 3) {
    SetClasses({{1, 0.03, 1.0, 2.0}, {1, 0.04, 1.2, 2.0}});
    for (int64_t k = 0; k < Cells(); k++) arrays.DEM[k] = 10.0;
    for (int32_t i = 0; i < 7; i++) Channel(i, 1, 3.0, 1.0, i >= 3 ? 1 : 0);
    s.crest = {10.2, 12.0, 10.1};
    s.cd = {1.7, 0.9, 1.5};
    s.ml = {0.8, 1.4, 0.7};
    s.width = {5.0, 8.0, 10.0};
    s.direction = {DIR_E, DIR_NONE, DIR_NONE};
    s.kind = {WT_WEIR, WT_BRIDGE, WT_WEIR};
    s.Install(this);
    Structures::Place(this, 0, 2, 1, true);
    Structures::Place(this, 1, 4, 1, true);
    Structures::Place(this, 2, 0, 0, false);
    arrays.Qcx[1 * 8 + 3] = 2.5;  // a hot start discharge on the weir's face
    arrays.Qcx[1 * 8 + 5] = 1.5;  // and on the bridge's
  }
};

TEST(SubGridWeirLayout, WeirsAndBridgesGoToTheirOwnLayoutsRowByRow) {
  Reach f;
  const Layouts l(&f);
  const int32_t S = l.S;
  ASSERT_EQ(l.weirs.row_stride, 8);
  ASSERT_EQ(l.bridges.row_stride, 8);
  EXPECT_EQ(l.weirs.count, 3);
  EXPECT_EQ(l.bridges.count, 3);
  const int32_t weir_x[] = {0, 1, 0}, weir_y[] = {1, 0, 0}, bridge_x[] = {0, 1, 0};
  for (int32_t j = 0; j < 3; j++) {
    EXPECT_EQ(l.weirs.row_count_x[j], weir_x[j]) << j;
    EXPECT_EQ(l.weirs.row_count_y[j], weir_y[j]) << j;
    EXPECT_EQ(l.bridges.row_count_x[j], bridge_x[j]) << j;
    EXPECT_EQ(l.bridges.row_count_y[j], 0) << j;
  }
  EXPECT_EQ(l.weirs.row_list_x[8], 0);
  EXPECT_EQ(l.weirs.row_list_y[0], 2);
  EXPECT_EQ(l.bridges.row_list_x[8], 1);

  // Weir 0 on the channel: first cell (2, 1); the channel flows west of
  // (2, 1) and east of (3, 1); friction and length of classes 0 and 1.
  const double g = f.solver.g;
  EXPECT_EQ(l.weirs.first_cell[0], S + 2);
  EXPECT_EQ(l.weirs.flow_q[0], 2.5);
  EXPECT_EQ(l.weirs.channel_flow[0], l.face_x[S + 2]);
  EXPECT_EQ(l.weirs.channel_flow[1], l.face_x[S + 4]);
  EXPECT_NE(l.weirs.channel_flow[0], -1);
  EXPECT_DOUBLE_EQ(l.weirs.gn2[0], 0.5 * g * (0.03 * 0.03 + 0.04 * 0.04));
  EXPECT_DOUBLE_EQ(l.weirs.channel_length[0], 0.5 * 10.0 * (1.0 + 1.2));
  EXPECT_EQ(l.weirs.cells.x[0], 2);
  EXPECT_EQ(l.weirs.cells.x[1], 3);
  EXPECT_EQ(l.weirs.cells.index[1], S + 3);
  EXPECT_EQ(l.weirs.cells.bankfull_depth[0], 1.0);
  EXPECT_EQ(l.weirs.crest[0], 10.2);
  EXPECT_EQ(l.weirs.direction[0], DIR_E);
  // Weir 2 on the floodplain: no channel on either side.
  EXPECT_EQ(l.weirs.first_cell[2], 0);
  EXPECT_EQ(l.weirs.cells.y[5], 1);
  EXPECT_EQ(l.weirs.cells.bankfull_depth[4], 0.0);
  EXPECT_EQ(l.weirs.channel_flow[4], -1);
  EXPECT_EQ(l.weirs.channel_flow[5], l.face_y[2 * S]);
  // The bridge: channel flows on both sides, class 1 on both.
  EXPECT_EQ(l.bridges.first_cell[1], S + 4);
  EXPECT_EQ(l.bridges.flow_q[1], 1.5);
  EXPECT_EQ(l.bridges.channel_flow[2], l.face_x[S + 4]);
  EXPECT_EQ(l.bridges.channel_flow[3], l.face_x[S + 6]);
  EXPECT_DOUBLE_EQ(l.bridges.gn2[1], g * 0.04 * 0.04);
  EXPECT_DOUBLE_EQ(l.bridges.channel_length[1], 10.0 * 1.2);
  // Structure faces carry no channel flow of their own.
  EXPECT_EQ(l.face_x[S + 3], -1);
  EXPECT_EQ(l.face_x[S + 5], -1);
  EXPECT_EQ(l.rows.row_count[1], 4);
  EXPECT_EQ(l.printed, "");
}

TEST(SubGridWeirLayout, VerboseListing) {
  Reach f;
  const Layouts l(&f, 1);
  EXPECT_EQ(l.printed,
            "Init Weir...\t\nWeir [0] (x) (2,1) 2\nWeir [2] (y) (0,0) 0\nWeirs: 2\n"
            "Init Weir...\t\nBridge [1] (x) (4,1)\nBridges: 1\n");
}

TEST(SubGridWeirLayout, WeirsOffLeaveBothLayoutsEmpty) {
  Reach f;
  f.states.weirs = 0;
  const Layouts l(&f, 1);
  EXPECT_EQ(l.weirs.row_stride, 0);
  EXPECT_EQ(l.bridges.row_stride, 0);
  for (int32_t j = 0; j < 3; j++) EXPECT_EQ(l.weirs.row_count_x[j] + l.weirs.row_count_y[j], 0);
  EXPECT_EQ(l.printed, "");
  // The flows across the structure faces exist.
  EXPECT_NE(l.face_x[l.S + 3], -1);
}

// The row stride takes the larger of the x and y counts of one row.
TEST(SubGridWeirLayout, RowStrideOfThreeXAndNineYStructures) {
  SubGridFixture f(10, 2);
  Structures s;
  for (int32_t w = 0; w < 12; w++) {
    s.crest.push_back(1.0);
    s.cd.push_back(1.0);
    s.ml.push_back(0.8);
    s.width.push_back(10.0);
    s.direction.push_back(DIR_NONE);
    s.kind.push_back(WT_WEIR);
  }
  s.Install(&f);
  for (int32_t w = 0; w < 3; w++) Structures::Place(&f, w, w, 0, true);
  for (int32_t w = 3; w < 12; w++) Structures::Place(&f, w, w - 3, 0, false);
  const Layouts l(&f);
  EXPECT_EQ(l.weirs.row_stride, 16);
  EXPECT_EQ(l.weirs.row_count_x[0], 3);
  EXPECT_EQ(l.weirs.row_count_y[0], 9);
  EXPECT_EQ(l.bridges.row_stride, 0);
  for (int32_t k = 0; k < 9; k++) EXPECT_EQ(l.weirs.row_list_y[k], 3 + k) << k;
}

// A bridge without a channel reach beyond each of its cells, without an
// opening above the floodplain or without width ends the run at set-up.
TEST(SubGridWeirLayout, BadBridgesEndTheRun) {
  // The layout opens a parallel region: the dying child starts afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int32_t i, j;
    bool along_x;
    double soffit, width;
    const char* message;
  } cases[] = {
      {0, 1, true, 12.0, 8.0, "bridge 1 on the x face between cells \\(0,1\\) and \\(1,1\\) must have sub grid flows"},
      {5, 1, true, 12.0, 8.0, "bridge 1 on the x face between cells \\(5,1\\) and \\(6,1\\) must have sub grid flows"},
      {3, 0, false, 12.0, 8.0, "bridge 1 on the y face between cells \\(3,0\\) and \\(3,1\\) must have sub grid flows"},
      {4, 1, true, 10.0, 8.0, "has its soffit \\(10.000 m\\) at or below the floodplain \\(10.000 m\\)"},
      {4, 1, true, 12.0, 0.0, "bridge 1 on the x face between cells \\(4,1\\) and \\(5,1\\) has no width"},
  };
  for (const auto& c : cases) {
    Reach f;
    f.arrays.weir_id_x[1 * 8 + 5] = -1;  // the bridge leaves its own face
    Structures::Place(&f, 1, c.i, c.j, c.along_x);
    f.s.crest[1] = c.soffit;
    f.s.width[1] = c.width;
    EXPECT_EXIT(Layouts l(&f), testing::ExitedWithCode(255), std::string("ERROR: .*") + c.message) << c.message;
  }
}

// One structure between cell a = 0 and cell b = 1 of one row, the cells'
// floodplain levels, bank-full depths and channel widths given.
struct OneStructure {
  std::vector<int32_t> x{0, 1}, y{0, 0}, index{0, 1}, group{0, 0}, wide{0, 0};
  std::vector<double> dem, bank, chan, zeros{0.0, 0.0};
  double crest, cd, ml, width, gn2, channel_length = 10.0, flow_q = 0.0, channel_q = 0.0;
  // Volumes of the two cells with their water at the crest; a bridge's
  // opening beside the channel strip and its friction.
  double crest_volume[2] = {0.0, 0.0}, opening_width = 0.0, opening_gn2 = 0.0, max_speed = 0.0;
  int32_t direction = DIR_NONE, kind = WT_WEIR;
  int32_t channel_flow[2] = {0, 1};
  WeirLayout L{};
  ColumnRange flow{5, 5};  // an empty flow range of the row
  WetDryRowBound bounds{};

  OneStructure(double za, double zb, double da, double db, double crest_level, double Cd, double modular,
               double W)
      : dem{za, zb}, bank{da, db}, chan{da > 0.0 ? 3.0 : 0.0, db > 0.0 ? 2.0 : 0.0}, crest(crest_level),
        cd(Cd), ml(modular), width(W), gn2(9.80655 * 0.03 * 0.03) {
    L.row_stride = 8;
    L.count = 1;
    L.crest = &crest;
    L.Cd = &cd;
    L.modular_limit = &ml;
    L.width = &width;
    L.direction = &direction;
    L.kind = &kind;
    L.gn2 = &gn2;
    L.flow_q = &flow_q;
    L.channel_flow = channel_flow;
    L.channel_length = &channel_length;
    L.channel_q = &channel_q;
    L.crest_volume = crest_volume;
    L.opening_width = &opening_width;
    L.opening_gn2 = &opening_gn2;
    L.max_speed = &max_speed;
    SubGridCellInfo* c = &L.cells;
    c->count = 2;
    c->x = x.data();
    c->y = y.data();
    c->index = index.data();
    c->DEM = dem.data();
    c->bankfull_depth = bank.data();
    c->SGCwidth = chan.data();
    c->group = group.data();
    c->wide = wide.data();
    bounds.flow = &flow;
  }
};

constexpr double kG = 9.80655;

TEST(SubGridWeirFlow, FreeAndDrownedDischargeAndTheCap) {
  const double Cd = 1.5, W = 4.0, m = 0.67, dt = 1.0;
  const struct {
    const char* what;
    double ya, yb;       // levels (floodplain at 10 m, crest 11 m)
    double volume_a;     // water of the first cell (negative: of the second)
    int32_t direction;
    double expected;
  } cases[] = {
      {"upstream level at the crest", 11.0, 10.5, 1e6, DIR_NONE, 0.0},
      {"free: hd/hu 0.5", 12.0, 11.5, 1e6, DIR_NONE, Cd * W * 1.0},
      {"drowned: hd/hu 0.8", 12.0, 11.8, 1e6, DIR_NONE, Cd * W * 1.0 * std::sqrt(0.2) / std::sqrt(m)},
      {"free towards a", 11.5, 12.0, 1e6, DIR_NONE, -Cd * W * 1.0},
      {"downstream below the crest", 12.0, 10.2, 1e6, DIR_NONE, Cd * W * 1.0},
      {"equal levels", 12.0, 12.0, 1e6, DIR_NONE, 0.0},
      {"one-way east, flowing east", 12.0, 11.5, 1e6, DIR_E, Cd * W * 1.0},
      {"one-way east, flowing west", 11.5, 12.0, 1e6, DIR_E, 0.0},
      {"one-way west, flowing west", 11.5, 12.0, 1e6, DIR_W, -Cd * W * 1.0},
      {"capped at half of a's water", 12.0, 11.5, 2.0, DIR_NONE, 1.0},
      {"towards a, b's water plenty", 11.5, 12.0, 2.0, DIR_NONE, -Cd * W * 1.0},
      {"towards a, capped at half of b's water", 11.5, 12.0, -2.0, DIR_NONE, -1.0},
      {"a keeps its water below the crest", 12.0, 11.5, 0.8, DIR_NONE, 0.3},
      {"b keeps its water below the crest", 11.5, 12.0, -0.8, DIR_NONE, -0.3},
  };
  for (const auto& c : cases) {
    OneStructure s(10.0, 10.0, 0.0, 0.0, 11.0, Cd, m, W);
    s.direction = c.direction;
    // 0.5 m3 of a cell's water lie below the crest.
    s.crest_volume[0] = s.crest_volume[1] = 0.5;
    const double h[] = {c.ya - 10.0, c.yb - 10.0};
    // A negative volume_a gives that water to b instead.
    const double volume[] = {c.volume_a > 0.0 ? c.volume_a : 1e6, c.volume_a > 0.0 ? 1e6 : -c.volume_a};
    const double Q = CalcWeirQ(&s.L, 0, 1, 0, 0.001, dt, h, volume, &s.bounds, DIR_E, DIR_W);
    EXPECT_NEAR(Q, c.expected, 1e-12) << c.what;
    // A weir that carries water takes its first cell into the flow range.
    if (Q != 0.0) {
      EXPECT_EQ(s.flow.first, 0) << c.what;
      EXPECT_EQ(s.flow.end, 5) << c.what;
    } else {
      EXPECT_EQ(s.flow.first, 5) << c.what;
    }
  }
}

// On y faces the one-way codes are south (first cell to second) and north.
TEST(SubGridWeirFlow, OneWayWeirsOnYFaces) {
  for (const int32_t code : {DIR_S, DIR_N}) {
    OneStructure s(10.0, 10.0, 0.0, 0.0, 11.0, 1.0, 0.8, 1.0);
    s.direction = code;
    const double h_south[] = {2.0, 1.5}, h_north[] = {1.5, 2.0}, volume[] = {1e6, 1e6};
    const double south = CalcWeirQ(&s.L, 0, 1, 0, 0.001, 1.0, h_south, volume, &s.bounds, DIR_S, DIR_N);
    const double north = CalcWeirQ(&s.L, 0, 1, 0, 0.001, 1.0, h_north, volume, &s.bounds, DIR_S, DIR_N);
    EXPECT_EQ(south > 0.0, code == DIR_S);
    EXPECT_EQ(north < 0.0, code == DIR_N);
    EXPECT_EQ(code == DIR_S ? north : south, 0.0);
  }
}

// A weir across a channel: the channel water counts from the bed.
TEST(SubGridWeirFlow, ChannelWaterBelowTheBankPassesACrestBelowTheBank) {
  OneStructure s(10.0, 10.0, 2.0, 2.0, 9.0, 1.0, 0.8, 3.0);
  const double h[] = {-0.5, -1.5}, volume[] = {1e6, 1e6};  // levels 9.5 and 8.5
  EXPECT_NEAR(CalcWeirQ(&s.L, 0, 1, 0, 0.001, 1.0, h, volume, &s.bounds, DIR_E, DIR_W), 3.0 * std::pow(0.5, 1.5),
              1e-12);
  const double dry[] = {-2.0, -2.0};
  EXPECT_EQ(CalcWeirQ(&s.L, 0, 1, 0, 0.001, 1.0, dry, volume, &s.bounds, DIR_E, DIR_W), 0.0);
}

// Local inertia through a section A, R over L: the bridge's free-surface
// and in-bank flows worked by hand.
double Inertial(double q0, double A, double R, double S, double gn2, double dt) {
  return (q0 - kG * dt * A * S) / (1.0 + dt * gn2 * std::fabs(q0) / (std::pow(R, 4.0 / 3.0) * A));
}

// A bridge over a channel 3 m wide (first cell) and 2 m wide (second), 2 m
// deep below floodplains at 10 m; soffit 11 m (opening 1 m), Cd 0.8,
// opening 5 m wide, of which 3 m lie beside the 2 m channel strip,
// modular limit 1.5, L 10 m.
struct Bridge : OneStructure {
  SubGridState state{};
  std::vector<double> reach_q{6.0, 4.0};  // the channel reaches leading to the bridge
  BridgeStep step{kG, 1.0, 0.0, 0.001, 10000.0};
  Bridge() : OneStructure(10.0, 10.0, 2.0, 2.0, 11.0, 0.8, 1.5, 5.0) {
    kind = WT_BRIDGE;
    opening_width = 3.0;
    opening_gn2 = gn2;
    state.flow_q = reach_q.data();
    flow_q = 3.0;     // the last discharge,
    channel_q = 1.0;  // of which the channel under the deck carried 1
  }
  double Q(double ya, double yb) {
    const double h[] = {ya - 10.0, yb - 10.0};
    return CalcBridgeQ(&L, 0, 1, 0, 10.0, &step, h, &bounds, &state);
  }
};

TEST(SubGridBridgeFlow, RegimesWorkedByHand) {
  const double W = 3.0, ho = 1.0, Cd = 0.8, gn2 = kG * 0.03 * 0.03;
  // The channel under the deck (the narrower, 2 m wide and 2 m deep, over
  // beds at 8 m, its section no higher than the soffit) from its part 1 of
  // the last discharge.
  auto channel = [&](double ya, double yb) {
    const double hc = std::min(std::max(ya, yb), 11.0) - 8.0, Ac = 2.0 * hc;
    return Inertial(1.0, Ac, Ac / (2.0 + 2.0 * std::min(hc, 2.0)), (yb - ya) / 10.0, gn2, 1.0);
  };
  // The opening beside the channel strip above the floodplain, no higher
  // than the soffit: free-surface flow from the other 2 ...
  auto free_surface = [&](double ya, double yb) {
    const double hf = std::min(std::max(ya, yb), 11.0) - 10.0, A = W * hf;
    return Inertial(2.0, A, A / (W + 2.0 * hf), (yb - ya) / 10.0, gn2, 1.0);
  };
  // ... or orifice flow with the approach velocity of the upstream reach.
  auto orifice = [&](double ya, double yb) {
    const bool a_up = ya > yb;
    const double du = (a_up ? ya : yb) - 10.0 + 2.0, uc = (a_up ? 6.0 : 4.0) / (du * (a_up ? 3.0 : 2.0));
    const double Q = Cd * W * ho * std::sqrt(2.0 * kG * (std::fabs(ya - yb) + uc * uc / (2.0 * kG)));
    return a_up ? Q : -Q;
  };
  const struct {
    const char* what;
    double ya, yb, expected;
  } cases[] = {
      {"in bank", 9.5, 9.3, channel(9.5, 9.3)},
      {"below the deck", 10.8, 10.7, channel(10.8, 10.7) + free_surface(10.8, 10.7)},
      {"blend at r = 1.2", 11.2, 10.7,
       channel(11.2, 10.7) + free_surface(11.2, 10.7) * 0.3 / 0.5 + orifice(11.2, 10.7) * 0.2 / 0.5},
      {"orifice beyond the limit", 12.0, 11.4, channel(12.0, 11.4) + orifice(12.0, 11.4)},
      {"orifice towards the first cell", 11.5, 11.9, channel(11.5, 11.9) + orifice(11.5, 11.9)},
      {"equal levels above the deck", 11.6, 11.6, 0.0},
      {"equal levels in bank", 9.0, 9.0, 0.0},
  };
  for (const auto& c : cases) {
    Bridge b;
    const double Q = b.Q(c.ya, c.yb);
    EXPECT_NEAR(Q, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.what;
    // The channel part is kept as the channel's state.
    EXPECT_NEAR(b.channel_q, c.expected == 0.0 ? 0.0 : channel(c.ya, c.yb), 1e-12) << c.what;
  }
}

// Water within the channels under the deck: the face carries the channel
// discharge of the narrower channel's section (2 m wide, the second cell),
// hc above the higher bed, R = A / (w + 2 min(hc, d)), over the channel
// length of the face, from the channel part of the last discharge.
TEST(SubGridBridgeFlow, InBankTheFaceCarriesTheChannelDischarge) {
  Bridge b;
  const double ya = 9.5, yb = 9.3, hc = ya - 8.0, A = 2.0 * hc, R = A / (2.0 + 2.0 * hc);
  const double expected = Inertial(1.0, A, R, (yb - ya) / 10.0, b.gn2, 1.0);
  const double Q = b.Q(ya, yb);
  EXPECT_NEAR(Q, expected, 1e-12 * expected);
  EXPECT_EQ(b.channel_q, Q);  // all of it in the channel
  EXPECT_EQ(b.flow.first, 0);  // it carries water: the first cell joins the flow range
  // Dry channels carry nothing, never a square root of a negative depth.
  Bridge dry;
  EXPECT_EQ(dry.Q(8.0, 8.0005), 0.0);
  EXPECT_EQ(dry.flow.first, 5);
}

// A modular limit at or below 1 leaves no depth range for the blend: such
// a bridge blends up to the customary limit of 1.5, so that its discharge
// has no jump at the soffit.
TEST(SubGridBridgeFlow, ModularLimitsAtOrBelowOneBlendOverTheCustomaryRange) {
  for (const double ml : {1.0, 0.8, 0.5, -1.0}) {
    for (const double ya : {10.9, 11.0, 11.2, 11.6}) {
      Bridge b, customary;
      b.ml = ml;
      EXPECT_EQ(b.Q(ya, 10.7), customary.Q(ya, 10.7)) << ml << " " << ya;
    }
  }
}

// As the upstream level rises from within the banks past the bank, the
// soffit and the level of the modular limit, the discharge has no jump
// (the inertia states held fixed): between two levels 1 mm apart it never
// changes by more than the channel, free-surface and orifice flows
// themselves change over 1 mm.
TEST(SubGridBridgeFlow, DischargeIsContinuousThroughTheBankTheSoffitAndTheModularLimit) {
  for (const double ml : {1.5, 1.0, 0.8, 0.5}) {
    SCOPED_TRACE(ml);
    const double yb = 9.6;
    auto Q = [&](double ya) {
      Bridge b;
      b.ml = ml;
      b.flow_q = b.channel_q = 1.0;  // in-bank flow so far
      return b.Q(ya, yb);
    };
    double largest = 0.0;
    for (double ya = 9.62; ya < 12.4; ya += 1e-3) {
      const double q0 = Q(ya), q1 = Q(ya + 1e-3);
      ASSERT_TRUE(std::isfinite(q0)) << ya;
      largest = std::max(largest, std::fabs(q1 - q0));
    }
    EXPECT_LT(largest, 0.05);  // m3/s per mm of level
    for (const double edge : {11.0, 11.5}) {
      EXPECT_NEAR(Q(edge - 1e-9), Q(edge + 1e-9), 1e-6) << edge;
    }
    // Above the bank the opening joins the channel; its first flow, through
    // a depth of the threshold, is small.
    EXPECT_NEAR(Q(10.001 - 1e-9), Q(10.001 + 1e-9), 0.01);
  }
}

// A level that is not a number leaves the bridge's regime untold: it takes
// its free-surface flow, and the fail is said once, when first seen, with
// the count of every step that had it at the end of the run.
TEST(SubGridBridgeFlow, AFailIsSaidOnceAndCountedToTheEnd) {
  Bridge b;
  int64_t fails = 0;
  double first_t = -1.0;
  b.L.calc_fails = &fails;
  b.L.first_fail_t = &first_t;
  testing::internal::CaptureStdout();
  ReportBridgeCalcFails(&b.L, false);  // nothing yet
  for (int k = 0; k < 5; k++) {
    b.step.t = 20.0 + 10.0 * k;
    b.Q(NAN, 10.7);
    ReportBridgeCalcFails(&b.L, false);
  }
  b.Q(10.8, 10.7);  // a sound level: no fail
  ReportBridgeCalcFails(&b.L, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fails, 5);
  EXPECT_EQ(out,
            "WARNING: Unexpected Bridge flow calc fail at t=20.000 , Soffit 11.000000 m. (bridge 0; later fails are "
            "counted and their total given at the end of the run)\n"
            "WARNING: Unexpected Bridge flow calc fail: 5 in all at 1 bridge, the first at t=20.000.\n");
  // A run without fails says nothing.
  Bridge clean;
  int64_t none = 0;
  double none_t = 0.0;
  clean.L.calc_fails = &none;
  clean.L.first_fail_t = &none_t;
  testing::internal::CaptureStdout();
  clean.Q(10.8, 10.7);
  ReportBridgeCalcFails(&clean.L, false);
  ReportBridgeCalcFails(&clean.L, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
