// Sub-grid cells and channel flows laid out row by row, against tables drawn by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subgrid/cells.h"
#include "subgrid/setup.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// The cells, flows and face maps built from a fixture.
struct Layout {
  SubGridState state{};
  SubGridRowList rows{};
  int32_t S = 0;
  std::vector<int32_t> face_x, face_y;
  std::string printed;

  explicit Layout(SubGridFixture* f, int verbose = 0) {
    S = RowStride(f->pars.xsz);
    const size_t faces = static_cast<size_t>(f->pars.ysz + 1) * S;
    face_x.assign(faces, -1);
    face_y.assign(faces, -1);
    testing::internal::CaptureStdout();
    InitSubGridStructureByRows(&state, &rows, S, f->solver.g, face_x.data(), face_y.data(),
                               &f->states, &f->pars, &f->arrays, &f->sgc, verbose);
    printed = testing::internal::GetCapturedStdout();
  }
};

// 5 x 5 cells of 10 m (dy 8 m; dx 10 - j in row j, as rows narrow towards a pole):
//   row 0:  C C C . .    channel along the north edge, T-junction at (1, 0)
//   row 1:  . C . . C    (4, 1) a one-cell channel; (1, 1) ends above a wall
//   row 2:  # W # # #    walls only; W a wall with a channel width
//   row 3:  C . . . .
//   row 4:  C C . . .    bend at (0, 4) along the west and south edges
// (1, 0) is of class 1 (type 2, sl 2, n 0.05, m 1.2); the others of class 0 (n 0.03, m 1).
struct Network : SubGridFixture {
  Network() : SubGridFixture(5, 5) {
    SetClasses({{1, 0.03, 1.0, 2.0}, {2, 0.05, 1.2, 2.0}});
    for (int32_t j = 0; j < 5; j++) RowSizes(j, 10.0 - j, 8.0);
    for (int32_t i = 0; i < 5; i++) Wall(i, 2);
    Channel(0, 0, 2.0, 1.0);
    Channel(1, 0, 2.0, 1.0, 1);
    Channel(2, 0, 2.0, 1.0);
    Channel(1, 1, 2.0, 1.0);
    Channel(4, 1, 8.5, 1.0);  // as wide as half of dx + dy of row 1: a wide channel
    arrays.SGCwidth[Cell(1, 2)] = 2.0;
    Channel(0, 3, 2.0, 1.0);
    Channel(0, 4, 2.0, 1.0);
    Channel(1, 4, 2.0, 1.0);
  }
};

