// Dams of the sub-grid path through the built program: a reservoir filled
// until it spills, the operation rules on hand-worked cases, the mass
// balance with the reservoir's storage, empty reservoirs, the same bytes on
// any number of threads, and the bad inputs that end a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/subgrid_dam_scenario.h"
#include "e2e/subgrid_scenario.h"

namespace {

using dame2e::Dam;
using dame2e::DamTime;
using subgride2e::Grid;
using subgride2e::MakeGrid;
using subgride2e::WriteGrid;
using testutil::RunResult;
using testutil::TempDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

RunResult RunIn(const TempDir& dir, int threads = 2) {
  return testutil::RunTidewell(
      {"run.par"}, dir.path,
      {"OMP_NUM_THREADS=" + std::to_string(threads), "OMP_WAIT_POLICY=passive"});
}

// A valley of 10 m cells, 8 columns by 3 rows, closed by a dam.  Columns 0-3
// slope down to the dam cells of column 4 (terrain 11 m), which feed the
// reservoir through the wall of column 5 beside them; a 3 m channel, 1 m
// deep, runs along row 1 from column 0 into the dam cell (4, 1).  The
// reservoir (bottom 8 m, crest 12 m, 4000 m3 at the crest) releases into
// cell (6, 1) of the lower valley, which drains over a free east edge.
// 2 m3/s enter the channel at cell (0, 1).
struct Valley {
  static constexpr int kCols = 8, kRows = 3;
  static constexpr double kDx = 10.0, kInflow = 2.0;
  TempDir dir;
  Dam dam;

  static double Dem(int i, int) {
    const double z[kCols] = {11.6, 11.4, 11.2, 11.1, 11.0, 20.0, 9.0, 8.9};
    return z[i];
  }

