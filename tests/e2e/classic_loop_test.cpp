// The classic time loop through the program: time-series lines, overpasses,
// the steady-state stop, the kill time, timing grids and runs that take no
// step.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/classic_scenario.h"

using classice2e::BinaryRaster;
using classice2e::ReadBinaryRaster;
using classice2e::ReadMass;
using testutil::FileExists;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

struct Scenario {
  TempDir dir;
  testutil::RunResult Run(const std::string& par) const {
    WriteFile(dir.File("run.par"), par);
    return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
  }
  std::string File(const std::string& name) const { return dir.File(name); }
};

// A flat basin of 6 x 4 cells of 10 m under 2 m of still water.
struct Lake : Scenario {
  Lake() {
    WriteFile(File("dem.asc"), testutil::AsciiRaster(6, 4, 0, 0, 10, std::vector<double>(24, 1.0)));
    WriteFile(File("start.asc"), testutil::AsciiRaster(6, 4, 0, 0, 10, std::vector<double>(24, 2.0)));
  }
  testutil::RunResult RunLake(const std::string& extra) const {
    return Run("DEMfile dem.asc\nstartfile start.asc\nacceleration\nbinary_out\n" + extra);
  }
};

// A plane of 20 m cells, 40 x 4, falling east with slope 0.01, fed with
// 1 m2/s on the west edge and draining freely to the east: uniform flow at
// Manning's normal depth (q n / sqrt(S))^(3/5) with n = 0.03.
struct Plane : Scenario {
  static constexpr int kX = 40, kY = 4;
  static constexpr double kDx = 20, kQ = 1.0;
  Plane() {
    std::vector<double> dem(kX * kY);
    for (int j = 0; j < kY; j++)
      for (int i = 0; i < kX; i++) dem[i + j * kX] = 10.0 - 0.01 * kDx * (i + 0.5);
    WriteFile(File("dem.asc"), testutil::AsciiRaster(kX, kY, 0, 0, kDx, dem));
    WriteFile(File("run.bci"), "W -1 1e6 QFIX 1.0\nE -1 1e6 FREE 0.01\n");
  }
  testutil::RunResult RunPlane(const std::string& extra) const {
    return Run("DEMfile dem.asc\nbcifile run.bci\nfpfric 0.03\n" + extra);
  }
  static double NormalDepth() { return std::pow(kQ * 0.03 / std::sqrt(0.01), 0.6); }
};