TEST(SubGridCells, NetworkCellsInRowSlots) {
  Network f;
  const Layout l(&f);
  ASSERT_EQ(l.rows.row_stride, 8);  // 3 cells and 3 flows in row 0
  EXPECT_EQ(l.rows.cells.count, 8);
  EXPECT_EQ(l.printed, "");
  const std::vector<int32_t> cell_count = {3, 2, 0, 1, 2}, flow_count = {3, 0, 0, 1, 1};
  for (int32_t j = 0; j < 5; j++) {
    EXPECT_EQ(l.rows.cell_count[j], cell_count[j]) << j;
    EXPECT_EQ(l.rows.row_count[j], flow_count[j]) << j;
  }
  const struct {
    int32_t slot, x, y, group, wide;
    double row_area, exponent;
    SubGridFlowLookup lookup;  // west, north, east, south
  } cells[] = {
      {0, 0, 0, 0, 0, 80.0, 1.0, {-1, -1, 0, -1}},  {1, 1, 0, 1, 0, 80.0, 1.5, {0, -1, 1, 2}},
      {2, 2, 0, 0, 0, 80.0, 1.0, {1, -1, -1, -1}},  {8, 1, 1, 0, 0, 72.0, 1.0, {-1, 2, -1, -1}},
      {9, 4, 1, 0, 1, 72.0, 1.0, {-1, -1, -1, -1}}, {24, 0, 3, 0, 0, 56.0, 1.0, {-1, -1, -1, 24}},
      {32, 0, 4, 0, 0, 48.0, 1.0, {-1, 24, 32, -1}}, {33, 1, 4, 0, 0, 48.0, 1.0, {32, -1, -1, -1}},
  };
  const SubGridCellInfo& info = l.rows.cells;
  for (const auto& c : cells) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(info.x[c.slot], c.x);
    EXPECT_EQ(info.y[c.slot], c.y);
    EXPECT_EQ(info.index[c.slot], c.x + l.S * c.y);
    EXPECT_EQ(info.group[c.slot], c.group);
    EXPECT_EQ(info.wide[c.slot], c.wide);
    EXPECT_DOUBLE_EQ(info.row_area[c.slot], c.row_area);
    EXPECT_DOUBLE_EQ(info.volume_exponent[c.slot], c.exponent);
    EXPECT_DOUBLE_EQ(info.bankfull_depth[c.slot], 1.0);
    const SubGridFlowLookup& k = l.rows.lookup[c.slot];
    EXPECT_EQ(k.west, c.lookup.west);
    EXPECT_EQ(k.north, c.lookup.north);
    EXPECT_EQ(k.east, c.lookup.east);
    EXPECT_EQ(k.south, c.lookup.south);
  }
  // Slots without a cell hold no cell.
  for (int32_t slot : {3, 7, 10, 16, 23, 25, 34, 39}) EXPECT_EQ(info.index[slot], -1) << slot;
}

TEST(SubGridCells, NetworkFlowsAlongAndAcrossTheRows) {
  Network f;
  const Layout l(&f);
  const double g = f.solver.g;
  const double n0 = 0.03 * 0.03, n1 = 0.05 * 0.05;
  // Length 0.5 d (m_a + m_b) with d the size of the first cell's row along the flow, width
  // the size across it; friction g n^2 of the first cell's class.
  const struct {
    int32_t slot, first, second;  // cell slots
    bool along_x;
    int32_t face;  // padded face index
    double length, width, gn2;
  } flows[] = {
      {0, 0, 1, true, 0 * 16 + 1, 0.5 * 10.0 * 2.2, 8.0, g * n0},
      {1, 1, 2, true, 0 * 16 + 2, 0.5 * 10.0 * 2.2, 8.0, g * n1},
      {2, 1, 8, false, 1 * 16 + 1, 0.5 * 8.0 * 2.2, 10.0, g * n1},
      {24, 24, 32, false, 4 * 16 + 0, 0.5 * 8.0 * 2.0, 7.0, g * n0},
      {32, 32, 33, true, 4 * 16 + 1, 0.5 * 6.0 * 2.0, 8.0, g * n0},
  };
  ASSERT_EQ(l.S, 16);
  int32_t mapped_x = 0, mapped_y = 0;
  for (int32_t v : l.face_x) mapped_x += v >= 0 ? 1 : 0;
  for (int32_t v : l.face_y) mapped_y += v >= 0 ? 1 : 0;
  EXPECT_EQ(mapped_x, 3);
  EXPECT_EQ(mapped_y, 2);
  for (const auto& c : flows) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(l.rows.flow_cell_slots[2 * c.slot], c.first);
    EXPECT_EQ(l.rows.flow_cell_slots[2 * c.slot + 1], c.second);
    EXPECT_EQ((c.along_x ? l.face_x : l.face_y)[c.face], c.slot);
    EXPECT_DOUBLE_EQ(l.rows.flow_length[c.slot], c.length);
    EXPECT_DOUBLE_EQ(l.rows.flow_width[c.slot], c.width);
    EXPECT_DOUBLE_EQ(l.rows.flow_gn2[c.slot], c.gn2);
    // Both cells of the flow, each with the values of its own row.
    for (int e = 0; e < 2; e++) {
      const int32_t cell = e == 0 ? c.first : c.second;
      EXPECT_EQ(l.rows.flow_cells.index[2 * c.slot + e], l.rows.cells.index[cell]);
      EXPECT_EQ(l.rows.flow_cells.y[2 * c.slot + e], l.rows.cells.y[cell]);
      EXPECT_DOUBLE_EQ(l.rows.flow_cells.row_area[2 * c.slot + e], l.rows.cells.row_area[cell]);
    }
    EXPECT_EQ(l.state.flow_q[c.slot], 0.0);
    EXPECT_EQ(l.state.flow_share[c.slot], 0.0);
    EXPECT_EQ(l.state.flow_v[c.slot], 0.0);
  }
}