  explicit Valley(const std::string& extra_par = "", const std::string& bci = "") {
    dam.Vol = 4000.0;
    dam.Area = 1000.0;
    dam.Dam_H = 4.0;
    dam.Spill_Height = 12.0;
    dam.Initial_H = 8.0;
    dam.Spill_Width = 2.0;
    dam.Spill_Cd = 1.7;
    dam.Output_X = dame2e::CellX(6, kDx);
    dam.Output_Y = dame2e::CellY(1, kRows, kDx);
    WriteGrid(dir.File("dem.asc"), MakeGrid(kCols, kRows, kDx, Dem));
    WriteGrid(dir.File("bank.asc"), MakeGrid(kCols, kRows, kDx, Dem));
    WriteGrid(dir.File("width.asc"), MakeGrid(kCols, kRows, kDx, [](int i, int j) {
                return j == 1 && i <= 4 ? 3.0 : 0.0;
              }));
    WriteGrid(dir.File("mask.asc"), MakeGrid(kCols, kRows, kDx, [](int i, int) {
                return i == 4 ? 1.0 : i == 5 ? -1.0 : 0.0;
              }));
    testutil::WriteFile(dir.File("run.bci"),
                        bci.empty() ? "P 5 15 QFIX 0.2\nE 0 30 FREE 0.01\n" : bci);
    testutil::WriteFile(
        dir.File("run.par"),
        "DEMfile dem.asc\nSGCwidth width.asc\nSGCbank bank.asc\nSGCbfh_mode\nSGCp 1.0\n"
        "bcifile run.bci\ndamfile run.dam\ndammask mask.asc\nsaveint 100000\n"
        "resroot res\ndirroot out\n" +
            extra_par);
  }
  void WriteDam() const { testutil::WriteFile(dir.File("run.dam"), dame2e::DamFile({dam})); }
  std::string Out(const std::string& name) const { return dir.File("out/" + name); }
};

// Steps of 0.5 s (below the CFL step of every depth the run reaches), one
// .mass and one .dam line per step.
constexpr const char* kEveryStep = "sim_time 6000\ninitial_tstep 0.5\nmassint 0.5\n";

TEST(SubGridDams, ReservoirFilledUntilItSpillsFollowsItsLevelAndSpillwayAndReachesSteadyState) {
  Valley v(kEveryStep);
  v.WriteDam();
  const RunResult r = RunIn(v.dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<DamTime> lines = dame2e::ReadDam(v.Out("res.dam"), 1);
  ASSERT_EQ(lines.size(), 12000u);
  const Dam& d = v.dam;
  // Printed to 0.001 (volumes, levels) and 0.0001 (discharges).
  const double print = 0.0005;
  double previous = d.VolumeAt(d.Initial_H);
  double highest = d.Initial_H;
  bool spilled = false;
  for (const DamTime& line : lines) {
    const dame2e::DamValues& x = line.dams[0];
    ASSERT_DOUBLE_EQ(line.step, 0.5) << line.t;
    EXPECT_EQ(x.area, d.Area);
    EXPECT_GE(x.volume, 0.0) << line.t;
    // The level is that of the prism holding the stored volume.
    EXPECT_NEAR(x.level, d.LevelOf(x.volume), 2 * print) << line.t;
    // Stored volume changes by what flowed in minus what was released.
    EXPECT_NEAR(x.volume - previous, x.vin - x.vout, 4 * print) << line.t;
    // The spill of the step follows the spillway formula at the level the
    // step started from (that of the previous line's volume).
    const double level = d.LevelOf(previous);
    const double expected = d.Spill(level);
    if (level - d.Spill_Height > 0.02) {
      EXPECT_NEAR(x.qspill, expected, 0.01 * expected) << line.t;
      spilled = true;
    } else if (level <= d.Spill_Height) {
      EXPECT_EQ(x.qspill, 0.0) << line.t;
    }
    EXPECT_EQ(x.qoperation, 0.0) << line.t;
    EXPECT_NEAR(x.vout, line.step * x.qspill, print + 0.5 * print * line.step) << line.t;
    highest = std::max(highest, x.level);
    previous = x.volume;
  }
  EXPECT_TRUE(spilled);
  // The balance, with the reservoir's storage, closes at every line.
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(v.Out("res.mass"));
  ASSERT_EQ(mass.size(), lines.size());
  for (const testutil::MassLine& m : mass)
    EXPECT_LE(std::fabs(m.verror), 1e-4 * Valley::kInflow * m.t) << m.t;
  // Steady state: the spill carries the inflow away, over a head of
  // (Q / (Cd W sqrt(g)))^(2/3).
  const double head = std::pow(
      Valley::kInflow / (d.Spill_Cd * d.Spill_Width * std::sqrt(dame2e::kGravity)), 2.0 / 3.0);
  for (size_t k = lines.size() - 200; k < lines.size(); k++) {
    const dame2e::DamValues& x = lines[k].dams[0];
    EXPECT_NEAR(x.qspill, Valley::kInflow, 0.01 * Valley::kInflow) << lines[k].t;
    EXPECT_NEAR(x.vin / lines[k].step, Valley::kInflow, 0.01 * Valley::kInflow) << lines[k].t;
    EXPECT_NEAR(x.level, d.Spill_Height + head, 0.01 * head) << lines[k].t;
  }
  EXPECT_LE(highest, d.Spill_Height + 1.1 * head);
}

// One dam per column of a flat strip at 10 m: its mask cell in row 0
// (no channel, no wall beside it: it exchanges nothing) and its output cell
// in row 2.  One step of 1 s, so the inflow I of every rule is 0.  Every
// reservoir holds 1000 m3 at its crest of 100 m, 10 m above its bottom.
struct RuleCase {
  const char* what;
  int rule;
  double Initial_H, Dam_Op_Q, Spill_Width, output_depth;
  double qoperation, qspill;  // hand-worked releases (m3/s)
};

TEST(SubGridDams, OperationRulesAndTheSpillwayReleaseTheirHandWorkedDischarges) {
  const double dt = 1.0, Vmax = 1000.0, g = dame2e::kGravity;
  const RuleCase cases[] = {
      // Q = Qd, no more than V / dt.
      {"rule 1", 1, 95.0, 5.0, 0.0, 0.0, 5.0, 0.0},
      {"rule 1 limited to the store", 1, 95.0, 800.0, 0.0, 0.0, 500.0, 0.0},
      // max(max(V - Vmax, 0) / dt, min(Vmax / dt, Qd)).
      {"rule 2", 2, 95.0, 5.0, 0.0, 0.0, 5.0, 0.0},
      {"rule 2 above the crest", 2, 100.5, 2.0, 0.0, 0.0, 50.0, 0.0},
      // max(max(V - Vmax, 0) / dt, min(Vmax / dt, (V / Vmax + 0.5) Qd)).
      {"rule 3 half full", 3, 95.0, 4.0, 0.0, 0.0, 4.0, 0.0},
      {"rule 3 a fifth full", 3, 92.0, 4.0, 0.0, 0.0, 0.7 * 4.0, 0.0},
      // 0.01 V (V / Vmax)^1.5 / dt.
      {"rule 4", 4, 95.0, 0.0, 0.0, 0.0, 0.01 * 500.0 * std::pow(0.5, 1.5), 0.0},
      // (V - 0.2 Vmax) / (0.7 Vmax) Qd, negative below a fifth: taken from the
      // output cell, no more than it holds (0.5 m over 100 m2, then 0.05 m).
      {"rule 5", 5, 99.0, 7.0, 0.0, 0.0, 7.0, 0.0},
      {"rule 5 below a fifth", 5, 91.0, 70.0, 0.0, 0.5, -10.0, 0.0},
      {"rule 5 below a fifth, little water", 5, 91.0, 70.0, 0.0, 0.05, -5.0, 0.0},
      {"rule 5 below a fifth, dry output cell", 5, 91.0, 70.0, 0.0, 0.0, 0.0, 0.0},
      // I = 0 < Qd: 0.6 I + Qd - I.
      {"rule 6", 6, 95.0, 3.0, 0.0, 0.0, 3.0, 0.0},
      // First step: coefficient V / (0.85 Vmax) = 1; Q = coefficient Qd.
      {"rule 7", 7, 98.5, 2.0, 0.0, 0.0, 2.0, 0.0},
      // c = Vmax / Qd = 0.25: (2c)^2 coefficient Qd + (1 - (2c)^2) I = 1000,
      // no more than the 850 m3 stored.
      {"rule 7 small c, limited to the store", 7, 98.5, 4000.0, 0.0, 0.0, 850.0, 0.0},
      {"no rule", 0, 95.0, 5.0, 0.0, 0.0, 0.0, 0.0},
      {"unknown rule", 8, 95.0, 5.0, 0.0, 0.0, 0.0, 0.0},
      // Cd W sqrt(g) (L - crest)^1.5: 1 m above a crest 10 m wide.
      {"spill 1 m above the crest", 0, 101.0, 0.0, 10.0, 0.0, 0.0, 1.7 * 10.0 * std::sqrt(g)},
      {"level at the crest", 0, 100.0, 0.0, 10.0, 0.0, 0.0, 0.0},
  };
  const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
  const double dx = 10.0;
  TempDir dir;
  std::vector<Dam> dams;
  for (int k = 0; k < n; k++) {
    Dam d;
    d.Vol = Vmax;
    d.Dam_H = 10.0;
    d.Spill_Height = 100.0;
    d.Initial_H = cases[k].Initial_H;
    d.rule = cases[k].rule;
    d.Dam_Op_Q = cases[k].Dam_Op_Q;
    d.Spill_Width = cases[k].Spill_Width;
    d.Output_X = dame2e::CellX(k, dx);
    d.Output_Y = dame2e::CellY(2, 3, dx);
    dams.push_back(d);
  }
  testutil::WriteFile(dir.File("run.dam"), dame2e::DamFile(dams));
  WriteGrid(dir.File("dem.asc"), MakeGrid(n, 3, dx, [](int, int) { return 10.0; }));
  WriteGrid(dir.File("mask.asc"),
            MakeGrid(n, 3, dx, [](int i, int j) { return j == 0 ? i + 1.0 : 0.0; }));
  WriteGrid(dir.File("start.asc"),
            MakeGrid(n, 3, dx, [&](int i, int j) { return j == 2 ? cases[i].output_depth : 0.0; }));
  testutil::WriteFile(
      dir.File("run.par"),
      "DEMfile dem.asc\nSGC_enable\ndamfile run.dam\ndammask mask.asc\nstartfile start.asc\n"
      "sim_time 1\ninitial_tstep 1\nmassint 1\nsaveint 10\nresroot res\ndirroot out\n");
  const RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<DamTime> lines = dame2e::ReadDam(dir.File("out/res.dam"), n);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].step, dt);
  for (int k = 0; k < n; k++) {
    const RuleCase& c = cases[k];
    const dame2e::DamValues& x = lines[0].dams[static_cast<size_t>(k)];
    const Dam& d = dams[static_cast<size_t>(k)];
    const double released = dt * (c.qoperation + c.qspill);
    const double volume = d.VolumeAt(c.Initial_H) - released;
    EXPECT_EQ(x.vin, 0.0) << c.what;
    EXPECT_NEAR(x.qoperation, c.qoperation, 5e-5) << c.what;
    EXPECT_NEAR(x.qspill, c.qspill, 5e-5) << c.what;
    EXPECT_NEAR(x.vout, released, 5e-4) << c.what;
    EXPECT_NEAR(x.volume, volume, 5e-4) << c.what;
    EXPECT_NEAR(x.level, d.LevelOf(volume), 5e-4) << c.what;
  }
}

