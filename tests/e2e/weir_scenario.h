// Small classic scenarios for the weir and porosity end-to-end tests: a
// terrain, start depths and input files in a scratch folder, run through
// the built binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace weirtest {

struct Scenario {
  testutil::TempDir dir;
  int ncols, nrows;
  double cellsize = 10.0;
  std::vector<double> dem, depth;
  std::vector<std::string> extra;  // further parameter lines

  Scenario(int nc, int nr) : ncols(nc), nrows(nr), dem(nc * nr, 0.0), depth(nc * nr, 0.0) {}
  double& Dem(int i, int j) { return dem[i + j * ncols]; }
  double& Depth(int i, int j) { return depth[i + j * ncols]; }
  // Map coordinates of the centre of cell (i, j), rows from the top.
  double X(int i) const { return (i + 0.5) * cellsize; }
  double Y(int j) const { return (nrows - j - 0.5) * cellsize; }

  void Input(const std::string& name, const std::string& text, const std::string& keyword) {
    testutil::WriteFile(dir.File(name), text);
    extra.push_back(keyword + " " + name);
  }
  // Runs the binary in the scratch folder with results under folder out/.
  testutil::RunResult Run(double sim_time, double tstep, double massint, const std::string& out = "out",
                          int threads = 2) {
    testutil::WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(ncols, nrows, 0.0, 0.0, cellsize, dem));
    testutil::WriteFile(dir.File("start.asc"), testutil::AsciiRaster(ncols, nrows, 0.0, 0.0, cellsize, depth));
    std::ostringstream par;
    par.precision(17);
    par << "DEMfile dem.asc\nstartfile start.asc\nresroot res\ndirroot " << out << "\nsim_time " << sim_time
        << "\ninitial_tstep " << tstep << "\nmassint " << massint << "\nsaveint " << sim_time << "\n";
    for (const std::string& line : extra) par << line << "\n";
    testutil::WriteFile(dir.File("run.par"), par.str());
    // Few threads: these grids are tiny, and a full team of spinning threads
    // on a busy machine costs far more than the steps themselves.
    return testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=" + std::to_string(threads)});
  }
  std::string Out(const std::string& out, const std::string& name) const { return dir.File(out + "/" + name); }
  // The depth grid written at the end of the run (save number 1).
  std::vector<double> FinalDepths(const std::string& out = "out") const {
    int nc = 0, nr = 0;
    std::vector<double> values;
    EXPECT_TRUE(testutil::ReadAsciiRaster(Out(out, "res-0001.wd"), &nc, &nr, &values));
    EXPECT_EQ(nc, ncols);
    EXPECT_EQ(nr, nrows);
    return values;
  }
};

// The rows of numbers of a time-series output file after the line that
// begins with marker (the column header).
inline std::vector<std::vector<double>> NumericRows(const std::string& text, const std::string& marker) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line.compare(0, marker.size(), marker) != 0) {
  }
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double v;
    while (words >> v) row.push_back(v);
    if (!row.empty() && words.eof()) rows.push_back(row);
  }
  return rows;
}

}  // namespace weirtest
