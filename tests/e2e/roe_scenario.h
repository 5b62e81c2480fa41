// Small Roe-mode scenarios run through the built binary, and the analytic
// dam-break solutions they are held against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace roetest {

constexpr double kG = 9.80655;  // the program's default gravity

// A frictionless Roe run on a closed grid: terrain and start depths, results
// as binary rasters under out/.
struct Scenario {
  testutil::TempDir dir;
  int ncols, nrows;
  double cellsize;
  std::vector<double> dem, depth;
  std::vector<std::string> extra;  // further parameter lines

  Scenario(int nc, int nr, double dx)
      : ncols(nc), nrows(nr), cellsize(dx), dem(nc * nr, 0.0), depth(nc * nr, 0.0) {}
  double& Dem(int i, int j) { return dem[i + j * ncols]; }
  double& Depth(int i, int j) { return depth[i + j * ncols]; }

  // Runs to sim_time with one snapshot (number 1) at the end; env holds
  // extra environment entries such as OMP_NUM_THREADS.
  testutil::RunResult Run(double sim_time, const std::vector<std::string>& env) {
    Write(sim_time);
    return testutil::RunTidewell({"run.par"}, dir.path, env);
  }
  // The same run through the driver in this process, every loop on all
  // `threads` (see testutil::RunDriverOnFullTeams).
  testutil::RunResult RunOnFullTeams(double sim_time, int threads) {
    Write(sim_time);
    return testutil::RunDriverOnFullTeams({"run.par"}, dir.path, threads);
  }
  void Write(double sim_time) {
    testutil::WriteFile(dir.File("dem.asc"),
                        testutil::AsciiRaster(ncols, nrows, 0.0, 0.0, cellsize, dem));
    testutil::WriteFile(dir.File("start.asc"),
                        testutil::AsciiRaster(ncols, nrows, 0.0, 0.0, cellsize, depth));
    std::ostringstream par;
    par.precision(17);
    par << "DEMfile dem.asc\nstartfile start.asc\nresroot res\ndirroot out\nRoe\nfpfric 0\n"
        << "binary_out\nsim_time " << sim_time << "\nsaveint " << sim_time << "\nmassint "
        << sim_time << "\ninitial_tstep 10\n";
    for (const std::string& line : extra) par << line << "\n";
    testutil::WriteFile(dir.File("run.par"), par.str());
  }
  std::string Out(const std::string& name) const { return dir.File("out/" + name); }

  // Time of the last mass-balance line, which the final snapshot shares.
  double FinalTime() const {
    std::istringstream lines(testutil::ReadFile(Out("res.mass")));
    std::string line;
    double t = -1.0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      double v;
      if (words >> v) t = v;
    }
    return t;
  }
};

// Values of a binary raster: 2 int32 and 4 doubles of header, then doubles.
inline std::vector<double> ReadBinaryRaster(const std::string& path, int* ncols, int* nrows) {
  const std::string bytes = testutil::ReadFile(path);
  if (bytes.size() < 40) return {};
  int32_t dims[2];
  memcpy(dims, bytes.data(), sizeof dims);
  *ncols = dims[0];
  *nrows = dims[1];
  const size_t n = static_cast<size_t>(dims[0]) * dims[1];
  if (bytes.size() != 40 + 8 * n) return {};
  std::vector<double> v(n);
  memcpy(v.data(), bytes.data() + 40, 8 * n);
  return v;
}

// Values of the binary raster out/name written by a run in dir.
inline std::vector<double> OutRaster(const testutil::TempDir& dir, const std::string& name) {
  int nc = 0, nr = 0;
  return ReadBinaryRaster(dir.File("out/" + name), &nc, &nr);
}

// Runs run.par in dir on `threads` threads that sleep when idle.
inline testutil::RunResult RunPar(const testutil::TempDir& dir, int threads) {
  return testutil::RunTidewell(
      {"run.par"}, dir.path,
      {"OMP_NUM_THREADS=" + std::to_string(threads), "OMP_WAIT_POLICY=passive"});
}

// Largest magnitude in v (0 when empty).
inline double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Dam at x = 0 between still water of depth hl (x < 0) and hr (x > 0) on a
// flat frictionless bed: the depth at x and time t > 0 (Stoker; Ritter when
// hr is 0).  Left rarefaction h = (2 cl - x/t)^2 / (9 g), then for hr > 0 the
// middle state hm behind a bore whose jump conditions fix hm.
inline double DamBreakDepth(double hl, double hr, double x, double t) {
  const double cl = std::sqrt(kG * hl);
  const double xi = x / t;
  if (xi <= -cl) return hl;
  if (hr <= 0.0) return xi < 2.0 * cl ? (2.0 * cl - xi) * (2.0 * cl - xi) / (9.0 * kG) : 0.0;
  // um = 2 (cl - cm) across the rarefaction = the bore's jump velocity.
  auto mismatch = [&](double cm) {
    const double hm = cm * cm / kG;
    return 2.0 * (cl - cm) - (hm - hr) * std::sqrt(kG * (hm + hr) / (2.0 * hm * hr));
  };
  double lo = std::sqrt(kG * hr), hi = cl;
  for (int k = 0; k < 200; k++) {
    const double mid = 0.5 * (lo + hi);
    (mismatch(mid) > 0.0 ? lo : hi) = mid;
  }
  const double cm = 0.5 * (lo + hi), hm = cm * cm / kG, um = 2.0 * (cl - cm);
  const double bore = hm * um / (hm - hr);
  if (xi < um - cm) return (2.0 * cl - xi) * (2.0 * cl - xi) / (9.0 * kG);
  return xi < bore ? hm : hr;
}

}  // namespace roetest