// The valley closed on every side, with rain, a reservoir that starts half
// a metre above the dry dam cells (so it first flows back into them) and
// releases 1 m3/s by rule 1: all the water stays in the valley or the
// reservoir.
TEST(SubGridDams, MassBalanceWithTheReservoirStorageClosesAndNoWaterIsLost) {
  Valley v("sim_time 1800\ninitial_tstep 2\nmassint 60\nrainfall run.rain\n", "P 5 15 QFIX 0.2\n");
  v.dam.Initial_H = 11.5;
  v.dam.rule = 1;
  v.dam.Dam_Op_Q = 1.0;
  v.WriteDam();
  testutil::WriteFile(v.dir.File("run.rain"),
                      "rain\n" + subgride2e::SeriesBlock({{30.0, 0.0}, {30.0, 1.0}}, "hours"));
  const RunResult r = RunIn(v.dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(v.Out("res.mass"));
  const std::vector<DamTime> lines = dame2e::ReadDam(v.Out("res.dam"), 1);
  ASSERT_GE(mass.size(), 30u);
  ASSERT_EQ(lines.size(), mass.size());
  // The first step runs from the reservoir into the dry dam cells.
  EXPECT_LT(lines[0].dams[0].vin, 0.0);
  double errors = 0.0;
  for (const testutil::MassLine& m : mass) {
    const double inflow = Valley::kInflow * m.t + m.net_rain;
    EXPECT_LE(std::fabs(m.verror), 1e-4 * inflow) << m.t;
    errors += m.verror;
  }
  const double V0 = v.dam.VolumeAt(v.dam.Initial_H);
  const double end = mass.back().t;
  const double inflow = Valley::kInflow * end + mass.back().net_rain;
  // Rain fell on the 21 cells that are not walls.
  EXPECT_NEAR(mass.back().net_rain, 0.03 / 3600.0 * end * 21 * 100.0, 1e-6 * inflow);
  EXPECT_LE(std::fabs(errors), 1e-4 * inflow);
  // Printed to five figures (domain) and to 0.001 m3 (reservoir).
  EXPECT_NEAR(mass.back().volume + lines.back().dams[0].volume, V0 + inflow, 1e-4 * inflow);
  EXPECT_EQ(mass.back().qout, 0.0);
}

// Eight empty reservoirs (level at the bottom), each with a dry mask cell
// beside a wall and a dry output cell, no inflow: rules 1 to 7 release
// nothing, and the last one, whose bottom lies 80 m above the ground, sends
// nothing back into its cell.
TEST(SubGridDams, EmptyReservoirsReleaseNothingAndStayEmpty) {
  const int n = 8;
  const double dx = 10.0;
  TempDir dir;
  std::vector<Dam> dams;
  for (int k = 0; k < n; k++) {
    Dam d;
    d.Vol = 1000.0;
    d.Dam_H = 4.0;
    d.Spill_Height = k < 7 ? 12.0 : 94.0;
    d.Initial_H = d.Bottom();
    d.rule = k < 7 ? k + 1 : 1;
    d.Dam_Op_Q = k == 6 ? 4000.0 : 5.0;  // rule 7 with c = 0.25
    d.Spill_Width = 2.0;
    d.Output_X = dame2e::CellX(k, dx);
    d.Output_Y = dame2e::CellY(2, 3, dx);
    dams.push_back(d);
  }
  testutil::WriteFile(dir.File("run.dam"), dame2e::DamFile(dams));
  WriteGrid(dir.File("dem.asc"), MakeGrid(n, 3, dx, [](int, int) { return 10.0; }));
  WriteGrid(dir.File("mask.asc"), MakeGrid(n, 3, dx, [](int i, int j) {
              return j == 0 ? i + 1.0 : j == 1 ? -9999.0 : 0.0;
            }));
  testutil::WriteFile(
      dir.File("run.par"),
      "DEMfile dem.asc\nSGC_enable\ndamfile run.dam\ndammask mask.asc\n"
      "sim_time 50\ninitial_tstep 10\nmassint 10\nsaveint 50\nresroot res\ndirroot out\n");
  const RunResult r = RunIn(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = testutil::ReadFile(dir.File("out/res.dam"));
  EXPECT_FALSE(Contains(text, "-0.0")) << text;
  const std::vector<DamTime> lines = dame2e::ReadDam(dir.File("out/res.dam"), n);
  // The reservoir 80 m above the ground shortens the step.
  ASSERT_GE(lines.size(), 5u);
  for (const DamTime& line : lines)
    for (int k = 0; k < n; k++) {
      const dame2e::DamValues& x = line.dams[static_cast<size_t>(k)];
      EXPECT_EQ(x.volume, 0.0) << "dam " << k + 1 << " at " << line.t;
      EXPECT_EQ(x.vin, 0.0) << "dam " << k + 1 << " at " << line.t;
      EXPECT_EQ(x.vout, 0.0) << "dam " << k + 1 << " at " << line.t;
      EXPECT_EQ(x.qoperation, 0.0) << "dam " << k + 1 << " at " << line.t;
      EXPECT_EQ(x.qspill, 0.0) << "dam " << k + 1 << " at " << line.t;
      EXPECT_NEAR(x.level, dams[static_cast<size_t>(k)].Bottom(), 5e-4) << "dam " << k + 1;
    }
  for (const testutil::MassLine& m : testutil::ReadMass(dir.File("out/res.mass"))) {
    EXPECT_EQ(m.volume, 0.0) << m.t;
    EXPECT_EQ(m.verror, 0.0) << m.t;
  }
}

// The files a run writes, name by name.
std::vector<std::pair<std::string, std::string>> Outputs(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name :
       {"res.mass", "res.dam", "res-0001.wd", "res-0001.Qx", "res.max", "res.maxtm"})
    files.emplace_back(name, testutil::ReadFile(dir.File(std::string("out/") + name)));
  return files;
}

TEST(SubGridDams, SameBytesOnOneAndMoreThreads) {
  Valley v("sim_time 1800\ninitial_tstep 1\nmassint 30\nsaveint 900\nqoutput\n");
  v.dam.Initial_H = 11.5;
  v.dam.rule = 3;
  v.dam.Dam_Op_Q = 0.5;
  v.WriteDam();
  ASSERT_EQ(testutil::RunDriverOnFullTeams({"run.par"}, v.dir.path, 1).status, 0);
  const auto one = Outputs(v.dir);
  for (const auto& f : one) EXPECT_FALSE(f.second.empty()) << f.first;
  for (int threads : {2, 5}) {
    ASSERT_EQ(testutil::RunDriverOnFullTeams({"run.par"}, v.dir.path, threads).status, 0);
    const auto more = Outputs(v.dir);
    for (size_t k = 0; k < one.size(); k++)
      EXPECT_TRUE(one[k].second == more[k].second)
          << one[k].first << " with " << threads << " threads";
  }
}

// A bad dam input ends the run with its message and status, before any
// output is written.  The good inputs: two dams on a 4 x 3 grid of 10 m
// cells whose column 3 is a wall; dam 1 owns cell (0, 0), dam 2 cell (1, 0).
struct BadInput {
  const char* what;
  std::string dam_file;  // "" keeps the good file
  std::string mask;      // "" keeps the good mask
  bool subgrid;          // the run has sub-grid channels
  int status;
  const char* message;
};

TEST(SubGridDams, BadDamInputsEndTheRunWithTheirMessage) {
  const std::string good_line = " 1000 100 95 10 2 1.7 100 1 5 ";
  const std::string good = "2\n1" + good_line + "25 5\n2" + good_line + "5 25\n";
  auto mask = [](const std::vector<double>& cells, int ncols = 4) {
    return testutil::AsciiRaster(ncols, 3, 0, 0, 10, cells);
  };
  const std::string good_mask = mask({1, 2, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1});
  const std::string long_line = "1" + good_line + "25 5" + std::string(800, ' ') + "\n";
  const BadInput cases[] = {
      {"no dam file", "-", "", true, 255, "ERROR: Loading Dam parameter information. Aborting."},
      {"no dam mask", "", "-", true, 255, "ERROR: "},
      {"count unreadable", "two\n", "", true, 255, "dam count of the dam file is unreadable"},
      {"empty file", "\n", "", true, 255, "dam count of the dam file is unreadable"},
      {"no dams", "0\n", "", true, 255, "the dam file gives 0 dams"},
      {"more dams than cells", "13\n", "", true, 255, "the dam file gives 13 dams"},
      {"a dam line missing", "2\n1" + good_line + "25 5\n", "", true, 255,
       "the dam file ends before the line of dam 2 of 2"},
      {"a line too long", "2\n" + long_line + "2" + good_line + "5 25\n", "", true, 255,
       "the line of dam 1 of the dam file is longer than 799 characters"},
      {"a short line", "2\n1" + good_line + "25 5\n2 1000 100 95 10 2 1.7 100 1 5 5\n", "", true,
       255, "the line of dam 2 of the dam file holds 11 of its 12 values"},
      {"not a number", "2\n1 nan 100 95 10 2 1.7 100 1 5 25 5\n2" + good_line + "5 25\n", "", true,
       255, "dam 1 of the dam file holds a value that is not a finite number"},
      {"no volume", "2\n1 0 100 95 10 2 1.7 100 1 5 25 5\n2" + good_line + "5 25\n", "", true, 255,
       "dam 1 of the dam file: its volume at the spillway crest (Vol 0) must be above 0"},
      {"no height", "2\n1 1000 100 95 0 2 1.7 100 1 5 25 5\n2" + good_line + "5 25\n", "", true,
       255,
       "dam 1 of the dam file: its crest height above the reservoir bottom (Dam_H 0) must be above "
       "0"},
      {"negative spillway width",
       "2\n1" + good_line + "25 5\n2 1000 100 95 10 -2 1.7 100 1 5 5 25\n", "", true, 255,
       "dam 2 of the dam file: Spill_Width, Spill_Cd and Dam_Op_Q must not be negative"},
      {"negative operation discharge",
       "2\n1" + good_line + "25 5\n2 1000 100 95 10 2 1.7 100 1 -5 5 25\n", "", true, 255,
       "dam 2 of the dam file: Spill_Width, Spill_Cd and Dam_Op_Q must not be negative"},
      {"level below the bottom", "2\n1 1000 100 89 10 2 1.7 100 1 5 25 5\n2" + good_line + "5 25\n",
       "", true, 255,
       "dam 1 of the dam file: its initial level 89 lies below the reservoir bottom 90"},
      {"output point off the grid", "2\n1" + good_line + "45 5\n2" + good_line + "5 25\n", "", true,
       255, "the output point (45, 5) of dam 1 lies off the grid"},
      {"output point below the grid", "2\n1" + good_line + "25 -5\n2" + good_line + "5 25\n", "",
       true, 255, "the output point (25, -5) of dam 1 lies off the grid"},
      {"output cell in a wall", "2\n1" + good_line + "25 5\n2" + good_line + "35 25\n", "", true,
       255, "the output cell (3, 0) of dam 2 lies in a wall"},
      {"mask names a dam the file lacks", "", mask({1, 2, 3, -1, 0, 0, 0, -1, 0, 0, 0, -1}), true,
       255, "cell (2, 0) of the dam mask names dam 3, but the dam file has 2 dams"},
      {"a dam without mask cells", "", mask({1, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1}), true, 255,
       "dam 2 owns no cell of the dam mask"},
      {"mask of another size", "", mask({1, 2, 0, 0, 0, 0, 0, 0, 0}, 3), true, 255,
       "raster is 3x3 but the terrain is 4x3"},
      {"dams without sub-grid channels", "", "", false, 1,
       "Dam Mode Must be used with subgrid model"},
  };
  for (const BadInput& c : cases) {
    TempDir dir;
    WriteGrid(dir.File("dem.asc"), MakeGrid(4, 3, 10.0, [](int, int) { return 10.0; }));
    if (c.dam_file != "-")
      testutil::WriteFile(dir.File("run.dam"), c.dam_file.empty() ? good : c.dam_file);
    if (c.mask != "-")
      testutil::WriteFile(dir.File("mask.asc"), c.mask.empty() ? good_mask : c.mask);
    testutil::WriteFile(dir.File("run.par"), std::string("DEMfile dem.asc\n") +
                                                 (c.subgrid ? "SGC_enable\n" : "") +
                                                 "damfile run.dam\ndammask mask.asc\nsim_time 10\n"
                                                 "resroot res\ndirroot out\n");
    const RunResult r = RunIn(dir);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, c.message)) << c.what << "\n" << r.out;
    if (c.status == 255) {
      EXPECT_TRUE(Contains(r.err, "ERROR: ")) << c.what << "\n" << r.err;
    }
    EXPECT_FALSE(testutil::FileExists(dir.File("out/res.mass"))) << c.what;
  }
}

