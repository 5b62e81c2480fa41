// River channel solvers through the binary on the beds and settings that
// break a solver: pool-and-riffle and stepped beds, a flat reach held at its
// foot, dry starts, foot levels below the bed, a withdrawal larger than the
// channel can give, surveys denser than the grid, and the bundled river
// example with narrow channels, dense surveys and foot levels.  Every case
// keeps its water: the .mass books close and nothing is stored that did not
// come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/river_scenario.h"

using rivere2e::ProfileBlock;
using rivere2e::ReadProfile;
using rivere2e::RunIn;
using testutil::MassLine;
using testutil::ReadMass;
using testutil::TempDir;

namespace {

// Water that entered by the boundaries up to each line, from the Qin rates
// (constant over each interval in these cases).
double InflowUpTo(const std::vector<MassLine>& mass, size_t k) {
  double v = 0.0, t = 0.0;
  for (size_t i = 0; i <= k; i++) {
    v += mass[i].qin * (mass[i].t - t);
    t = mass[i].t;
  }
  return v;
}

// Every line's Verror within tol of the water in so far (at least 1 m3 of
// rounding on tiny totals).
void ExpectBooksClose(const std::vector<MassLine>& mass, double tol) {
  for (size_t k = 0; k < mass.size(); k++) {
    SCOPED_TRACE(mass[k].t);
    const double in = std::fabs(InflowUpTo(mass, k)) + mass[k].net_rain;
    EXPECT_LE(std::fabs(mass[k].verror), std::max(tol * in, 1e-6));
  }
}

// A valley of 20 x 9 cells of 50 m falling 0.002 east with sides rising
// 0.05 m per cell from its middle row; a 20-point river (10 m wide, n
// 0.035) along that row with its bed 2 m below the valley floor, bed(i)
// adding to that; 5 m3/s at its head, FREE at its foot; 30 mm/h of rain for
// the run, acceleration floodplain, diffusive channels.
void WriteValleyRiver(const TempDir& dir, double (*bed)(int), const std::string& keywords) {
  auto floor = [](int i) { return 40.0 - 0.1 * i; };
  std::ostringstream dem, river;
  dem << "ncols 20\nnrows 9\nxllcorner 0\nyllcorner 0\ncellsize 50\nNODATA_value -9999\n";
  for (int j = 0; j < 9; j++) {
    for (int i = 0; i < 20; i++) dem << (i ? " " : "") << floor(i) + 0.05 * std::abs(j - 4);
    dem << "\n";
  }
  river << "20\n";
  for (int i = 0; i < 20; i++) {
    river << 25 + 50 * i << " 225 10 0.035 " << floor(i) - 2.0 + bed(i);
    river << (i == 0 ? " QFIX 5" : i == 19 ? " FREE -1" : "") << "\n";
  }
  testutil::WriteFile(dir.File("valley.asc"), dem.str());
  testutil::WriteFile(dir.File("valley.river"), river.str());
  testutil::WriteFile(dir.File("storm.rain"), "rain in mm/h\n2 seconds\n30 0\n30 100000\n");
  testutil::WriteFile(dir.File("run.par"), "DEMfile valley.asc\nresroot res\nsim_time 1800\ninitial_tstep 10\n"
                                           "massint 60\nsaveint 1800\nfpfric 0.05\nrainfall storm.rain\n"
                                           "acceleration\nriverfile valley.river\ndiffusive\n" +
                                               keywords);
}

double PoolsAndRiffles(int i) { return i % 2 == 1 ? 1.5 : 0.0; }
double StepDown(int i) { return i >= 10 ? -20.0 : 0.0; }

// Pool-and-riffle and stepped beds, from a dry channel and from the default
// 2 m: the stored water never exceeds what was there plus what came in, the
// FREE foot never lets water in, and the books close to 0.1 % of the water in.
TEST(RiverSolver, BumpyAndSteppedBedsKeepTheirWater) {
  const struct {
    const char* what;
    double (*bed)(int);
  } beds[] = {{"pools and riffles", PoolsAndRiffles}, {"a 20 m step", StepDown}};
  for (const auto& b : beds) {
    for (const char* start : {"ch_start_h 0\n", ""}) {
      SCOPED_TRACE(std::string(b.what) + (start[0] ? ", dry start" : ", 2 m start"));
      TempDir dir;
      WriteValleyRiver(dir, b.bed, start);
      const testutil::RunResult r = RunIn(dir, {});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.find("Max iterations"), std::string::npos) << r.out;
      const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
      ASSERT_GE(mass.size(), 30u);
      double error = 0.0;
      for (size_t k = 0; k < mass.size(); k++) {
        const MassLine& m = mass[k];
        SCOPED_TRACE(m.t);
        EXPECT_NEAR(m.qin, 5.0, 1e-12);
        EXPECT_GE(m.qout, 0.0);
        // What the first line holds, plus the inflow and rain since.
        const double bound = mass[0].volume + 5.0 * (m.t - mass[0].t) + m.net_rain - mass[0].net_rain;
        EXPECT_LE(m.volume, bound * (1.0 + 1e-9));
        if (start[0]) {
          EXPECT_LE(m.volume, 5.0 * m.t + m.net_rain + 1e-6);
        }
        error += m.verror;
      }
      EXPECT_LE(std::fabs(error), 1e-3 * (5.0 * mass.back().t + mass.back().net_rain));
    }
  }
}

