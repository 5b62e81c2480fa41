/*
 * Pads row widths and cuts the rows into near-equal consecutive blocks.
 */
#include "subgrid/rows.h"

int32_t RowStride(int32_t xsz) { return (xsz + 9 + 7) / 8 * 8; }

void PartitionRows(int32_t rows, WetDryRowBound* bounds) {
  const int32_t B = bounds->block_count;
  ColumnRange* blocks = bounds->blocks;
  for (int32_t b = 0; b < B; b++) blocks[b] = ColumnRange{-1, -1};
  if (B < 1) return;
  // Spare blocks keep {-1, -1}, so a loop from first to end skips them.
  if (rows <= B) {
    for (int32_t k = 0; k < rows; k++) blocks[k] = ColumnRange{k, k + 1};
    return;
  }
  // The boundaries come from a single-precision ratio, as in every partition of the rows.
  const float ratio = static_cast<float>(rows) / static_cast<float>(B);
  int32_t j = 0;
  blocks[0].first = 0;
  for (int32_t k = 0; k < rows; k++) {
    // Ten rows in four blocks give ratio 2.5 and cuts at 3, 5 and 8.
    if (j < B - 1 && static_cast<float>(k) >= ratio * static_cast<float>(j + 1)) {
      blocks[j].end = k;
      blocks[j + 1].first = k;
      j++;
    }
  }
  blocks[j].end = rows;
}
