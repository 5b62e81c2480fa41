// Decoders and small fixtures shared by the output tests.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "core/records.h"

namespace outtest {

// A binary raster decoded from its bytes.
struct BinRaster {
  bool ok = false;
  int32_t ncols = 0, nrows = 0;
  double xll = 0, yll = 0, cellsize = 0, nodata = 0;
  std::vector<double> values;
};

inline BinRaster DecodeBinary(const std::string& path) {
  const std::string bytes = testutil::ReadFile(path);
  BinRaster r;
  if (bytes.size() < 40) return r;
  memcpy(&r.ncols, bytes.data(), 4);
  memcpy(&r.nrows, bytes.data() + 4, 4);
  memcpy(&r.xll, bytes.data() + 8, 8);
  memcpy(&r.yll, bytes.data() + 16, 8);
  memcpy(&r.cellsize, bytes.data() + 24, 8);
  memcpy(&r.nodata, bytes.data() + 32, 8);
  const size_t n = static_cast<size_t>(r.ncols) * r.nrows;
  if (bytes.size() != 40 + 8 * n) return r;
  r.values.resize(n);
  memcpy(r.values.data(), bytes.data() + 40, 8 * n);
  r.ok = true;
  return r;
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Records of a small grid: xsz x ysz cells of side dx, corner (xll, yll).
struct Grid {
  States states{};
  Pars pars{};
  Grid(int32_t xsz, int32_t ysz, double dx = 10.0, double xll = 1000.0, double yll = 2000.0) {
    pars.xsz = xsz;
    pars.ysz = ysz;
    pars.dx = dx;
    pars.dy = dx;
    pars.cell_area = dx * dx;
    pars.xllcorner = xll;
    pars.yllcorner = yll;
    pars.top_x = xll;
    pars.top_y = yll + ysz * dx;
    states.depthoff = 1;
    states.elevoff = 1;
  }
  size_t cells() const { return static_cast<size_t>(pars.xsz) * pars.ysz; }
  size_t faces() const { return static_cast<size_t>(pars.xsz + 1) * (pars.ysz + 1); }
};

}  // namespace outtest
