// Small classic scenarios run through the built program: a folder with the
// terrain, start depths and boundary files, and readers of the binary
// rasters and the mass-balance lines the run writes.
#pragma once

#include <cstdint>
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

using testutil::MassLine;
using testutil::ReadMass;

// A time series block of samples (value, time in seconds).
inline std::string SeriesBlock(const std::vector<std::pair<double, double>>& samples) {
  std::ostringstream s;
  s.precision(17);
  s << samples.size() << " seconds\n";
  for (const auto& vt : samples) s << vt.first << " " << vt.second << "\n";
  return s.str();
}

}  // namespace classice2e
