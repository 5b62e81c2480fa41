// Sums over grid rows that do not depend on the number of threads: each row
// is summed by one thread, then the row sums are added in row order.
#pragma once

#include <vector>

template <typename RowSum>
double RowOrderedSum(int rows, RowSum row_sum) {
  std::vector<double> sums(rows > 0 ? rows : 0, 0.0);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < rows; j++) sums[j] = row_sum(j);
  double total = 0.0;
  for (int j = 0; j < rows; j++) total += sums[j];
  return total;
}
