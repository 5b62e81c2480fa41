// The sub-grid path through the built program: a lake at rest, uniform flow
// in a straight channel, the mass balance of floods and of rain on a dry
// domain, and the same bytes on any number of threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/subgrid_scenario.h"

namespace {

using testutil::FolderBytes;

using subgride2e::Grid;
using subgride2e::MakeGrid;
using subgride2e::WriteGrid;
using testutil::MassLine;

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"};

testutil::RunResult RunIn(const testutil::TempDir& dir, const std::vector<std::string>& env = kEnv) {
  return testutil::RunTidewell({"run.par"}, dir.path, env);
}

// A bumpy floodplain around 10 m with a channel network of 3 m channels,
// 2 m deep: a main channel along row 5, a tributary joining it from the
// north edge down column 10 (a T-junction) and a branch with a bend (row 2
// from column 14 east, then down column 14 to the main channel).
struct NetworkTerrain {
  static constexpr int kCols = 20, kRows = 10;
  static bool Channel(int i, int j) {
    return j == 5 || (i == 10 && j < 5) || (j == 2 && i >= 14) || (i == 14 && j > 2 && j < 5);
  }
  static double Dem(int i, int j) { return 10.0 + 0.3 * std::sin(0.7 * i) * std::cos(0.9 * j); }
  static void Write(const testutil::TempDir& dir) {
    WriteGrid(dir.File("dem.asc"), MakeGrid(kCols, kRows, 10.0, Dem));
    WriteGrid(dir.File("bank.asc"), MakeGrid(kCols, kRows, 10.0, Dem));
    WriteGrid(dir.File("width.asc"),
              MakeGrid(kCols, kRows, 10.0, [](int i, int j) { return Channel(i, j) ? 3.0 : 0.0; }));
  }
};

constexpr const char* kNetworkKeywords =
    "DEMfile dem.asc\nresroot run\ndirroot out\nfpfric 0.05\nSGCwidth width.asc\nSGCbank bank.asc\n"
    "SGCbfh_mode\nSGCp 2.0\nSGCn 0.035\n";

TEST(SubGridPhysics, LakeAtRestOverChannelsStaysAtRest) {
  testutil::TempDir dir;
  NetworkTerrain::Write(dir);
  const double level = 11.0;
  WriteGrid(dir.File("start.asc"), MakeGrid(NetworkTerrain::kCols, NetworkTerrain::kRows, 10.0,
                                             [&](int, int) { return level; }));
  testutil::WriteFile(dir.File("run.par"), std::string(kNetworkKeywords) +
                                               "sim_time 3600\ninitial_tstep 10\nmassint 300\n"
                                               "saveint 3600\nstartfile start.asc\nstartelev\nbinary_out\n"
                                               "maxint 1800\noverpass 900\n");
  const testutil::RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  Grid elev, depth, interval_max, overpass;
  ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("out/run-0001.elevb"), &elev));
  ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("out/run-0001.wdb"), &depth));
  ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("out/run-0001.wd_maxb"), &interval_max));
  ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("out/run.opb"), &overpass));
  for (int j = 0; j < NetworkTerrain::kRows; j++)
    for (int i = 0; i < NetworkTerrain::kCols; i++) {
      EXPECT_NEAR(elev.at(i, j), level, 1e-9) << i << "," << j;
      // Depth from the channel bed, 2 m below the bank, in channel cells.
      const double expected = level - NetworkTerrain::Dem(i, j) + (NetworkTerrain::Channel(i, j) ? 2.0 : 0.0);
      EXPECT_NEAR(depth.at(i, j), expected, 1e-9) << i << "," << j;
      // The largest depth of the second half hour and the overpass depth
      // are the same depth from the bed.
      EXPECT_NEAR(interval_max.at(i, j), expected, 1e-9) << i << "," << j;
      EXPECT_NEAR(overpass.at(i, j), expected, 1e-9) << i << "," << j;
    }

  const std::vector<MassLine> mass = testutil::ReadMass(dir.File("out/run.mass"));
  ASSERT_EQ(mass.size(), 13u);
  for (const MassLine& m : mass) {
    EXPECT_EQ(m.volume, mass.front().volume);
    EXPECT_EQ(m.qin, 0.0);
    EXPECT_EQ(m.qout, 0.0);
    EXPECT_LE(std::fabs(m.verror), 1e-10 * m.volume) << m.t;
  }
}