TEST(SubGridCells, ChannelFrictionGridGivesTheFlowOfAClassWithThatN) {
  Network f;
  std::vector<double> uniform(static_cast<size_t>(f.Cells()), 0.03);
  f.arrays.sgc_manning = uniform.data();
  const Layout with_grid(&f);
  for (int32_t s : {0, 1, 2, 24, 32})
    EXPECT_DOUBLE_EQ(with_grid.rows.flow_gn2[s], f.solver.g * 0.03 * 0.03) << s;
  // Different n on the two sides: g n_a n_b.
  uniform[f.Cell(2, 0)] = 0.05;
  const Layout mixed(&f);
  EXPECT_DOUBLE_EQ(mixed.rows.flow_gn2[1], f.solver.g * 0.03 * 0.05);
}

TEST(SubGridCells, ListStrideIsTheLargerRowCountRoundedUpToEight) {
  const struct {
    int32_t xsz, ysz;
    std::vector<std::pair<int32_t, int32_t>> channel;
    int32_t stride, cells;
  } cases[] = {
      {5, 3, {}, 0, 0},                                              // no channel
      {5, 3, {{2, 1}}, 8, 1},                                        // one cell, no flow
      {5, 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, 8, 6},  // 3 cells, 5 flows
      {9, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}, 16, 9},
  };
  for (const auto& c : cases) {
    SubGridFixture f(c.xsz, c.ysz);
    for (const auto& cell : c.channel) f.Channel(cell.first, cell.second, 2.0, 1.0);
    const Layout l(&f, 1);
    EXPECT_EQ(l.rows.row_stride, c.stride) << c.cells;
    EXPECT_EQ(l.rows.cells.count, c.cells);
    const int32_t flows = c.cells == 6 ? 7 : (c.cells == 9 ? 8 : 0);
    EXPECT_EQ(l.printed, "Init Sub Grid...\tsub grid flows: " + std::to_string(flows) +
                             " sub grid cells:" + std::to_string(c.cells) + "\n");
  }
}

TEST(SubGridCells, AWeirOnTheFaceBlocksTheFlowOnlyWithWeirsOn) {
  for (int32_t weirs : {0, 1}) {
    SubGridFixture f(3, 2);
    f.Channel(0, 0, 2.0, 1.0);
    f.Channel(1, 0, 2.0, 1.0);
    f.Channel(0, 1, 2.0, 1.0);
    std::vector<int32_t> id_x(4 * 3, -1), id_y(4 * 3, -1);
    id_x[0 * 4 + 1] = 0;  // between (0, 0) and (1, 0)
    id_y[1 * 4 + 0] = 1;  // between (0, 0) and (0, 1)
    f.arrays.weir_id_x = id_x.data();
    f.arrays.weir_id_y = id_y.data();
    f.states.weirs = weirs;
    const Layout l(&f);
    EXPECT_EQ(l.rows.cells.count, 3);
    EXPECT_EQ(l.rows.row_count[0], weirs == 1 ? 0 : 2) << weirs;
    EXPECT_EQ(l.rows.lookup[0].east, weirs == 1 ? -1 : 0) << weirs;
    EXPECT_EQ(l.rows.lookup[0].south, weirs == 1 ? -1 : 1) << weirs;
  }
}

}  // namespace
