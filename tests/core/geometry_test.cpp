// Grid geometry: counts, face indices and the edge ring.
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

Pars GridOf(int32_t xsz, int32_t ysz) {
  Pars p{};
  p.xsz = xsz;
  p.ysz = ysz;
  return p;
}

TEST(Geometry, CountsOfCellsFacesAndEdgeSlots) {
  const struct {
    int32_t xsz, ysz;
    int64_t cells, faces, ring;
  } cases[] = {{1, 1, 1, 4, 4},
               {10, 5, 50, 66, 30},
               // products beyond 32 bits
               {70000, 70000, 4900000000LL, 4900140001LL, 280000}};
  for (const auto& c : cases) {
    const Pars p = GridOf(c.xsz, c.ysz);
    EXPECT_EQ(CellCount(&p), c.cells) << c.xsz;
    EXPECT_EQ(FaceCount(&p), c.faces) << c.xsz;
    EXPECT_EQ(EdgeRingSize(&p), c.ring) << c.xsz;
  }
  EXPECT_EQ(CellIndex(3, 2, 10), 23);
  EXPECT_EQ(FaceIndex(3, 2, 10), 25);
}

TEST(Geometry, EdgeRingRunsClockwiseFromTheNorthWestCorner) {
  const Pars p = GridOf(10, 5);
  const struct {
    int k, col, row;
    Direction side;
  } cases[] = {{0, 0, 0, DIR_N},  {9, 9, 0, DIR_N},  {10, 9, 0, DIR_E}, {14, 9, 4, DIR_E},
               {15, 9, 4, DIR_S}, {16, 8, 4, DIR_S}, {24, 0, 4, DIR_S}, {25, 0, 4, DIR_W},
               {29, 0, 0, DIR_W}};
  for (const auto& c : cases) {
    int col = -1, row = -1;
    EXPECT_EQ(EdgeCell(&p, c.k, &col, &row), c.side) << c.k;
    EXPECT_EQ(col, c.col) << c.k;
    EXPECT_EQ(row, c.row) << c.k;
  }
}

// Each side's slots hold every cell of that side once, and the sides follow
// each other around the ring without gap or overlap.
TEST(Geometry, EachSideCoversItsBoundaryCellsOnce) {
  for (const auto& size : {std::pair<int, int>{1, 1}, {1, 4}, {6, 1}, {7, 3}}) {
    const Pars p = GridOf(size.first, size.second);
    int expected_first = 0;
    for (const Direction side : {DIR_N, DIR_E, DIR_S, DIR_W}) {
      int first = -1, last = -1;
      EdgeSideRange(&p, side, &first, &last);
      EXPECT_EQ(first, expected_first);
      expected_first = last;
      const bool along_x = side == DIR_N || side == DIR_S;
      EXPECT_EQ(last - first, along_x ? p.xsz : p.ysz);
      std::set<std::pair<int, int>> cells;
      for (int k = first; k < last; k++) {
        int col = -1, row = -1;
        EXPECT_EQ(EdgeCell(&p, k, &col, &row), side);
        const bool on_side = (side == DIR_N && row == 0) || (side == DIR_E && col == p.xsz - 1) ||
                             (side == DIR_S && row == p.ysz - 1) || (side == DIR_W && col == 0);
        EXPECT_TRUE(on_side) << k;
        cells.insert({col, row});
      }
      EXPECT_EQ(static_cast<int>(cells.size()), last - first);
    }
    EXPECT_EQ(expected_first, EdgeRingSize(&p));
  }
}

// The edge faces are the outer faces of the boundary cells: the north y face
// and west x face of a cell share its own entry; east and south faces are the
// entries of the next column and row.
TEST(Geometry, EdgeFacesAreTheOuterFacesOfTheBoundaryCells) {
  const Pars p = GridOf(4, 3);
  EXPECT_EQ(EdgeFaceIndex(&p, DIR_N, 2, 0), 2);
  EXPECT_EQ(EdgeFaceIndex(&p, DIR_E, 3, 1), 4 + 1 * 5);
  EXPECT_EQ(EdgeFaceIndex(&p, DIR_S, 2, 2), 2 + 3 * 5);
  EXPECT_EQ(EdgeFaceIndex(&p, DIR_W, 0, 1), 1 * 5);
  // All edge faces of the ring are distinct entries of their face grids.
  std::set<std::pair<bool, int64_t>> faces;
  for (int k = 0; k < EdgeRingSize(&p); k++) {
    int col = 0, row = 0;
    const Direction side = EdgeCell(&p, k, &col, &row);
    const int64_t f = EdgeFaceIndex(&p, side, col, row);
    EXPECT_GE(f, 0);
    EXPECT_LT(f, FaceCount(&p));
    faces.insert({side == DIR_N || side == DIR_S, f});
  }
  EXPECT_EQ(static_cast<int64_t>(faces.size()), EdgeRingSize(&p));
}

}  // namespace
