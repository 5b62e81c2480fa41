// Edge ring and point sources of the sub-grid path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subgrid/setup.h"
#include "subgrid/sources.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// Boundary records as the loader leaves them without a boundary file.
struct NoBoundaryFile {
  // These vectors own the records; the fixture only gets pointers to them, so this object must
  // live as long as the edge set-up reads f->bcs.
  std::vector<int32_t> type;
  std::vector<double> value;
  std::vector<TimeSeries*> series;
  explicit NoBoundaryFile(SubGridFixture* f) {
    // One slot for each cell side on the edge: a 3 x 2 grid has 2 * (3 + 2) = 10.
    const size_t n = 2 * static_cast<size_t>(f->pars.xsz + f->pars.ysz);
    type.assign(n, BC_NONE);
    value.assign(n, -1.0);
    series.assign(n, nullptr);
    f->bcs.edge_type = type.data();
    f->bcs.edge_value = value.data();
    f->bcs.edge_series = series.data();
    f->bcs.edge_count = static_cast<int32_t>(n);
  }
};

// The ring runs east along the north row, down the east column, west along the south row and up
// the west column. A corner cell has two outer sides and so takes two slots; in the 1 x 1 grid one
// cell fills all four.
TEST(SubGridSources, EdgeRingCellsClockwiseFromTheNorthWestCorner) {
  const struct {
    int32_t xsz, ysz;
    std::vector<std::pair<int32_t, int32_t>> cells;  // (column, row) of each slot
  } cases[] = {
      {1, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {3, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SubGridFixture f(c.xsz, c.ysz);
    NoBoundaryFile none(&f);
    BoundaryCondition edges{};
    const int32_t S = RowStride(c.xsz);
    InitBoundaryConditionStructure(&edges, c.ysz, S, c.xsz, f.solver.g, &f.pars, &f.arrays, &f.bcs,
                                   &f.sgc);
    // An ASSERT, because the loop below indexes the slots by the expected count.
    ASSERT_EQ(edges.sources.count, static_cast<int32_t>(c.cells.size()));
    for (size_t k = 0; k < c.cells.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(edges.sources.cells.x[k], c.cells[k].first);
      EXPECT_EQ(edges.sources.cells.y[k], c.cells[k].second);
      // The index counts in padded rows: for 3 columns S is 16, so slot 4, cell (2, 1), has index
      // 2 + 16 = 18.
      EXPECT_EQ(edges.sources.cells.index[k], c.cells[k].first + S * c.cells[k].second);
      EXPECT_EQ(edges.sources.type[k], BC_NONE);
      EXPECT_EQ(edges.sources.value[k], -1.0);
      EXPECT_EQ(edges.sources.series[k], nullptr);
      EXPECT_EQ(edges.sources.Q[k], 0.0);
      EXPECT_EQ(edges.sources.Qprev[k], 0.0);
    }
  }
}

// Points as the boundary file reader leaves them.
struct Points {
  // Parallel vectors: entry k of each belongs to point k, and Add must extend them all.
  std::vector<int32_t> col, row, type;
  std::vector<double> value, Q, Qprev;
  std::vector<TimeSeries*> series;
  void Add(int32_t i, int32_t j, int32_t t, double v) {
    col.push_back(i), row.push_back(j), type.push_back(t), value.push_back(v);
    // The size is read after the column is pushed, so Q is 0.25 for the first point, 0.5 for the
    // second and so on. The distinct values show which point ended up in a slot.
    Q.push_back(0.25 * static_cast<double>(col.size())), Qprev.push_back(-1.0), series.push_back(nullptr);
  }
  // Call this after the last Add: a later push_back may move a vector's storage and leave the
  // pointers stale, and the count would be out of date.
  void Bind(BoundCs* b) {
    b->point_count = static_cast<int32_t>(col.size());
    b->point_col = col.data();
    b->point_row = row.data();
    b->point_type = type.data();
    b->point_value = value.data();
    b->point_Q = Q.data();
    b->point_Qprev = Qprev.data();
    b->point_series = series.data();
  }
};

struct PointLayout {
  PointSourceRowList points{};
  std::string printed;
  // The layout prints a line for each point it places, so the output is captured for the tests to
  // compare.
  PointLayout(SubGridFixture* f) {
    testing::internal::CaptureStdout();
    InitPointSourceInfoStructure(&points, f->pars.ysz, RowStride(f->pars.xsz), f->pars.xsz,
                                 f->solver.g, &f->pars, &f->arrays, &f->bcs, &f->sgc);
    printed = testing::internal::GetCapturedStdout();
  }
};

// Row j owns the slots from j * row_stride on, so with a stride of 8 row 5 starts at 40 and row 9
// at 72. Points 0, 3 and 5 share row 5 and fill 40, 41 and 42. Printed ids stay those of the input
// list, with gaps where points were skipped.
TEST(SubGridSources, PointsInRowSlotsInPointOrderOffGridSkipped) {
  SubGridFixture f(6, 12);
  Points p;
  p.Add(4, 5, BC_QFIX, 2.0);     // 0
  p.Add(1, 9, BC_HFIX, 3.5);     // 1
  p.Add(7, 5, BC_QFIX, 9.0);     // 2: column off the grid
  p.Add(0, 5, BC_NONE, -1.0);    // 3: word not recognised, still placed
  p.Add(-1, -1, BC_NONE, -1.0);  // 4: off the grid
  p.Add(2, 5, BC_FREE_POINT, -1.0);  // 5
  p.Add(2, 12, BC_QFIX, 1.0);    // 6: row off the grid
  p.Bind(&f.bcs);
  const PointLayout l(&f);
  EXPECT_EQ(l.printed,
            "Point Source id:0 (4,5)\nPoint Source id:1 (1,9)\nPoint Source id:3 (0,5)\n"
            "Point Source id:5 (2,5)\n");
  ASSERT_EQ(l.points.row_stride, 8);
  EXPECT_EQ(l.points.row_count[5], 3);
  EXPECT_EQ(l.points.row_count[9], 1);
  // Rows without points must still have a count of zero.
  for (int32_t j : {0, 4, 6, 8, 10, 11}) EXPECT_EQ(l.points.row_count[j], 0) << j;
  const struct {
    int32_t slot, point, x, y;
  } placed[] = {{40, 0, 4, 5}, {41, 3, 0, 5}, {42, 5, 2, 5}, {72, 1, 1, 9}};
  const WaterSource& s = l.points.sources;
  for (const auto& c : placed) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(s.cells.x[c.slot], c.x);
    EXPECT_EQ(s.cells.y[c.slot], c.y);
    EXPECT_EQ(s.type[c.slot], p.type[c.point]);
    EXPECT_EQ(s.value[c.slot], p.value[c.point]);
    EXPECT_EQ(s.Q[c.slot], p.Q[c.point]);
    EXPECT_EQ(s.Qprev[c.slot], -1.0);
  }
  // The other places of a row hold no source.
  EXPECT_EQ(s.type[43], BC_NONE);
  EXPECT_EQ(s.type[73], BC_NONE);
}

// Without points the row stride is 0, so no slots exist, yet row_count still has a readable zero
// for each row.
TEST(SubGridSources, NoPointsGiveAnEmptyList) {
  SubGridFixture f(4, 3);
  const PointLayout l(&f);
  EXPECT_EQ(l.printed, "");
  EXPECT_EQ(l.points.row_stride, 0);
  EXPECT_EQ(l.points.sources.count, 0);
  for (int32_t j = 0; j < 3; j++) EXPECT_EQ(l.points.row_count[j], 0);
}

TEST(SubGridSources, FrictionTermsOfTheSlotCell) {
  SubGridFixture f(3, 2);
  // Class 1 differs from class 0 in n alone, so the channel friction shows whether the group of
  // the cell was looked up.
  f.SetClasses({{1, 0.03, 1.0, 2.0}, {1, 0.04, 1.0, 2.0}});
  f.Channel(1, 0, 2.0, 1.0, 1);
  Points p;
  p.Add(1, 0, BC_QFIX, 1.0);
  p.Add(2, 1, BC_QFIX, 1.0);
  p.Bind(&f.bcs);
  NoBoundaryFile none(&f);
  const double g = f.solver.g;
  const struct {
    bool manning, sgc_manning;
    double gn2_channel_cell, gn2SGC_channel_cell, gn2_other, gn2SGC_other;
  } cases[] = {
      // fpfric 0.06; class n already squared
      {false, false, g * 0.06 * 0.06, g * 0.04 * 0.04, g * 0.06 * 0.06, g * 0.03 * 0.03},
      {true, true, g * 0.1 * 0.1, g * 0.02 * 0.02, g * 0.2 * 0.2, g * 0.025 * 0.025},
  };
  for (const auto& c : cases) {
    // Unlike the class values, these grids hold plain n, so the code has to square them: 0.1
    // becomes g * 0.01.
    std::vector<double> n(6, 0.2), nc(6, 0.025);
    n[f.Cell(1, 0)] = 0.1;
    nc[f.Cell(1, 0)] = 0.02;
    f.arrays.manning = c.manning ? n.data() : nullptr;
    f.arrays.sgc_manning = c.sgc_manning ? nc.data() : nullptr;
    const PointLayout l(&f);
    const WaterSource& s = l.points.sources;
    // The two points lie in rows 0 and 1, so the second one is the first slot of row 1, at E, and
    // not slot 1.
    const int32_t E = l.points.row_stride;
    EXPECT_DOUBLE_EQ(s.gn2[0], c.gn2_channel_cell);
    EXPECT_DOUBLE_EQ(s.gn2SGC[0], c.gn2SGC_channel_cell);
    EXPECT_DOUBLE_EQ(s.gn2[E], c.gn2_other);
    EXPECT_DOUBLE_EQ(s.gn2SGC[E], c.gn2SGC_other);
    EXPECT_DOUBLE_EQ(s.cells.SGCwidth[0], 2.0);
    EXPECT_DOUBLE_EQ(s.cells.bankfull_depth[0], 1.0);
    // Width 2 m times cell length 10 m gives 20, and the bank-full depth of 1 m makes the volume
    // the same number.
    EXPECT_DOUBLE_EQ(s.cells.volume_coef[0], 20.0);
    EXPECT_DOUBLE_EQ(s.cells.bankfull_volume[0], 20.0);
    BoundaryCondition edges{};
    InitBoundaryConditionStructure(&edges, 2, RowStride(3), 3, g, &f.pars, &f.arrays, &f.bcs,
                                   &f.sgc);
    // The edge ring must give the same friction as the point list for the same cell.
    EXPECT_DOUBLE_EQ(edges.sources.gn2[1], c.gn2_channel_cell);  // slot 1: cell (1, 0)
    EXPECT_DOUBLE_EQ(edges.sources.gn2SGC[1], c.gn2SGC_channel_cell);
  }
}

}  // namespace
