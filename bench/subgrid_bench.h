// Throughput of the sub-grid step on a large wet grid with a channel network.
#pragma once

#include <vector>

// Bytes the sub-grid step moves per cell on a wet grid, each grid read or
// written once: the x faces (terrain, depth, friction, floodplain state read
// and written, total written), the y faces (friction, state read and
// written, total written), the outflow limiter (volume and both face
// totals), the volume and depth update (both face totals, volume read and
// written, depth written) and the timing grids (depth, first-wet time,
// wet duration and maximum depth read and written): 24 doubles.
constexpr double kSubGridBytesPerCell = 192.0;

struct SubGridBenchResult {
  double updates_per_second;
  std::vector<double> depth;  // final depths above the bank, row after row
};

// One warm-up step, then three rounds of `steps` steps of the sub-grid path
// on `threads` threads; the fastest round counts.
SubGridBenchResult RunSubGridSteps(int xsz, int ysz, int steps, int threads);
