// Small river scenarios run through the built program: a straight reach and
// a meandering valley with a tributary, and readers of the long profiles
// the runs write.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace rivere2e {

// One line of a long profile.
struct ProfileCell {
  double x, y, chainage, width, n, slope, bank, bed, elevation, depth, flow;
};

// The blocks of a profile file: the segment number and its cells.
struct ProfileBlock {
  int segment = -1;
  std::vector<ProfileCell> cells;
};

inline std::vector<ProfileBlock> ReadProfile(const std::string& path) {
  std::vector<ProfileBlock> blocks;
  std::istringstream in(testutil::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    int segment = 0;
    if (sscanf(line.c_str(), "Channel_segment: %d", &segment) == 1) {
      blocks.emplace_back();
      blocks.back().segment = segment;
      continue;
    }
    ProfileCell c{};
    if (sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &c.x, &c.y, &c.chainage, &c.width, &c.n,
               &c.slope, &c.bank, &c.bed, &c.elevation, &c.depth, &c.flow) == 11 &&
        !blocks.empty())
      blocks.back().cells.push_back(c);
  }
  return blocks;
}

inline testutil::RunResult RunIn(const testutil::TempDir& dir, std::vector<std::string> args, int threads = 2) {
  args.push_back("run.par");
  return testutil::RunTidewell(args, dir.path,
                               {"OMP_NUM_THREADS=" + std::to_string(threads), "OMP_WAIT_POLICY=passive"});
}

// The valley of the straight reaches: 60 x 5 cells of 20 m falling 0.001
// per metre east from 14 m, written as reach.asc.
inline void WriteReachTerrain(const testutil::TempDir& dir) {
  std::ostringstream dem;
  dem << "ncols 60\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 20\nNODATA_value -9999\n";
  for (int j = 0; j < 5; j++) {
    for (int i = 0; i < 60; i++) dem << (i ? " " : "") << 14.0 - 0.02 * i;
    dem << "\n";
  }
  testutil::WriteFile(dir.File("reach.asc"), dem.str());
}

// A straight reach along row 2 of 60 x 5 cells of 20 m: the bed falls 0.001
// per metre from 10 m, the banks stand 4 m above it; width 10 m, n 0.03,
// 10 m3/s entering at the top.  end is the boundary word of the last point.
inline void WriteStraightReach(const testutil::TempDir& dir, const std::string& end, const std::string& keywords) {
  WriteReachTerrain(dir);
  testutil::WriteFile(dir.File("reach.river"), "2\n10 50 10 0.03 10.0 QFIX 10\n1190 50 10 0.03 8.82 " + end + "\n");
  testutil::WriteFile(dir.File("run.par"), "DEMfile reach.asc\nresroot res\nriverfile reach.river\nprofiles\n"
                                           "initial_tstep 10\nmassint 600\n" +
                                               keywords);
}

// The meandering valley: 40 x 20 cells of 20 m falling 0.002 eastwards, the
// river along the valley line 1.5 m below it (width 8 m, n 0.035) with a
// hydrograph of 5 to 60 m3/s at its head (QVAR), a tributary of 3 m3/s
// from the north joining its fifth point, FREE at its foot; 20 mm/h of
// rain, and a FREE floodplain edge to the east.
inline double ValleyLine(double x) { return 200.0 + 40.0 * std::sin(x / 150.0); }

inline double Hydrograph(double t) {
  const double T[] = {0, 1200, 1800, 3000}, Q[] = {5, 60, 60, 5};
  if (t >= 3000) return 5;
  for (int k = 0; k < 3; k++)
    if (t <= T[k + 1]) return Q[k] + (Q[k + 1] - Q[k]) * (t - T[k]) / (T[k + 1] - T[k]);
  return 5;
}

// Volume of the hydrograph and the tributary inflow from 0 to t (the
// hydrograph is linear between its samples).
inline double RiverInflowVolume(double t) {
  const double T[] = {0, 1200, 1800, 3000};
  double v = 0.0;
  for (int k = 0; k < 3; k++) {
    const double a = T[k], b = std::min(T[k + 1], t);
    if (b > a) v += 0.5 * (Hydrograph(a) + Hydrograph(b)) * (b - a);
  }
  if (t > 3000) v += 5.0 * (t - 3000);
  return v + 3.0 * t;
}

inline std::string ValleyRiver() {
  std::ostringstream r;
  r.setf(std::ios::fixed);
  r.precision(3);
  r << "Tribs 2\n9\n";
  for (int k = 0; k < 9; k++) {
    const double x = 10 + k * 97.5;
    r << x << " " << ValleyLine(x) << " 8 0.035 " << 20 - 0.002 * x - 1.5;
    r << (k == 0 ? " QVAR inflow" : k == 4 ? " TRIB 1" : k == 8 ? " FREE -1" : "") << "\n";
  }
  r << "2\n400 395 4 0.04 18.7 QFIX 3\n400 " << ValleyLine(400) << " 4 0.04 17.7\n";
  return r.str();
}

inline void WriteValley(const testutil::TempDir& dir, const std::string& keywords) {
  std::ostringstream dem;
  dem.setf(std::ios::fixed);
  dem.precision(3);
  dem << "ncols 40\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 20\nNODATA_value -9999\n";
  for (int j = 0; j < 20; j++) {
    for (int i = 0; i < 40; i++) {
      const double x = (i + 0.5) * 20, y = (20 - j - 0.5) * 20;
      dem << (i ? " " : "") << 20 - 0.002 * x + 0.01 * std::fabs(y - ValleyLine(x));
    }
    dem << "\n";
  }
  testutil::WriteFile(dir.File("valley.asc"), dem.str());
  testutil::WriteFile(dir.File("valley.river"), ValleyRiver());
  testutil::WriteFile(dir.File("valley.bdy"), "river inflow\ninflow\n4 seconds\n5 0\n60 1200\n60 1800\n5 3000\n");
  testutil::WriteFile(dir.File("valley.bci"), "E 0 400 FREE 0.002\n");
  testutil::WriteFile(dir.File("rain.txt"), "rain in mm/h\n2 seconds\n20 0\n20 100000\n");
  testutil::WriteFile(dir.File("run.par"),
                      "DEMfile valley.asc\nresroot res\nsim_time 3600\ninitial_tstep 2\nmassint 120\nsaveint 900\n"
                      "riverfile valley.river\nbdyfile valley.bdy\nbcifile valley.bci\nrainfall rain.txt\n"
                      "profiles\nstartq\n" +
                          keywords);
}

}  // namespace rivere2e
