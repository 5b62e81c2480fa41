// Set-up of the sub-grid path: row stride, row blocks, and the row grids copied from
// the classic grids.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "subgrid/setup.h"
#include "subgrid_fixture.h"

namespace {

using subgridtest::SubGridFixture;

// The expected strides follow xsz + 9 rounded up to a multiple of 8, the number of doubles in 64
// bytes. Widths 7, 15 and 23 land exactly on a multiple (7 + 9 = 16), while 8 just passes one (8 +
// 9 = 17, so 24).
TEST(SubGridSetup, RowStrideHoldsNinePadColumnsOnA64ByteBoundary) {
  const struct {
    int32_t xsz, stride;
  } cases[] = {{7, 16}, {15, 24}, {23, 32}, {100, 112}, {1, 16}, {8, 24}};
  for (const auto& c : cases) EXPECT_EQ(RowStride(c.xsz), c.stride) << c.xsz;
}

// With at least as many rows as blocks, a block ends at the first row not below its multiple of
// rows / blocks: 10 rows in 3 blocks end at 4, 7 and 10. A block left without rows must read {-1,
// -1}, not a range of zero length.
TEST(SubGridSetup, RowBlocksFollowTheSinglePrecisionRatio) {
  const struct {
    int32_t rows, blocks;
    std::vector<ColumnRange> expected;
  } cases[] = {
      {3, 2, {{0, 2}, {2, 3}}},                       // ratio 1.5
      {10, 3, {{0, 4}, {4, 7}, {7, 10}}},             // boundaries at k >= 3.33, 6.67
      {8, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},
      {2, 2, {{0, 1}, {1, 2}}},
      {3, 5, {{0, 1}, {1, 2}, {2, 3}, {-1, -1}, {-1, -1}}},  // more blocks than rows
      {0, 2, {{-1, -1}, {-1, -1}}},
  };
  for (const auto& c : cases) {
    // No case expects {7, 7}, so a block that PartitionRows leaves unwritten fails the comparison.
    std::vector<ColumnRange> blocks(static_cast<size_t>(c.blocks), ColumnRange{7, 7});
    WetDryRowBound bounds{};
    bounds.block_count = c.blocks;
    bounds.blocks = blocks.data();
    PartitionRows(c.rows, &bounds);
    for (int32_t b = 0; b < c.blocks; b++) {
      EXPECT_EQ(blocks[b].first, c.expected[b].first) << c.rows << "/" << c.blocks << " block " << b;
      EXPECT_EQ(blocks[b].end, c.expected[b].end) << c.rows << "/" << c.blocks << " block " << b;
    }
  }
}

// A model built by the set-up, with what it printed.
struct Built {
  // Each Built needs a fixture of its own, because the set-up releases classic grids and leaves
  // pointers such as H and DEM null.
  SubGridModel model{};
  std::string printed;
  Built(SubGridFixture* f, int verbose = 0) {
    testing::internal::CaptureStdout();
    SubGridSetUp(&model, &f->states, &f->pars, &f->solver, &f->bcs, &f->arrays, &f->sgc, verbose);
    printed = testing::internal::GetCapturedStdout();
  }
  // Row length of the row grids, padding included: cell (i, j) is at j * S() + i there, whereas
  // the fixture's Cell() packs rows at xsz.
  int32_t S() const { return model.grid.pitch; }
};

TEST(SubGridSetup, TerrainRangesOfEachRow) {
  // Row 0 all terrain, row 1 walls at both ends, row 2 all walls, row 3 one cell.
  SubGridFixture f(5, 4);
  f.Wall(0, 1), f.Wall(4, 1);
  for (int32_t i = 0; i < 5; i++) f.Wall(i, 2);
  for (int32_t i : {0, 1, 2, 4}) f.Wall(i, 3);
  const Built b(&f);
  // Half-open ranges from the first to past the last cell that is no wall. A row of walls only
  // gives {0, 0}, so a loop over it does nothing.
  const ColumnRange expected[] = {{0, 5}, {1, 4}, {0, 0}, {3, 4}};
  const WetDryRowBound& r = b.model.bounds;
  for (int32_t j = 0; j < 4; j++) {
    SCOPED_TRACE(j);
    for (const ColumnRange* ranges : {r.h_bounds, r.wet, r.wet_prev, r.flow, r.flow_start}) {
      EXPECT_EQ(ranges[j].first, expected[j].first);
      EXPECT_EQ(ranges[j].end, expected[j].end);
    }
  }
  // The range hides the walls of row 2 from loops, but their elevation must still reach the row
  // grid.
  EXPECT_EQ(b.model.grid.dem[2 * b.S() + 3], kWallElevation);
}

// Face i lies between cells i - 1 and i and takes the mean of their n. With the grid, the middle
// cell's 0.04 beside 0.02 gives 0.03 on its four faces; without it, the uniform 0.06 applies to
// each inner face.
TEST(SubGridSetup, FaceFrictionFromTheCellsEitherSideEdgesZero) {
  // This must equal the gravity the set-up uses, since the gn2 terms are compared to within a few
  // units in the last place.
  const double g = 9.80655;
  for (bool grid : {false, true}) {
    SubGridFixture f(3, 3);
    std::vector<double> n(9, 0.02);
    n[f.Cell(1, 1)] = 0.04;
    if (grid) {  // the set-up releases the grid, as a loaded one
      f.arrays.manning = memory_allocate_numeric_legacy(9);
      std::copy(n.begin(), n.end(), f.arrays.manning);
    }
    const Built b(&f);
    const int32_t S = b.S();
    const SubGridGrids& G = b.model.grid;
    for (int32_t j = 0; j < 3; j++) {
      // The loop runs over the whole stride, so the outer faces 0 and 3 and the pad columns are
      // checked to be zero too.
      for (int32_t i = 0; i <= S - 1; i++) {
        SCOPED_TRACE(std::to_string(grid) + " x face " + std::to_string(i) + "," + std::to_string(j));
        double expected = 0.0;
        if (i >= 1 && i <= 2) {
          const double a = grid ? n[f.Cell(i - 1, j)] : 0.06, c = grid ? n[f.Cell(i, j)] : 0.06;
          expected = 0.5 * (a + c);
        }
        EXPECT_DOUBLE_EQ(G.n_x[j * S + i], expected);
        EXPECT_DOUBLE_EQ(G.gn2_x[j * S + i], g * expected * expected);
      }
    }
    // There is one more row of y faces than of cells: faces 0 and 3 are the north and south edges
    // and stay zero.
    for (int32_t j = 0; j <= 3; j++) {
      for (int32_t i = 0; i <= S - 1; i++) {
        SCOPED_TRACE(std::to_string(grid) + " y face " + std::to_string(i) + "," + std::to_string(j));
        double expected = 0.0;
        if (j >= 1 && j <= 2 && i < 3) {
          const double a = grid ? n[f.Cell(i, j - 1)] : 0.06, c = grid ? n[f.Cell(i, j)] : 0.06;
          expected = 0.5 * (a + c);
        }
        EXPECT_DOUBLE_EQ(G.n_y[j * S + i], expected);
        EXPECT_DOUBLE_EQ(G.gn2_y[j * S + i], g * expected * expected);
      }
    }
  }
}

TEST(SubGridSetup, DepthsFromTheBankInChannelsAndCellSizesPerRow) {
  SubGridFixture f(3, 2);
  f.RowSizes(0, 9.0, 8.0);
  f.RowSizes(1, 7.0, 8.0);
  f.Channel(1, 0, 2.0, 1.5);
  // The row grids measure depth from the bank, so this becomes 1.0 - 1.5 = -0.5.
  f.arrays.H[f.Cell(1, 0)] = 1.0;  // 1 m above the bed: 0.5 m below the bank
  f.arrays.H[f.Cell(2, 1)] = 0.25;
  f.arrays.sgc_bankfull[f.Cell(0, 1)] = kNoData;  // no channel, marked as no data
  f.arrays.H[f.Cell(0, 1)] = 0.125;
  f.arrays.sgc_volume[f.Cell(2, 1)] = 14.0;
  const Built b(&f);
  const SubGridGrids& G = b.model.grid;
  const int32_t S = b.S();
  EXPECT_EQ(G.h[1], -0.5);
  EXPECT_EQ(G.bank_depth[1], 1.5);
  EXPECT_EQ(G.h[S + 2], 0.25);
  EXPECT_EQ(G.bank_depth[S + 2], 0.0);
  EXPECT_EQ(G.h[S + 0], 0.125);
  EXPECT_EQ(G.bank_depth[S + 0], 0.0);
  EXPECT_EQ(G.volume[S + 2], 14.0);
  // The per-row sizes have one entry more than there are rows, and it repeats the last row: 7 x 8
  // = 56 again.
  const double dx[] = {9.0, 7.0, 7.0}, area[] = {72.0, 56.0, 56.0};
  for (int32_t j = 0; j <= 2; j++) {
    EXPECT_EQ(G.row_dx[j], dx[j]) << j;
    EXPECT_EQ(G.row_dy[j], 8.0) << j;
    EXPECT_EQ(G.row_area[j], area[j]) << j;
  }
  for (int32_t j = 0; j < 2; j++) {
    for (int32_t i = 0; i < S; i++) {
      // The time grids start at no data only in real cells; the pad columns hold zero.
      const bool cell = i < 3;
      EXPECT_EQ(G.max_h_time[j * S + i], cell ? kNoData : 0.0);
      EXPECT_EQ(G.first_wet_time[j * S + i], cell ? kNoData : 0.0);
      EXPECT_EQ(G.max_h[j * S + i], 0.0);
      if (!cell) {
        EXPECT_EQ(G.h[j * S + i], 0.0);
      }
    }
  }
  // The classic grids the row grids replace are released.
  EXPECT_EQ(f.arrays.H, nullptr);
  EXPECT_EQ(f.arrays.DEM, nullptr);
  EXPECT_EQ(f.arrays.sgc_bed, nullptr);
  EXPECT_EQ(f.arrays.Qx, nullptr);
  EXPECT_NE(f.arrays.sgc_volume, nullptr);
}

TEST(SubGridSetup, AlwaysPrintsTheNumaReportAndInitDone) {
  SubGridFixture f(2, 2);
  const Built quiet(&f);
  const int32_t threads = quiet.model.thread_count;
  ASSERT_GE(threads, 1);
  EXPECT_EQ(quiet.model.bounds.block_count, threads);
  // rfind with position 0 matches only at the start of the text, so nothing may be printed before
  // the report.
  EXPECT_EQ(quiet.printed.rfind("NUMA:\n|", 0), 0u) << quiet.printed;
  EXPECT_NE(quiet.printed.find("|\nInit done\n"), std::string::npos) << quiet.printed;
  size_t bars = 0;
  for (char c : quiet.printed) bars += c == '|' ? 1 : 0;
  // One bar opens the report and one more follows for each thread, so 4 threads print 5.
  EXPECT_EQ(bars, static_cast<size_t>(threads) + 1);
  SubGridFixture g(2, 2);
  const Built loud(&g, 1);
  EXPECT_EQ(loud.printed.rfind("OMP thread count: " + std::to_string(threads) + "\nNUMA:\n", 0), 0u)
      << loud.printed;
}

TEST(SubGridSetup, MoreThreadsThanRowsCopyEveryRowOnce) {
  const int previous = omp_get_max_threads();
  omp_set_num_threads(8);
  SubGridFixture f(4, 3);
  for (int64_t k = 0; k < f.Cells(); k++) f.arrays.H[k] = 0.1 * static_cast<double>(k + 1);
  const Built b(&f);
  // The thread count is put back before the first ASSERT, which would leave the test on failure
  // and let 8 threads carry over to later tests.
  omp_set_num_threads(previous);
  ASSERT_EQ(b.model.bounds.block_count, 8);
  for (int32_t k = 0; k < 8; k++) {
    const ColumnRange block = b.model.bounds.blocks[k];
    EXPECT_EQ(block.first, k < 3 ? k : -1);
    EXPECT_EQ(block.end, k < 3 ? k + 1 : -1);
  }
  // Each cell holds a different depth, so a row that is skipped or copied to the wrong place shows
  // up.
  for (int32_t j = 0; j < 3; j++)
    for (int32_t i = 0; i < 4; i++)
      EXPECT_EQ(b.model.grid.h[j * b.S() + i], 0.1 * static_cast<double>(i + 4 * j + 1));
}

}  // namespace
