// Row layout of the sub-grid path: the row stride of the padded grids and
// the split of the rows into one block per thread, shared by the set-up
// (which places each block in its thread's memory) and the time loop
// (which hands the same blocks to the same threads).
#pragma once

#include <cstdint>

#include "subgrid/structures.h"

// Row stride of the padded grids: the smallest multiple of 8 that holds xsz + 9 entries.
int32_t RowStride(int32_t xsz);

// Splits rows 0..rows-1 into bounds->block_count blocks of consecutive rows.
void PartitionRows(int32_t rows, WetDryRowBound* bounds);