// A 1.5 km channel (20 m wide, n 0.035) falling from 10.0 to 9.5 m over its
// first 500 m and flat at 9.5 m below, 40 m3/s at its head, its foot held
// at 12.5 m: the steady surface never rises downstream, and over the flat
// reach it falls only by Manning's friction, n^2 Q^2 / (w^2 h^(10/3)) per
// metre, which for depths between the foot's 3 m and the head's lies
// between the loss at the head's depth and that at the foot's.  Held below
// its bed, the flat foot lets the water fall freely.
TEST(RiverSolver, FlatReachLevelFallsOnlyByFriction) {
  TempDir dir;
  std::ostringstream dem;
  dem << "ncols 60\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 25\nNODATA_value -9999\n";
  for (int j = 0; j < 3; j++) {
    for (int i = 0; i < 60; i++) dem << (i ? " " : "") << 16.0;
    dem << "\n";
  }
  testutil::WriteFile(dir.File("dem.asc"), dem.str());
  testutil::WriteFile(dir.File("flat.river"),
                      "3\n12.5 37.5 20 0.035 10.0 QFIX 40\n512.5 37.5 20 0.035 9.5\n1487.5 37.5 20 0.035 9.5 HFIX 12.5\n");
  testutil::WriteFile(dir.File("run.par"), "DEMfile dem.asc\nriverfile flat.river\nresroot res\nsim_time 14400\n"
                                           "initial_tstep 20\nmassint 3600\nsaveint 14400\ndiffusive\nprofiles\n"
                                           "startq\n");
  const testutil::RunResult r = RunIn(dir, {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
  ASSERT_EQ(p.size(), 1u);
  const std::vector<rivere2e::ProfileCell>& cells = p[0].cells;
  ASSERT_EQ(cells.size(), 60u);
  EXPECT_NEAR(cells.back().elevation, 12.5, 1e-9);
  // Levels are written to the millimetre.
  for (size_t k = 1; k < cells.size(); k++) EXPECT_LE(cells[k].elevation, cells[k - 1].elevation + 1e-3) << k;
  auto friction = [](double h) { return 0.035 * 0.035 * 40.0 * 40.0 / (20.0 * 20.0 * std::pow(h, 10.0 / 3.0)); };
  const rivere2e::ProfileCell& head = cells[20];  // chainage 500 m, the head of the flat reach
  ASSERT_NEAR(head.chainage, 500.0, 1e-6);
  EXPECT_EQ(head.slope, 0.0);
  const double length = cells.back().chainage - head.chainage;
  EXPECT_GE(head.elevation, 12.5 + friction(head.depth) * length - 2e-3);
  EXPECT_LE(head.elevation, 12.5 + friction(3.0) * length + 2e-3);
  ExpectBooksClose(ReadMass(dir.File("res.mass")), 1e-4);

  // The flat foot held below its bed: the water falls freely over it.
  testutil::WriteFile(dir.File("flat.river"),
                      "3\n12.5 37.5 20 0.035 10.0 QFIX 40\n512.5 37.5 20 0.035 9.5\n1487.5 37.5 20 0.035 9.5 HFIX 9\n");
  const testutil::RunResult below = RunIn(dir, {});
  ASSERT_EQ(below.status, 0) << below.out << below.err;
  const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
  ExpectBooksClose(mass, 1e-4);
  for (const MassLine& m : mass) EXPECT_GE(m.qout, 0.0) << m.t;
  EXPECT_NEAR(mass.back().qout, 40.0, 0.4);
  // The outfall of the flat foot takes the segment's smallest slope, 0.001:
  // Manning's depth (Q n / (w sqrt S))^0.6 there, from the start on.
  const double outfall = std::pow(40.0 * 0.035 / (20.0 * std::sqrt(0.001)), 0.6);
  for (const char* name : {"res-river0-0000.profile", "res-river0-0001.profile"}) {
    const std::vector<ProfileBlock> q = ReadProfile(dir.File(name));
    ASSERT_EQ(q.size(), 1u) << name;
    EXPECT_NEAR(q[0].cells.back().depth, outfall, 0.01 * outfall) << name;
  }
}

// A dry straight reach (ch_start_h 0) with the diffusive solver: without
// inflow it stays empty; with 10 m3/s at its head and a FREE or an HFIX
// foot it fills without iterating to the limit, and the books close.
TEST(RiverSolver, DryStartCreatesNoWater) {
  const struct {
    const char* what;
    const char* river;
  } cases[] = {
      {"no inflow", "2\n10 50 10 0.03 10.0\n1190 50 10 0.03 8.82 FREE -1\n"},
      {"inflow, FREE foot", "2\n10 50 10 0.03 10.0 QFIX 10\n1190 50 10 0.03 8.82 FREE -1\n"},
      {"inflow, HFIX foot", "2\n10 50 10 0.03 10.0 QFIX 10\n1190 50 10 0.03 8.82 HFIX 10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "", "sim_time 1200\nsaveint 1200\nmassint 10\ndiffusive\nch_start_h 0\n");
    testutil::WriteFile(dir.File("reach.river"), c.river);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 120u);
    if (std::string(c.what) == "no inflow") {
      for (const MassLine& m : mass) {
        EXPECT_EQ(m.volume, 0.0) << m.t;
        EXPECT_EQ(m.qout, 0.0) << m.t;
      }
      continue;
    }
    ExpectBooksClose(mass, 1e-4);
    EXPECT_GT(mass.back().volume, 0.0);
  }
}

// The diffusive solver with the foot of the straight reach (bed 8.82 m)
// held 2 m below its bed, at it, and 2 m above it: a level at or below the
// bed holds no water there and sends none up the channel, so the foot only
// lets water out; in every case the books close at every step.
TEST(RiverSolver, FootLevelBelowAtAndAboveTheBed) {
  for (const double level : {6.82, 8.82, 10.82}) {
    SCOPED_TRACE(level);
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "HFIX " + std::to_string(level),
                                 "sim_time 1800\nsaveint 1800\nmassint 10\ndiffusive\n");
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Max iterations"), std::string::npos) << r.out;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ExpectBooksClose(mass, 1e-4);
    for (const MassLine& m : mass) {
      if (level <= 8.82) {
        EXPECT_GE(m.qout, 0.0) << m.t;
      }
      EXPECT_LE(m.volume, mass[0].volume + 10.0 * m.t + 1e-6) << m.t;
    }
  }
}

// A withdrawal of 50 m3/s at the foot of the straight reach, which only 10
// m3/s reach: the foot takes at most the water there, the .mass Qin says
// what it took (the 10 m3/s of the head less the withdrawal), the channel
// never holds less than nothing, and the books close, with either solver
// (the kinematic one takes all that arrives in a step, the diffusive one
// what the cell holds, its FREE end passing on the rest).
TEST(RiverSolver, WithdrawalTakesOnlyTheWaterThere) {
  for (const char* solver : {"", "diffusive\n"}) {
    SCOPED_TRACE(solver[0] ? "diffusive" : "kinematic");
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "QFIX -50", std::string("sim_time 3600\nsaveint 3600\nmassint 60\n") + solver);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ExpectBooksClose(mass, 1e-4);
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      EXPECT_GE(m.volume, 0.0);
      // Taken: between nothing and the 50 m3/s asked for.
      EXPECT_LE(m.qin, 10.0 + 1e-9);
      EXPECT_GE(m.qin, -40.0 - 1e-9);
    }
    // Once the start water is gone the foot takes a share of what arrives
    // and lets the rest out: the net inflow is the outflow.
    EXPECT_GE(mass.back().qin, -1e-9);
    EXPECT_LT(mass.back().qin, 9.0);
    EXPECT_NEAR(mass.back().qin, mass.back().qout, 0.1);
    EXPECT_LT(mass.back().volume, 0.5 * mass.front().volume);
  }
}