// Lines after the header of a time-series file, split into numbers; a '-'
// (off-grid point) becomes NaN.
std::vector<std::vector<double>> DataLines(const std::string& text, const std::string& after) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text.substr(text.find(after) + after.size()));
  std::string line;
  while (std::getline(in, line)) {
    for (size_t at = line.find("-\t"); at != std::string::npos; at = line.find("-\t", at + 3))
      line.replace(at, 2, " - ");  // the marker follows a value without a blank
    std::istringstream words(line);
    std::vector<double> row;
    std::string w;
    while (words >> w) row.push_back(w == "-" ? std::nan("") : std::stod(w));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(ClassicLoop, GaugesAndStagesReadTheSteadyUniformFlow) {
  Plane p;
  // Stage points in the middle of the plane and one off the grid; gauge
  // lines across the two middle rows, counted eastwards and westwards.
  WriteFile(p.File("run.stage"), "3\n410 50\n430 10\n-100 10\n");
  WriteFile(p.File("run.gauge"), "2\n400 55 E 40\n400 55 W 40\n");
  const auto r = p.RunPlane(
      "stagefile run.stage\ngaugefile run.gauge\nvoutput_stage\nsim_time 3000\nmassint 500\nsaveint 3000\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double hn = Plane::NormalDepth();
  const auto stage = DataLines(ReadFile(p.File("res.stage")), "stages 1 to 3\n");
  ASSERT_EQ(stage.size(), 7u);  // after the first step, then every 500 s
  EXPECT_NEAR(stage.back()[1], hn, 0.01 * hn);
  EXPECT_NEAR(stage.back()[2], hn, 0.01 * hn);
  EXPECT_TRUE(std::isnan(stage.back()[3]));
  // Speed q / h_n at the points.
  const auto speed = DataLines(ReadFile(p.File("res.velocity")), "velocities 1 to 3\n");
  ASSERT_EQ(speed.size(), 7u);
  EXPECT_NEAR(speed.back()[1], Plane::kQ / hn, 0.02 * Plane::kQ / hn);
  // 1 m2/s crosses the 40 m of the section.
  const auto flow = DataLines(ReadFile(p.File("res.discharge")), "discharge 1 to 2\n");
  ASSERT_EQ(flow.size(), 7u);
  EXPECT_NEAR(flow.back()[1], 40.0, 0.4);
  EXPECT_EQ(flow.back()[2], -flow.back()[1]);
}

TEST(ClassicLoop, SteadyStateEndsTheRunAfterTenPassedChecks) {
  Plane p;
  const auto r = p.RunPlane("steady\nsim_time 100000\nmassint 1800\nsaveint 100000\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto mass = ReadMass(p.File("res.mass"));
  ASSERT_FALSE(mass.empty());
  // Checks every 1800 s; the flow settles within the first hour, so ten
  // consecutive passes end the run within 12 checks, long before the end time.
  EXPECT_GE(mass.back().t, 10 * 1800.0);
  EXPECT_LT(mass.back().t, 13 * 1800.0);
  EXPECT_NEAR(mass.back().qout, mass.back().qin, 0.0005);
  EXPECT_TRUE(FileExists(p.File("res.max")));
}

TEST(ClassicLoop, NoStepWhenTheRunStartsAtItsEndTime) {
  Lake lake;
  const auto r = lake.RunLake("tstart 500\nsim_time 500\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("loop time "), std::string::npos);
  for (const char* f : {"res.maxb", "res.inittmb", "res.totaltmb", "res.maxtmb", "res.mxeb"})
    EXPECT_TRUE(FileExists(lake.File(f))) << f;
  EXPECT_TRUE(ReadMass(lake.File("res.mass")).empty());
  BinaryRaster mxe;
  ASSERT_TRUE(ReadBinaryRaster(lake.File("res.mxeb"), &mxe));
  for (double v : mxe.values) EXPECT_EQ(v, -9999.0);  // no depth recorded yet
}

TEST(ClassicLoop, KillTimeEndsTheRunAfterTheFirstStep) {
  Lake lake;
  const auto r = lake.RunLake("kill 0\nsim_time 1000\nmassint 1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto mass = ReadMass(lake.File("res.mass"));
  ASSERT_EQ(mass.size(), 1u);
  EXPECT_EQ(mass[0].steps, 1);
  EXPECT_TRUE(FileExists(lake.File("res.maxb")));
}

TEST(ClassicLoop, WetTimeCountsTheWholeRunWithOrWithoutMassTimeUpdates) {
  for (const char* mint : {"", "mint_hk\n"}) {
    Lake lake;
    const auto r = lake.RunLake(std::string("sim_time 1000\nmassint 100\nsaveint 1000\n") + mint);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto mass = ReadMass(lake.File("res.mass"));
    ASSERT_FALSE(mass.empty());
    const double t_end = mass.back().t;
    BinaryRaster total, max_depth, first;
    ASSERT_TRUE(ReadBinaryRaster(lake.File("res.totaltmb"), &total));
    ASSERT_TRUE(ReadBinaryRaster(lake.File("res.maxb"), &max_depth));
    ASSERT_TRUE(ReadBinaryRaster(lake.File("res.inittmb"), &first));
    for (size_t c = 0; c < total.values.size(); c++) {
      EXPECT_NEAR(total.values[c], t_end / 3600.0, 2e-7) << mint;  // times printed to 1 ms
      EXPECT_EQ(max_depth.values[c], 2.0) << mint;
      EXPECT_NEAR(first.values[c], mass.front().t / 3600.0, 2e-7) << mint;
    }
  }
}

TEST(ClassicLoop, RunFromStartTimeCountsItsSmallestStep) {
  Lake lake;
  const auto r = lake.RunLake("tstart 600\nsim_time 700\nmassint 20\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto mass = ReadMass(lake.File("res.mass"));
  ASSERT_FALSE(mass.empty());
  // The acceleration step of 2 m of water on 10 m cells.
  const double step = 0.7 * 10 / std::sqrt(9.80655 * 2.0);
  for (const auto& m : mass) EXPECT_NEAR(m.min_step, step, 1e-4);
}

TEST(ClassicLoop, OverpassesPassedInOneStepAreAllWritten) {
  Lake lake;
  WriteFile(lake.File("times.txt"), "3\n1\n2\n30\n");
  // Steps of about 1.58 s: the first step passes times 1 and 2.
  const auto r = lake.RunLake("overpassfile times.txt\noverpass 5\nsim_time 40\nmassint 100\n-v\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : {"res-0000-T.opb", "res-0001-T.opb", "res-0002-T.opb", "res-0000-T.opelevb",
                        "res-0002-T.opelevb", "res.opb", "res.opelevb"})
    EXPECT_TRUE(FileExists(lake.File(f))) << f;
  BinaryRaster op, elev;
  ASSERT_TRUE(ReadBinaryRaster(lake.File("res-0001-T.opb"), &op));
  ASSERT_TRUE(ReadBinaryRaster(lake.File("res.opelevb"), &elev));
  for (double v : op.values) EXPECT_EQ(v, 2.0);
  for (double v : elev.values) EXPECT_EQ(v, 3.0);
}

// Still water in adaptive mode: no face proposes a shorter step, so every
// step is the initial 10 s, longer than the 3 s save and 4 s mass intervals.
TEST(ClassicLoop, StepsLongerThanTheIntervalsWriteOneOutputPerStep) {
  Lake lake;
  const auto r = lake.Run(
      "DEMfile dem.asc\nstartfile start.asc\nbinary_out\nsim_time 30\nsaveint 3\nmassint 4\n"
      "resettimeinit 15\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // One mass line per step, at the step's own end time (the first one after
  // the first step, not at 0).
  const auto mass = ReadMass(lake.File("res.mass"));
  ASSERT_EQ(mass.size(), 3u);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(mass[k].t, 10.0 * (k + 1));
    EXPECT_EQ(mass[k].steps, k + 1);
    EXPECT_EQ(mass[k].step, 10.0);
    EXPECT_EQ(mass[k].min_step, 10.0);
    EXPECT_EQ(mass[k].area, 2400.0);
    EXPECT_EQ(mass[k].volume, 4800.0);
  }
  // One snapshot per step, numbered on from 0, however far behind the
  // schedule is.
  for (const char* f : {"res-0000.wdb", "res-0001.wdb", "res-0002.wdb"})
    EXPECT_TRUE(FileExists(lake.File(f))) << f;
  EXPECT_FALSE(FileExists(lake.File("res-0003.wdb")));
  // The first-inundation times are reset after 15 s: the still-wet cells take
  // the time of the next update, 20 s; the wet time still counts all 30 s.
  BinaryRaster first, total;
  ASSERT_TRUE(ReadBinaryRaster(lake.File("res.inittmb"), &first));
  ASSERT_TRUE(ReadBinaryRaster(lake.File("res.totaltmb"), &total));
  for (double v : first.values) EXPECT_DOUBLE_EQ(v, 20.0 / 3600.0);
  for (double v : total.values) EXPECT_DOUBLE_EQ(v, 30.0 / 3600.0);
}

// The acceleration step of 2 m of water on 10 m cells is shorter than the
// initial step; the first step, from time 0, does not count as the smallest.
TEST(ClassicLoop, FirstStepFromTimeZeroIsNotTheSmallestStep) {
  Lake lake;
  const auto r = lake.RunLake("sim_time 10\nmassint 0.1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto mass = ReadMass(lake.File("res.mass"));
  ASSERT_GE(mass.size(), 3u);
  const double step = 0.7 * 10 / std::sqrt(9.80655 * 2.0);
  EXPECT_NEAR(mass[0].t, step, 1e-3);
  EXPECT_NEAR(mass[0].step, step, 1e-4);
  EXPECT_EQ(mass[0].min_step, 10.0);
  for (size_t k = 1; k < mass.size(); k++) EXPECT_NEAR(mass[k].min_step, step, 1e-4);
}

// A run from a negative start time steps from the initial step like any
// run after time 0, instead of standing still with a step of 0.
TEST(ClassicLoop, RunFromANegativeStartTimeAdvances) {
  Lake lake;
  WriteFile(lake.File("run.par"),
            "DEMfile dem.asc\nstartfile start.asc\ntstart -10\nsim_time 10\nmassint 1\n");
  const auto r =
      testutil::Run("/usr/bin/timeout", {"20", TIDEWELL_BIN, "run.par"}, lake.dir.path, kEnv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Still water: two steps of 10 s, to 0 and to 10.
  const auto mass = ReadMass(lake.File("res.mass"));
  ASSERT_EQ(mass.size(), 2u);
  EXPECT_EQ(mass[0].t, 0.0);
  EXPECT_EQ(mass[1].t, 10.0);
  EXPECT_EQ(mass[1].min_step, 10.0);
}

}  // namespace
