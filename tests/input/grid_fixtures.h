// Small raster fixtures for the grid loader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "core/records.h"

namespace gridtest {

// Bytes of a binary raster; extra_bytes (may be negative) lengthens or
// shortens it.
inline std::string BinaryRaster(int32_t ncols, int32_t nrows, double xll, double yll, double cellsize,
                                double nodata, const std::vector<double>& values, int extra_bytes = 0) {
  std::string s;
  auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  put(&ncols, 4);
  put(&nrows, 4);
  put(&xll, 8);
  put(&yll, 8);
  put(&cellsize, 8);
  put(&nodata, 8);
  put(values.data(), values.size() * sizeof(double));
  if (extra_bytes > 0) s.append(static_cast<size_t>(extra_bytes), '\0');
  if (extra_bytes < 0) s.resize(s.size() - static_cast<size_t>(-extra_bytes));
  return s;
}

// Writes text to a file in dir and returns its path.
inline std::string Put(const testutil::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.File(name);
  testutil::WriteFile(path, text);
  return path;
}

// A file that a loader must reject, and the message it must give.
struct BadFile {
  const char* name;
  std::string content;
  const char* message;
};

// The run records with their defaults.
struct Records {
  Fnames f{};
  States s{};
  Pars p{};
  Solver v{};
  Arrays a{};
  BoundCs bc{};
  SGCprams sgc{};
  Records() { SetDefaults(&f, &s, &p, &v); }
};

inline void SetName(char* buffer, const std::string& name) {
  strncpy(buffer, name.c_str(), 255);
  buffer[255] = '\0';
}

}  // namespace gridtest