// A straight rectangular channel 10 m wide in 20 m cells, bed slope 0.001,
// n 0.03, 10 m3/s in at the west edge and a free outflow on the same slope
// at the east edge: far from both ends the flow settles at the normal depth.
TEST(SubGridPhysics, UniformFlowSettlesAtTheManningNormalDepth) {
  testutil::TempDir dir;
  const int nx = 100, ny = 3;
  const double dx = 20.0, W = 10.0, n = 0.03, S = 0.001, Q = 10.0, bank = 3.0;
  auto bed = [&](int i) { return 100.0 - S * (i + 0.5) * dx; };
  // Banks 3 m above the bed in the channel row, higher ground beside it.
  const Grid dem = MakeGrid(nx, ny, dx, [&](int i, int j) { return bed(i) + bank + (j == 1 ? 0.0 : 2.0); });
  WriteGrid(dir.File("dem.asc"), dem);
  WriteGrid(dir.File("bank.asc"), dem);
  WriteGrid(dir.File("width.asc"), MakeGrid(nx, ny, dx, [&](int, int j) { return j == 1 ? W : 0.0; }));
  WriteGrid(dir.File("bed.asc"), MakeGrid(nx, ny, dx, [&](int i, int j) { return j == 1 ? bed(i) : -9999.0; }));
  // The QFIX value is a discharge per metre of the edge cell.
  testutil::WriteFile(dir.File("run.bci"),
                      "W 20 40 QFIX " + std::to_string(Q / dx) + "\nE 20 40 FREE 0.001\n");
  testutil::WriteFile(dir.File("run.par"),
                      "DEMfile dem.asc\nresroot run\ndirroot out\nfpfric 0.05\nSGCwidth width.asc\n"
                      "SGCbank bank.asc\nSGCbed bed.asc\nSGCn 0.03\nbcifile run.bci\nsim_time 21600\n"
                      "initial_tstep 2\nmassint 3600\nsaveint 21600\nbinary_out\n");
  const testutil::RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const double yn = subgride2e::NormalDepth(Q, W, n, S);
  ASSERT_NEAR(yn, 1.05, 0.01);
  Grid depth;
  ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File("out/run-0001.wdb"), &depth));
  for (int i = 20; i < 80; i++) EXPECT_NEAR(depth.at(i, 1), yn, 0.02 * yn) << i;
  // The banks hold the flow: the floodplain stays dry.
  for (int i = 0; i < nx; i++) {
    EXPECT_EQ(depth.at(i, 0), 0.0);
    EXPECT_EQ(depth.at(i, 2), 0.0);
  }
  const std::vector<MassLine> mass = testutil::ReadMass(dir.File("out/run.mass"));
  ASSERT_FALSE(mass.empty());
  EXPECT_NEAR(mass.back().qin, Q, 1e-9);
  EXPECT_NEAR(mass.back().qout, Q, 1e-3 * Q);
}

// A valley draining east with a channel along its floor and a tributary:
// 20 m cells, channels 6 m wide and 1 m deep.
struct Valley {
  static constexpr int kCols = 30, kRows = 12;
  static constexpr double kDx = 20.0;
  static bool Channel(int i, int j) { return j == 6 || (i == 12 && j < 6); }
  static double Dem(int i, int j) {
    return 50.0 - 0.001 * kDx * i + 0.05 * std::abs(j - 6) + 0.02 * std::sin(0.9 * i + 0.4 * j);
  }
  static void Write(const testutil::TempDir& dir) {
    WriteGrid(dir.File("dem.asc"), MakeGrid(kCols, kRows, kDx, Dem));
    WriteGrid(dir.File("bank.asc"), MakeGrid(kCols, kRows, kDx, Dem));
    WriteGrid(dir.File("width.asc"),
              MakeGrid(kCols, kRows, kDx, [](int i, int j) { return Channel(i, j) ? 6.0 : 0.0; }));
  }
  static std::string Keywords() {
    return "DEMfile dem.asc\nresroot run\ndirroot out\nfpfric 0.05\nSGCwidth width.asc\n"
           "SGCbank bank.asc\nSGCbfh_mode\nSGCp 1.0\nSGCn 0.035\n";
  }
};

// Hydrograph of the west edge of the channel row, m3/s at seconds.
const std::vector<std::pair<double, double>> kHydrograph = {{0.0, 0.0}, {30.0, 3600.0}, {5.0, 7200.0}};
// Rain (mm/h) and evaporation (mm/day) at hours.
const std::vector<std::pair<double, double>> kRain = {{20.0, 0.0}, {20.0, 1.0}, {0.0, 1.0001}, {0.0, 3.0}};

// The flood scenario: hydrograph over the banks, rain, evaporation, a
// free east edge.
void WriteFlood(const testutil::TempDir& dir) {
  Valley::Write(dir);
  std::vector<std::pair<double, double>> per_metre;
  for (const auto& s : kHydrograph) per_metre.push_back({s.first / Valley::kDx, s.second});
  testutil::WriteFile(dir.File("run.bdy"), "flood hydrograph\nupstream\n" + subgride2e::SeriesBlock(per_metre));
  testutil::WriteFile(dir.File("run.bci"), "W 100 120 QVAR upstream\nE 0 240 FREE 0.001\n");
  testutil::WriteFile(dir.File("run.rain"), "rain\n" + subgride2e::SeriesBlock(kRain, "hours"));
  testutil::WriteFile(dir.File("run.evap"),
                      "evaporation\n" + subgride2e::SeriesBlock({{5.0, 0.0}, {5.0, 3.0}}, "hours"));
  testutil::WriteFile(dir.File("run.par"), Valley::Keywords() +
                                               "bcifile run.bci\nbdyfile run.bdy\nrainfall run.rain\n"
                                               "evaporation run.evap\nsim_time 10800\ninitial_tstep 5\n"
                                               "massint 300\nsaveint 1800\nbinary_out\n");
}

