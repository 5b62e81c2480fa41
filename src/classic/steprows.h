// What the threads of one classic step share besides the run records: the
// per-row results of its parallel phases, which one thread then merges in
// row order, so that no result depends on how the rows were shared out.
//
// Functions named ...Rows share their rows out among the threads of the
// enclosing parallel region with static schedules, and every thread of the
// team must call them; called outside a parallel region they run every row
// on the calling thread.  They end with a barrier unless their comment says
// otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A cell with point discharges: the volume it held before them, their net
// volume in the step and the part of it that sinks take out (<= 0).
struct SinkCell {
  int cell;
  double held, points, sink;
};

struct StepRows {
  StepRows() = default;
  explicit StepRows(int rows) { Resize(rows); }
  // Sized for a grid of `rows` rows; what the vectors held is kept, to be
  // overwritten, so that a StepRows kept from step to step allocates nothing.
  void Resize(int rows) {
    const size_t n = rows > 0 ? static_cast<size_t>(rows) : 0;
    for (std::vector<double>* v : {&step, &x, &y, &deepest}) v->resize(n);
    level_row.resize(n);
    dry.resize(n);
    infiltrated.resize(n);
    evaporated.resize(n);
  }
  std::vector<double> step;                         // per-row value of the step rule
  std::vector<double> x, y;                         // per-row results of the x and y faces, or of one pass
  std::vector<std::vector<int>> dry;                // columns of the dry-check candidates, per row
  std::vector<std::vector<double>> infiltrated;     // what each cell gave up, per row in cell order
  std::vector<std::vector<double>> evaporated;
  std::vector<SinkCell> sinks;                      // point-discharge cells of the depth update
  std::vector<double> deepest;                      // each row's deepest floodplain cell
                                                    // after the step
  std::vector<char> level_row;                      // 1: a point level sets a depth of the row
};

// The largest of the row values and 0, in row order.
inline double RowOrderedMax(const std::vector<double>& rows, int count) {
  double m = 0.0;
  for (int j = 0; j < count; j++) m = std::max(m, rows[j]);
  return m;
}

// The row values folded in row order.
inline double RowOrderedTotal(const std::vector<double>& rows, int count) {
  double total = 0.0;
  for (int j = 0; j < count; j++) total += rows[j];
  return total;
}
