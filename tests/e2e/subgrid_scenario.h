// Small sub-grid scenarios run through the built program: a folder with the
// terrain, channel width and bank rasters, boundary and series files, and
// readers of the rasters and balance lines the run writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace subgride2e {

struct Grid {
  int ncols = 0, nrows = 0;
  double cellsize = 10.0;
  std::vector<double> values;  // row 0 (north) first
  double& at(int i, int j) { return values[static_cast<size_t>(i + j * ncols)]; }
  double at(int i, int j) const { return values[static_cast<size_t>(i + j * ncols)]; }
};

inline Grid MakeGrid(int ncols, int nrows, double cellsize, const std::function<double(int, int)>& f) {
  Grid g;
  g.ncols = ncols;
  g.nrows = nrows;
  g.cellsize = cellsize;
  g.values.resize(static_cast<size_t>(ncols) * nrows);
  for (int j = 0; j < nrows; j++)
    for (int i = 0; i < ncols; i++) g.at(i, j) = f(i, j);
  return g;
}

inline void WriteGrid(const std::string& path, const Grid& g) {
  testutil::WriteFile(path, testutil::AsciiRaster(g.ncols, g.nrows, 0.0, 0.0, g.cellsize, g.values));
}

// Binary raster as the program writes it: int32 columns, int32 rows, four
// doubles, then the values.
inline bool ReadBinaryGrid(const std::string& path, Grid* g) {
  const std::string bytes = testutil::ReadFile(path);
  if (bytes.size() < 40) return false;
  int32_t nc = 0, nr = 0;
  std::memcpy(&nc, bytes.data(), 4);
  std::memcpy(&nr, bytes.data() + 4, 4);
  const size_t n = static_cast<size_t>(nc) * nr;
  if (bytes.size() != 40 + 8 * n) return false;
  g->ncols = nc;
  g->nrows = nr;
  g->values.resize(n);
  std::memcpy(g->values.data(), bytes.data() + 40, 8 * n);
  return true;
}

// A time series block of samples (value, time).
inline std::string SeriesBlock(const std::vector<std::pair<double, double>>& samples,
                               const char* unit = "seconds") {
  std::ostringstream s;
  s.precision(17);
  s << samples.size() << " " << unit << "\n";
  for (const auto& vt : samples) s << vt.first << " " << vt.second << "\n";
  return s.str();
}

// Integral over [0, t] of a piecewise linear series (value, time) held at
// its end values outside the samples.
inline double SeriesIntegral(const std::vector<std::pair<double, double>>& s, double t) {
  double total = 0.0;
  if (t <= s.front().second) return s.front().first * t;
  total += s.front().first * s.front().second;
  for (size_t k = 1; k < s.size(); k++) {
    const double t0 = s[k - 1].second, t1 = s[k].second;
    if (t <= t0) break;
    const double te = t < t1 ? t : t1;
    const double ve = s[k - 1].first + (s[k].first - s[k - 1].first) * (te - t0) / (t1 - t0);
    total += 0.5 * (s[k - 1].first + ve) * (te - t0);
  }
  if (t > s.back().second) total += s.back().first * (t - s.back().second);
  return total;
}

// Manning normal depth of a rectangular channel of width W whose hydraulic
// radius is W y / (W + 2 y), found by bisection.
inline double NormalDepth(double Q, double W, double n, double S) {
  double lo = 1e-6, hi = 100.0;
  for (int k = 0; k < 200; k++) {
    const double y = 0.5 * (lo + hi);
    const double A = W * y, R = A / (W + 2.0 * y);
    const double q = A * std::pow(R, 2.0 / 3.0) * std::sqrt(S) / n;
    (q < Q ? lo : hi) = y;
  }
  return 0.5 * (lo + hi);
}

}  // namespace subgride2e