// The straight reach surveyed every metre and every half metre in its 20 m
// cells: each cell still stands for 20 m of river, so the channel holds
// what the one-point-per-cell survey holds, and the books close.
TEST(RiverSolver, DenseSurveyKeepsTheRiverLength) {
  auto survey = [](double step) {
    std::ostringstream r;
    const int points = static_cast<int>(std::lround(1180.0 / step)) + 1;
    r << points << "\n";
    for (int j = 0; j < points; j++) {
      const double x = 10.0 + j * step;
      r << x << " 50 10 0.03 " << 10.0 - 0.001 * (x - 10.0) << (j == 0 ? " QFIX 10" : "") << "\n";
    }
    return r.str();
  };
  std::vector<double> held;
  for (const double step : {20.0, 1.0, 0.5}) {
    SCOPED_TRACE(step);
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "", "sim_time 1800\nsaveint 1800\nstartq\n");
    testutil::WriteFile(dir.File("reach.river"), survey(step));
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].cells.back().chainage, 1180.0, 20.0);
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ExpectBooksClose(mass, 1e-4);
    held.push_back(mass.back().volume);
  }
  for (size_t k = 1; k < held.size(); k++) EXPECT_NEAR(held[k], held[0], 0.03 * held[0]) << k;
}

// The bundled river example changed as a modeller would change it: every
// width 0.5, 2 or 12 m with the discharge start, the main channel surveyed every
// 0.5, 1, 5 or 25 m, the diffusive solver with the foot (bed 26.012 m) held
// below, at and above the bed.  The books close to 0.01 % of the water in
// at every line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Every point of the river file with its width set to w.
std::string WithWidth(const std::string& river, double w) {
  std::vector<std::string> lines = Lines(river);
  for (std::string& l : lines) {
    std::vector<std::string> p = Words(l);
    if (p.size() < 5) continue;
    p[2] = std::to_string(w);
    l.clear();
    for (const std::string& x : p) l += (l.empty() ? "" : " ") + x;
  }
  return Join(lines);
}

