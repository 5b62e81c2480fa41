// The water books of river runs through the binary: a flood wave that
// overtops the banks keeps its water whatever the channel step interval,
// floodplain formulation or channel solver; on real terrain every mass line
// closes, and its printed rates account for the step it reports; an edge
// inflow over channel cells reaches the channel and the inflow total.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

// Flood wave at the head of the straight valley: 3 m3/s, rising to 40 from
// 300 s to 1200 s, held to 1800 s, back to 3 at 2700 s.
const double kWaveT[] = {0, 300, 1200, 1800, 2700};
const double kWaveQ[] = {3, 3, 40, 40, 3};

double Wave(double t) {
  if (t >= kWaveT[4]) return kWaveQ[4];
  int k = 0;
  while (t > kWaveT[k + 1]) k++;
  return kWaveQ[k] + (kWaveQ[k + 1] - kWaveQ[k]) * (t - kWaveT[k]) / (kWaveT[k + 1] - kWaveT[k]);
}

// Volume of the wave from a to b (linear between its samples).
double WaveVolume(double a, double b) {
  std::vector<double> t = {a, b};
  for (const double s : kWaveT)
    if (s > a && s < b) t.push_back(s);
  std::sort(t.begin(), t.end());
  double v = 0.0;
  for (size_t k = 1; k < t.size(); k++) v += 0.5 * (Wave(t[k - 1]) + Wave(t[k])) * (t[k] - t[k - 1]);
  return v;
}

// A straight valley of 40 x 9 cells of 20 m falling 0.001 eastwards, its
// sides rising 0.01 from the middle row; a river 6 m wide (n 0.035) along
// the middle row, 1.5 m below the floor, FREE at its foot, started from its
// discharge.  The floodplain edges are closed, so all water leaves at the
// channel's foot.  A mass line at every step.
void WriteFloodValley(const TempDir& dir, const std::string& keywords) {
  std::ostringstream dem;
  dem.setf(std::ios::fixed);
  dem.precision(3);
  dem << "ncols 40\nnrows 9\nxllcorner 0\nyllcorner 0\ncellsize 20\nNODATA_value -9999\n";
  for (int j = 0; j < 9; j++) {
    for (int i = 0; i < 40; i++) dem << (i ? " " : "") << 20.0 - 0.001 * (i + 0.5) * 20 + 0.2 * std::abs(j - 4);
    dem << "\n";
  }
  testutil::WriteFile(dir.File("valley.asc"), dem.str());
  testutil::WriteFile(dir.File("valley.river"),
                      "2\n10 90 6 0.035 18.49 QVAR wave\n790 90 6 0.035 17.71 FREE -1\n");
  std::ostringstream bdy;
  bdy << "flood wave\nwave\n5 seconds\n";
  for (int k = 0; k < 5; k++) bdy << kWaveQ[k] << " " << kWaveT[k] << "\n";
  testutil::WriteFile(dir.File("valley.bdy"), bdy.str());
  testutil::WriteFile(dir.File("run.par"),
                      "DEMfile valley.asc\nresroot res\nsim_time 3600\ninitial_tstep 5\nmassint 0.001\n"
                      "saveint 3600\nriverfile valley.river\nbdyfile valley.bdy\nstartq\n" +
                          keywords);
}

struct ScheduleCase {
  int ts_multiple;
  const char* floodplain;
  const char* solver;
};