// The bundled reservoir example: the dam holds back the flood wave, so its
// release peaks lower and later than the river flowing in, and the water
// balance closes with the reservoir's storage.
TEST(SubGridDams, BundledReservoirExampleHoldsBackTheFloodAndKeepsItsWater) {
  TempDir dir;
  const std::string from = std::string(TIDEWELL_TESTS_DIR) + "/../examples/reservoir/";
  for (const char* name : {"valley.par", "valley.asc", "valley.bank", "valley.width", "valley.bci",
                           "valley.bdy", "valley.stage", "valley.dam", "valley.dammask"})
    testutil::WriteFile(dir.File(name), testutil::ReadFile(from + name));
  const RunResult r = testutil::RunTidewell({"valley.par"}, dir.path,
                                            {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("results/valley.mass"));
  const std::vector<DamTime> lines = dame2e::ReadDam(dir.File("results/valley.dam"), 1);
  ASSERT_EQ(mass.size(), lines.size());
  ASSERT_GT(mass.size(), 100u);
  double peak_in = 0.0, peak_in_t = 0.0, peak_out = 0.0, peak_out_t = 0.0, inflow = 0.0,
         last_t = 0.0;
  for (size_t k = 0; k < mass.size(); k++) {
    const testutil::MassLine& m = mass[k];
    inflow += m.qin * (m.t - last_t);
    last_t = m.t;
    EXPECT_LE(std::fabs(m.verror), 1e-4 * inflow) << m.t;
    if (m.qin > peak_in) {
      peak_in = m.qin;
      peak_in_t = m.t;
    }
    const dame2e::DamValues& x = lines[k].dams[0];
    EXPECT_GE(x.volume, 0.0) << m.t;
    const double out = x.vout / lines[k].step;
    if (out > peak_out) {
      peak_out = out;
      peak_out_t = m.t;
    }
  }
  EXPECT_NEAR(peak_in, 60.0, 0.5);  // the hydrograph's peak, 2.4 m2/s over the 25 m edge cell
  EXPECT_GT(peak_out, 0.0);
  EXPECT_LT(peak_out, 0.9 * peak_in);
  EXPECT_GT(peak_out_t, peak_in_t);
}

}  // namespace
