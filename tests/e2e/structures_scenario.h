// Small sub-grid scenarios with structures, routing and timing grids, run
// through the built program: a grid of terrain, channel widths and beds, a
// start state, boundary, series, weir and gauge files, and the binary
// rasters and text lines the run writes.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/subgrid_scenario.h"

namespace structurese2e {

using subgride2e::Grid;

// A scenario: grids are row 0 (north) first, lower-left corner (0, 0).
struct Scenario {
  int nc = 1, nr = 1;
  double dx = 10.0;
  std::vector<double> dem;     // terrain (bank) levels; -9999 for a wall
  std::vector<double> width;   // channel widths (0: none); empty: no channel anywhere
  std::vector<double> bed;     // channel beds (-9999 off the channels); empty: by hydraulic geometry
  std::vector<double> start;   // start water levels (empty: dry start)
  std::string bci, bdy, weirs, stage, gauge, rain;
  std::string keywords;        // further parameter lines
  int threads = 2;
  bool full_teams = false;     // run in this process with every loop on all threads

  void Write(const testutil::TempDir& dir) const {
    auto raster = [&](const std::string& name, const std::vector<double>& v) {
      testutil::WriteFile(dir.File(name), testutil::AsciiRaster(nc, nr, 0.0, 0.0, dx, v));
    };
    raster("dem.asc", dem);
    raster("bank.asc", dem);
    raster("width.asc", width.empty() ? std::vector<double>(dem.size(), 0.0) : width);
    std::string par = "DEMfile dem.asc\nSGCwidth width.asc\nSGCbank bank.asc\nresroot res\ndirroot out\n"
                      "binary_out\n";
    if (!bed.empty()) {
      raster("bed.asc", bed);
      par += "SGCbed bed.asc\n";
    }
    if (!start.empty()) {
      raster("start.asc", start);
      par += "startfile start.asc\nstartelev\n";
    }
    auto text = [&](const std::string& content, const char* name, const char* keyword) {
      if (content.empty()) return;
      testutil::WriteFile(dir.File(name), content);
      par += std::string(keyword) + " " + name + "\n";
    };
    text(bci, "run.bci", "bcifile");
    text(bdy, "run.bdy", "bdyfile");
    text(weirs, "run.weir", "weirfile");
    text(stage, "run.stage", "stagefile");
    text(gauge, "run.gauge", "gaugefile");
    text(rain, "run.rain", "rainfall");
    testutil::WriteFile(dir.File("run.par"), par + keywords);
  }

  testutil::RunResult Run(const testutil::TempDir& dir, const std::vector<std::string>& args = {}) const {
    Write(dir);
    std::vector<std::string> all = args;
    all.push_back("run.par");
    if (full_teams) return testutil::RunDriverOnFullTeams(all, dir.path, threads);
    return testutil::RunTidewell(all, dir.path, {"OMP_NUM_THREADS=" + std::to_string(threads),
                                                  "OMP_WAIT_POLICY=passive"});
  }
};

// A binary result raster of the run, e.g. Result(dir, "res-0002.Qxb").
inline Grid Result(const testutil::TempDir& dir, const std::string& name) {
  Grid g;
  subgride2e::ReadBinaryGrid(dir.File("out/" + name), &g);
  return g;
}

// The lines of a time-series file after its header lines, as numbers.
inline std::vector<std::vector<double>> SeriesLines(const std::string& path, int header_lines) {
  std::istringstream in(testutil::ReadFile(path));
  std::string line;
  std::vector<std::vector<double>> lines;
  for (int k = 0; std::getline(in, line); k++) {
    if (k < header_lines) continue;
    std::istringstream words(line);
    std::vector<double> values;
    double v = 0.0;
    while (words >> v) values.push_back(v);
    if (!values.empty()) lines.push_back(values);
  }
  return lines;
}

constexpr double kGravity = 9.80655;  // the program's default g

// A boundary file with one named series of (value, time) samples in seconds.
inline std::string BoundaryFile(const char* name, const std::vector<std::pair<double, double>>& samples) {
  return std::string("boundary series\n") + name + "\n" + subgride2e::SeriesBlock(samples);
}

}  // namespace structurese2e