// Rain volume on the whole valley up to time t (s).
double RainVolume(double t) {
  std::vector<std::pair<double, double>> rate;  // m/s at seconds
  for (const auto& s : kRain) rate.push_back({s.first / 1000.0 / 3600.0, s.second * 3600.0});
  return subgride2e::SeriesIntegral(rate, t) * Valley::kCols * Valley::kRows * Valley::kDx * Valley::kDx;
}

// The balance of every mass interval closes within 0.01% of what has come
// in by then.
void ExpectBalanceCloses(const std::vector<MassLine>& mass, const std::function<double(double)>& inflow) {
  double error = 0.0;
  for (const MassLine& m : mass) {
    error += std::fabs(m.verror);
    const double in = inflow(m.t);
    if (in > 0.0) {
      EXPECT_LE(error, 1e-4 * in) << "t = " << m.t;
    }
  }
}

TEST(SubGridMass, FloodOverTheBanksWithRainAndEvaporationCloses) {
  testutil::TempDir dir;
  WriteFlood(dir);
  const testutil::RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<MassLine> mass = testutil::ReadMass(dir.File("out/run.mass"));
  ASSERT_EQ(mass.size(), 37u);
  ExpectBalanceCloses(mass, [](double t) { return subgride2e::SeriesIntegral(kHydrograph, t) + RainVolume(t); });
  // Water left at the free edge, and evaporation took some.
  EXPECT_GT(mass.back().qout, 0.0);
  EXPECT_LT(mass.back().net_rain, RainVolume(10800.0));
  // The flood spread over the floodplain beside the channel.
  double floodplain = 0.0;
  for (int k = 1; k <= 6; k++) {
    Grid fp;
    char name[64];
    snprintf(name, sizeof name, "out/run-%04d.wdfpb", k);
    ASSERT_TRUE(subgride2e::ReadBinaryGrid(dir.File(name), &fp)) << name;
    for (int j = 0; j < Valley::kRows; j++)
      for (int i = 0; i < Valley::kCols; i++)
        if (!Valley::Channel(i, j)) floodplain = std::max(floodplain, fp.at(i, j));
  }
  EXPECT_GT(floodplain, 0.01);
}

// Rain on a dry closed valley with empty channels: every drop stays.
TEST(SubGridMass, RainOnADryDomainIsAllKept) {
  testutil::TempDir dir;
  Valley::Write(dir);
  testutil::WriteFile(dir.File("run.rain"), "rain\n" + subgride2e::SeriesBlock(kRain, "hours"));
  testutil::WriteFile(dir.File("run.par"), Valley::Keywords() +
                                               "rainfall run.rain\nsim_time 7200\ninitial_tstep 10\n"
                                               "massint 300\nsaveint 7200\n");
  const testutil::RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<MassLine> mass = testutil::ReadMass(dir.File("out/run.mass"));
  ASSERT_EQ(mass.size(), 25u);
  ExpectBalanceCloses(mass, RainVolume);
  // The water held is the rain booked (the last column), which is the rain
  // of the series up to the step that crosses its end.
  EXPECT_NEAR(mass.back().volume, mass.back().net_rain, 1e-4 * mass.back().net_rain);
  EXPECT_NEAR(mass.back().net_rain, RainVolume(7200.0), 1e-2 * RainVolume(7200.0));
  EXPECT_EQ(mass.back().qin, 0.0);
  EXPECT_EQ(mass.back().qout, 0.0);
}

TEST(SubGridThreads, SameBytesOnOneTwoFiveAndAllThreads) {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::map<std::string, std::string> first;
  for (const long threads : {1L, 2L, 5L, cores}) {
    testutil::TempDir dir;
    WriteFlood(dir);
    // ASCII rasters as well as binary ones.
    testutil::WriteFile(dir.File("run.par"), testutil::ReadFile(dir.File("run.par")) + "ascii_out\nqoutput\n"
                                                 "voutput\nSGCvoutput\n");
    const testutil::RunResult r =
        testutil::RunDriverOnFullTeams({"run.par"}, dir.path, static_cast<int>(threads));
    ASSERT_EQ(r.status, 0) << threads << " threads\n" << r.out << r.err;
    const std::map<std::string, std::string> files = FolderBytes(dir.File("out"));
    ASSERT_GT(files.size(), 20u);
    if (first.empty()) {
      first = files;
      continue;
    }
    ASSERT_EQ(files.size(), first.size()) << threads << " threads";
    for (const auto& f : first) EXPECT_TRUE(files.at(f.first) == f.second) << f.first << ", " << threads << " threads";
  }
}

}  // namespace
