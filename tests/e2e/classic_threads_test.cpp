// A classic run gives the same files, byte for byte, with one, two, three and
// every thread of the machine, in every formulation.  Each run is the
// program's driver called in the test process, with every loop taking the
// whole team, which small grids would otherwise run on one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "e2e/classic_scenario.h"

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A valley of 50 m cells falling east with a rough floor, fed by an inflow
// on part of the west edge, a point source and rain, draining through a
// free east edge.
void WriteValley(const TempDir& dir, const std::string& mode) {
  const int xsz = 30, ysz = 24;
  std::vector<double> dem(xsz * ysz);
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++)
      dem[i + j * xsz] = 5.0 - 0.05 * i + 0.1 * std::fabs(j - 12) + 0.05 * std::sin(1.7 * i + 0.9 * j);
  WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(xsz, ysz, 0, 0, 50, dem));
  WriteFile(dir.File("run.bci"), "W 400 800 QFIX 0.8\nE -1 1e6 FREE\nP 725 625 QFIX 0.2\n");
  WriteFile(dir.File("rain.txt"), "rain\n3 seconds\n40 0\n40 400\n0 500\n");
  WriteFile(dir.File("evap.txt"), "evaporation\n2 seconds\n50 0\n50 100000\n");
  WriteFile(dir.File("run.par"),
            "DEMfile dem.asc\nbcifile run.bci\nrainfall rain.txt\nsim_time 900\nsaveint 300\n"
            "massint 60\nvoutput\nhazard\nbinary_out\n" + mode);
}

std::vector<std::string> ResultFiles() {
  // Binary rasters hold the doubles themselves.
  std::vector<std::string> files = {"res.mass",     "res.maxb",    "res.maxtmb", "res.inittmb",
                                    "res.totaltmb", "res.mxeb",    "res.maxVxb", "res.maxVyb",
                                    "res.maxHazb",  "res.maxVcb",  "res.maxVcdb"};
  for (int k = 0; k <= 3; k++) {
    char name[32];
    snprintf(name, sizeof name, "res-%04d.wdb", k);
    files.push_back(name);
    snprintf(name, sizeof name, "res-%04d.Vxb", k);
    files.push_back(name);
  }
  return files;
}

struct Mode {
  const char* name;
  std::string par;
};

// Runs run.par in `dir` on a team of `threads` of which every loop takes all.
testutil::RunResult RunOnFullTeams(const TempDir& dir, int threads) {
  return testutil::RunDriverOnFullTeams({"run.par"}, dir.path, threads);
}

// Runs the valley of `mode` on 1, 2, 3 and every thread and compares the
// files of each run with those of the one-thread run.
void ExpectSameFilesOnAnyThreads(const Mode& mode) {
  const unsigned all = std::max(4u, std::thread::hardware_concurrency());
  TempDir one;
  WriteValley(one, mode.par);
  const auto r1 = RunOnFullTeams(one, 1);
  ASSERT_EQ(r1.status, 0) << mode.name << r1.out << r1.err;
  for (const unsigned threads : {2u, 3u, all}) {
    TempDir many;
    WriteValley(many, mode.par);
    const auto rn = RunOnFullTeams(many, static_cast<int>(threads));
    ASSERT_EQ(rn.status, 0) << mode.name << rn.out << rn.err;
    for (const std::string& f : ResultFiles()) {
      const std::string a = ReadFile(one.File(f)), b = ReadFile(many.File(f));
      EXPECT_FALSE(a.empty()) << mode.name << " " << f;
      EXPECT_TRUE(a == b) << mode.name << " on " << threads << " threads: file " << f;
    }
  }
  // Water moved, and the books close: every interval's volume error is
  // round-off against the thousands of cubic metres that flowed.
  const auto mass = classice2e::ReadMass(one.File("res.mass"));
  ASSERT_GT(mass.size(), 10u) << mode.name;
  EXPECT_GT(mass.back().volume, 1000.0) << mode.name;
  for (const auto& m : mass) EXPECT_LT(std::fabs(m.verror), 1e-2) << mode.name << " t " << m.t;
}

TEST(ClassicThreads, EveryFormulationWritesIdenticalFilesOnAnyThreads) {
  for (const Mode& mode : std::vector<Mode>{{"adaptive", ""},
                                            {"acceleration", "acceleration\n"},
                                            {"flow-limited", "adaptoff\n"},
                                            {"Roe", "Roe\n"},
                                            {"Roe_slow", "Roe_slow\n"}})
    ExpectSameFilesOnAnyThreads(mode);
}

// The sources that keep their totals in cell order and the routing, which
// moves water in cell order, give the same files on any threads too.
TEST(ClassicThreads, SourcesAndRoutingWriteIdenticalFilesOnAnyThreads) {
  for (const Mode& mode : std::vector<Mode>{
           {"acceleration with infiltration and evaporation",
            "acceleration\ninfiltration 0.000002\nevaporation evap.txt\n"},
           {"Roe with infiltration and evaporation",
            "Roe\ninfiltration 0.000002\nevaporation evap.txt\n"},
           {"adaptive with routing", "routing\nroutesfthresh 0.01\n"}})
    ExpectSameFilesOnAnyThreads(mode);
}

}  // namespace