// The main channel (the first segment) with points inserted about every
// step metres along each leg, sections interpolated between the points.
std::string Resurveyed(const std::string& river, double step) {
  const std::vector<std::string> lines = Lines(river);
  const int count = std::stoi(lines[1]);
  std::vector<std::string> out = {lines[0], ""};
  for (int j = 0; j + 1 < count; j++) {
    const std::vector<std::string> a = Words(lines[2 + j]), b = Words(lines[3 + j]);
    out.push_back(lines[2 + j]);
    const double L = std::hypot(std::stod(b[0]) - std::stod(a[0]), std::stod(b[1]) - std::stod(a[1]));
    const int k = std::max(1, static_cast<int>(std::lround(L / step)));
    for (int i = 1; i < k; i++) {
      std::ostringstream pt;
      pt.setf(std::ios::fixed);
      pt.precision(4);
      for (int q = 0; q < 5; q++) pt << (q ? " " : "") << std::stod(a[q]) + (std::stod(b[q]) - std::stod(a[q])) * i / k;
      out.push_back(pt.str());
    }
  }
  out.push_back(lines[1 + count]);
  out[1] = std::to_string(out.size() - 2);
  for (size_t k = 2 + count; k < lines.size(); k++) out.push_back(lines[k]);
  return Join(out);
}

// The main channel's last point with its boundary word replaced.
std::string WithFoot(const std::string& river, const std::string& word) {
  std::vector<std::string> lines = Lines(river);
  const int count = std::stoi(lines[1]);
  const std::vector<std::string> p = Words(lines[1 + count]);
  lines[1 + count] = p[0] + " " + p[1] + " " + p[2] + " " + p[3] + " " + p[4] + " " + word;
  return Join(lines);
}

TEST(RiverSolver, BundledRiverExampleKeepsItsWater) {
  const std::string from = std::string(TIDEWELL_TESTS_DIR) + "/../examples/river/";
  const std::string river = testutil::ReadFile(from + "river.river");
  const struct {
    std::string what;
    std::string river;
    const char* keywords;
  } cases[] = {
      {"width 0.5 m", WithWidth(river, 0.5), ""},
      {"width 2 m", WithWidth(river, 2.0), ""},
      {"width 12 m", WithWidth(river, 12.0), ""},
      {"points 0.5 m apart", Resurveyed(river, 0.5), ""},
      {"points 1 m apart", Resurveyed(river, 1.0), ""},
      {"points 5 m apart", Resurveyed(river, 5.0), ""},
      {"points 25 m apart", Resurveyed(river, 25.0), ""},
      {"diffusive, points 1 m apart", Resurveyed(river, 1.0), "diffusive\n"},
      {"diffusive, foot level below the bed", WithFoot(river, "HFIX 20"), "diffusive\n"},
      {"diffusive, foot level at the bed", WithFoot(river, "HFIX 26.012"), "diffusive\n"},
      {"diffusive, foot level above the bed", WithFoot(river, "HFIX 30"), "diffusive\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"river.asc", "river.bci", "river.bdy"})
      testutil::WriteFile(dir.File(name), testutil::ReadFile(from + name));
    testutil::WriteFile(dir.File("river.river"), c.river);
    testutil::WriteFile(dir.File("run.par"), testutil::ReadFile(from + "river.par") + "sim_time 1800\n" + c.keywords);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Max iterations"), std::string::npos) << r.out;
    const std::vector<MassLine> mass = ReadMass(dir.File("results/river.mass"));
    ASSERT_GE(mass.size(), 6u);
    ExpectBooksClose(mass, 1e-4);
  }
}

}  // namespace