// The wave overtops the banks.  The channels advance every ts_multiple
// floodplain steps over the steps just taken, so a mass line whose step
// count is a multiple of ts_multiple closes such a stretch and its Qin and
// Qout are the inflow and the outflow over the stretch.  Between the first
// and the last of these lines the volume changes by that inflow less that
// outflow, within 0.1 % of the inflow; and the inflow is the wave's, within
// the first-order error of taking each stretch's inflow at its end.
TEST(RiverBooks, FloodWaveKeepsItsWaterOnEveryChannelSchedule) {
  std::vector<ScheduleCase> cases;
  for (const int ts : {1, 4, 10})
    for (const char* floodplain : {"acceleration", "adaptive"})
      for (const char* solver : {"kinematic", "diffusive"}) cases.push_back({ts, floodplain, solver});
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(std::string(c.floodplain) + ", " + c.solver + ", ts_multiple " + std::to_string(c.ts_multiple));
    TempDir dir;
    std::string keywords = "ts_multiple " + std::to_string(c.ts_multiple) + "\n";
    if (std::string(c.floodplain) == "acceleration") keywords += "acceleration\n";
    if (std::string(c.solver) == "diffusive") keywords += "diffusive\n";
    WriteFloodValley(dir, keywords);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    std::vector<MassLine> closes;
    double largest_area = 0.0;
    for (const MassLine& m : ReadMass(dir.File("res.mass"))) {
      largest_area = std::max(largest_area, m.area);
      if (m.steps % c.ts_multiple == 0) closes.push_back(m);
    }
    ASSERT_GE(closes.size(), 50u);
    ASSERT_GT(closes.back().t, kWaveT[4]);
    double inflow = 0.0, outflow = 0.0;
    for (size_t k = 1; k < closes.size(); k++) {
      inflow += closes[k].qin * (closes[k].t - closes[k - 1].t);
      outflow += closes[k].qout * (closes[k].t - closes[k - 1].t);
    }
    EXPECT_NEAR(closes.back().volume - closes.front().volume, inflow - outflow, 1e-3 * inflow);
    EXPECT_NEAR(inflow, WaveVolume(closes.front().t, closes.back().t), 1e-2 * inflow);
    // The channel's 40 cells cover 16,000 m2; the flood spreads well beyond.
    EXPECT_GT(largest_area, 4 * 16000.0);
  }
}

// The real 40 x 40 terrain of 83 m cells, with a river down its steepest
// descent from the west edge (every cell's bed 2 m below its terrain, so the
// channels start bank full at the default depth of 2 m), 10 m wide, n
// 0.035, 20 m3/s entering at its head; its foot lets the water out.
void WriteRealTerrainRiver(const TempDir& dir, const std::string& keywords) {
  const std::string dem = std::string(TIDEWELL_TESTS_DIR) + "/e2e/terrain/real_40x40.asc";
  int nx = 0, ny = 0;
  std::vector<double> z;
  ASSERT_TRUE(testutil::ReadAsciiRaster(dem, &nx, &ny, &z));
  testutil::WriteFile(dir.File("dem.asc"), testutil::ReadFile(dem));
  const double dx = 83.0;
  auto Z = [&](int i, int j) { return z[static_cast<size_t>(i + j * nx)]; };
  std::vector<std::pair<int, int>> path = {{0, 20}};
  std::set<std::pair<int, int>> seen(path.begin(), path.end());
  for (;;) {
    const auto [i, j] = path.back();
    std::pair<int, int> next{-1, -1};
    for (int a = -1; a <= 1; a++)
      for (int b = -1; b <= 1; b++) {
        const int ni = i + a, nj = j + b;
        if ((a == 0 && b == 0) || ni < 0 || nj < 0 || ni >= nx || nj >= ny || seen.count({ni, nj})) continue;
        if (next.first < 0 || Z(ni, nj) < Z(next.first, next.second)) next = {ni, nj};
      }
    if (next.first < 0 || Z(next.first, next.second) > Z(i, j)) break;
    path.push_back(next);
    seen.insert(next);
  }
  ASSERT_GE(path.size(), 10u);
  std::ostringstream river;
  river.setf(std::ios::fixed);
  river.precision(3);
  river << path.size() << "\n";
  for (size_t k = 0; k < path.size(); k++) {
    const auto [i, j] = path[k];
    river << (i + 0.5) * dx << " " << (ny - j - 0.5) * dx << " 10 0.035 " << Z(i, j) - 2.0
          << (k == 0 ? " QFIX 20" : "") << "\n";
  }
  testutil::WriteFile(dir.File("real.river"), river.str());
  testutil::WriteFile(dir.File("run.par"), "DEMfile dem.asc\nresroot res\nsim_time 600\ninitial_tstep 30\n"
                                           "massint 0.001\nsaveint 600\nfpfric 0.05\nriverfile real.river\n" +
                                               keywords);
}

