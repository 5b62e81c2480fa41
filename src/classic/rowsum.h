// Sums over grid rows that do not depend on the number of threads: each row
// is summed by one thread, then the row sums are added in row order.
#pragma once

#include <cstdint>
#include <vector>

#include "classic/steprows.h"
#include "core/threads.h"

// The row sums alone, shared out among a team (see steprows.h).
template <typename RowSum>
void RowSumsRows(int rows, RowSum row_sum, double* sums) {
#pragma omp for schedule(static)
  for (int j = 0; j < rows; j++) sums[j] = row_sum(j);
}

// The sum over rows of `columns` cells each, on its own team.
template <typename RowSum>
double RowOrderedSum(int rows, int columns, RowSum row_sum) {
  std::vector<double> sums(rows > 0 ? rows : 0, 0.0);
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(rows) * columns),
               [&] { RowSumsRows(rows, row_sum, sums.data()); });
  return RowOrderedTotal(sums, rows);
}
