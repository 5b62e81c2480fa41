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

#include <cstddef>
#include <vector>

// A cell with point discharges: the volume it held before them, their net
// volume in the step and the part of it that sinks take out (<= 0).
struct SinkCell {
  int cell;
  double held, points, sink;
};

struct StepRows {
  explicit StepRows(int rows)
      : step(Rows(rows)), x(Rows(rows)), y(Rows(rows)), dry(Rows(rows)) {}
  std::vector<double> step;             // per-row value of the step rule
  std::vector<double> x, y;             // per-row results of the x and y faces, or of one pass
  std::vector<std::vector<int>> dry;    // columns of the dry-check candidates, per row
  std::vector<SinkCell> sinks;          // point-discharge cells of the depth update

 private:
  static size_t Rows(int rows) { return rows > 0 ? static_cast<size_t>(rows) : 0; }
};

// The row values folded in row order.
inline double RowOrderedTotal(const std::vector<double>& rows, int count) {
  double total = 0.0;
  for (int j = 0; j < count; j++) total += rows[j];
  return total;
}
