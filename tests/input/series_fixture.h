// Small grids and input files shared by the text-input loader tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/test_util.h"
#include "core/records.h"

namespace seriestest {

// A projected grid of xsz x ysz cells of size d with its lower-left corner at (xll, yll).
inline Pars Grid(int xsz, int ysz, double d, double xll = 0.0, double yll = 0.0) {
  Pars pars{};
  pars.xsz = xsz;
  pars.ysz = ysz;
  pars.dx = pars.dy = d;
  pars.cell_area = d * d;
  pars.xllcorner = pars.top_x = xll;
  pars.yllcorner = yll;
  pars.top_y = yll + ysz * d;
  return pars;
}

// Copies a file name into a fixed name buffer.
inline void SetName(char (&field)[kNameBufferSize], const std::string& path) {
  snprintf(field, kNameBufferSize, "%s", path.c_str());
}

// For death tests: the loaders print their failures on standard output,
// which the death-test matcher does not see; send it to standard error.
inline void StdoutToStderr() { dup2(2, 1); }

}  // namespace seriestest
