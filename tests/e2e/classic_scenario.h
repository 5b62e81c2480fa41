// Small classic scenarios run through the built program: a folder with the
// terrain, start depths and boundary files, and readers of the binary
// rasters and the mass-balance lines the run writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace classice2e {

struct BinaryRaster {
  int32_t ncols = 0, nrows = 0;
  std::vector<double> values;
};

// Binary raster: int32 columns, int32 rows, four doubles, then the values.
inline bool ReadBinaryRaster(const std::string& path, BinaryRaster* r) {
  const std::string bytes = testutil::ReadFile(path);
  if (bytes.size() < 40) return false;
  std::memcpy(&r->ncols, bytes.data(), 4);
  std::memcpy(&r->nrows, bytes.data() + 4, 4);
  const size_t n = static_cast<size_t>(r->ncols) * r->nrows;
  if (bytes.size() != 40 + 8 * n) return false;
  r->values.resize(n);
  std::memcpy(r->values.data(), bytes.data() + 40, 8 * n);
  return true;
}

// One line of the .mass file.
struct MassLine {
  double t, step, min_step;
  long steps;
  double area, volume, qin, hds, qout, qerror, verror, net_rain;
};

inline std::vector<MassLine> ReadMass(const std::string& path) {
  std::vector<MassLine> lines;
  std::istringstream in(testutil::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    MassLine m{};
    if (sscanf(line.c_str(), "%lf %lf %lf %ld %lf %lf %lf %lf %lf %lf %lf %lf", &m.t, &m.step,
               &m.min_step, &m.steps, &m.area, &m.volume, &m.qin, &m.hds, &m.qout, &m.qerror,
               &m.verror, &m.net_rain) == 12)
      lines.push_back(m);
  }
  return lines;
}

// A time series block of samples (value, time in seconds).
inline std::string SeriesBlock(const std::vector<std::pair<double, double>>& samples) {
  std::ostringstream s;
  s.precision(17);
  s << samples.size() << " seconds\n";
  for (const auto& vt : samples) s << vt.first << " " << vt.second << "\n";
  return s.str();
}

}  // namespace classice2e
