// Set-up of the sub-grid path: row stride, row blocks, the row grids.
#include <gtest/gtest.h>

#include "subgrid/setup.h"

namespace {

TEST(SubGridSetup, RowStrideHoldsNinePadColumnsOnA64ByteBoundary) {
  const struct {
    int32_t xsz, stride;
  } cases[] = {{7, 16}, {15, 24}, {23, 32}, {100, 112}, {1, 16}, {8, 24}};
  for (const auto& c : cases) EXPECT_EQ(RowStride(c.xsz), c.stride) << c.xsz;
}

}  // namespace