// A mass line at every step: each Verror stays at rounding level (0.01 % of
// the water in so far), and the line's own figures account for its step,
// rain - change of volume + (Qin - Qout) Tstep = 0 within their printed
// digits, also where the step length changes from step to step.
TEST(RiverBooks, RealTerrainClosesEveryLine) {
  for (const char* floodplain : {"acceleration\n", "adaptive\n"}) {
    SCOPED_TRACE(floodplain);
    TempDir dir;
    WriteRealTerrainRiver(dir, floodplain);
    if (HasFatalFailure()) return;
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 10u);
    const double start = mass.front().volume;
    for (size_t k = 0; k < mass.size(); k++) {
      const MassLine& m = mass[k];
      SCOPED_TRACE(m.t);
      EXPECT_LE(std::fabs(m.verror), 1e-4 * (start + 20.0 * m.t));
      if (k == 0) continue;
      const MassLine& p = mass[k - 1];
      const double residual = (m.net_rain - p.net_rain) - (m.volume - p.volume) + (m.qin - m.qout) * m.step;
      const double digits = 2e-4 + 1e-3 * m.step + 5e-5 * std::fabs(m.qin - m.qout);
      EXPECT_LE(std::fabs(residual), 2.0 * digits);
    }
  }
}

// The straight reach laid along the top row: 60 x 5 cells of 20 m, bed
// falling 0.001 from 10 m, banks 4 m above it, 10 m wide, n 0.03, 10 m3/s
// entering at its head.
void WriteTopReach(const TempDir& dir, const std::string& bci, const std::string& keywords) {
  rivere2e::WriteReachTerrain(dir);
  testutil::WriteFile(dir.File("reach.river"), "2\n10 90 10 0.03 10.0 QFIX 10\n1190 90 10 0.03 8.82 FREE -1\n");
  testutil::WriteFile(dir.File("reach.bci"), bci);
  testutil::WriteFile(dir.File("reach.bdy"), "edge inflow per metre\nedge\n2 seconds\n0.25 0\n0.25 100000\n");
  testutil::WriteFile(dir.File("run.par"), "DEMfile reach.asc\nresroot res\nsim_time 7200\nsaveint 7200\n"
                                           "initial_tstep 10\nmassint 600\nriverfile reach.river\n"
                                           "bcifile reach.bci\nbdyfile reach.bdy\nprofiles\nstartq\n" +
                                               keywords);
}

// An edge inflow of 0.25 m2/s along the first 200 m of the north edge, where
// the first 10 channel cells lie, brings 50 m3/s into the channel: each of
// those cells adds 5 m3/s to the flow, the reach below them carries 60 m3/s,
// the inflow total counts 60 and the balance closes.
TEST(RiverBooks, EdgeInflowOverChannelCellsEntersTheChannel) {
  const struct {
    const char* name;
    const char* bci;
    const char* keywords;
  } cases[] = {
      {"QFIX, kinematic", "N 0 200 QFIX 0.25\n", ""},
      {"QVAR, diffusive", "N 0 200 QVAR edge\n", "diffusive\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteTopReach(dir, c.bci, c.keywords);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].cells.size(), 60u);
    for (size_t k = 10; k < 60; k++) EXPECT_NEAR(p[0].cells[k].flow, 60.0, 0.6) << k;
    for (size_t k = 1; k < 9; k++) EXPECT_NEAR(p[0].cells[k].flow, 10.0 + 5.0 * (k + 1), 0.6) << k;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_FALSE(mass.empty());
    double error = 0.0;
    for (const MassLine& m : mass) {
      EXPECT_NEAR(m.qin, 60.0, 1e-9) << m.t;
      error += m.verror;
    }
    EXPECT_LE(std::fabs(error), 1e-6 * 60.0 * 7200);
    EXPECT_NEAR(mass.back().qout, 60.0, 0.6);
  }
}

}  // namespace
