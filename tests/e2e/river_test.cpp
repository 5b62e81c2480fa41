// River channels through the binary: uniform flow at normal depth, a
// backwater curve against an RK4 integration, a flood that overtops the
// banks and closes the mass balance, a restart that ends as the
// uninterrupted run, two rivers solved on any number of threads, and the
// river inputs the driver turns away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "e2e/river_scenario.h"
#include "output/output_util.h"

using rivere2e::ProfileBlock;
using rivere2e::ReadProfile;
using rivere2e::RunIn;
using testutil::MassLine;
using testutil::ReadMass;
using testutil::TempDir;

namespace {

// Manning's wide-channel normal depth (Q n / (w sqrt S0))^0.6.
double NormalDepth(double Q, double n, double w, double S0) { return std::pow(Q * n / (w * std::sqrt(S0)), 0.6); }

// Steady uniform flow in the straight reach (slope 0.001, width 10 m, n
// 0.03, Q 10 m3/s): every cell carries Q and, away from the ends, stands
// at the normal depth 0.969 m, with either solver (the diffusive one with
// a free outfall at normal depth).
TEST(RiverPhysics, UniformFlowStandsAtNormalDepth) {
  const double hn = NormalDepth(10.0, 0.03, 10.0, 0.001);
  EXPECT_NEAR(hn, 0.969, 5e-4);
  for (const char* solver : {"", "diffusive\n"}) {
    SCOPED_TRACE(solver[0] ? "diffusive" : "kinematic");
    TempDir dir;
    rivere2e::WriteStraightReach(dir, solver[0] ? "FREE -1" : "", std::string("sim_time 7200\nsaveint 7200\n") + solver);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].cells.size(), 60u);
    for (size_t k = 0; k < 60; k++) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(p[0].cells[k].flow, 10.0, 0.1);
      if (k >= 3 && k < 57) {
        EXPECT_NEAR(p[0].cells[k].depth, hn, 0.01 * hn);
      }
      EXPECT_NEAR(p[0].cells[k].slope, 0.001, 1e-9);
    }
    // The floodplain stays dry: the mass line's area is the channel's.
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_FALSE(mass.empty());
    EXPECT_NEAR(mass.back().area, 60 * 400.0, 1e-6);
    EXPECT_NEAR(mass.back().qin, 10.0, 1e-9);
    EXPECT_NEAR(mass.back().qout, 10.0, 0.1);
  }
}

// A point inflow on the second cell joins the flow with either solver and
// is booked as inflow: 10 m3/s on the first cell, 15 below it.
TEST(RiverPhysics, PointInflowOnTheSecondCellJoinsTheFlow) {
  for (const char* solver : {"", "diffusive\n"}) {
    SCOPED_TRACE(solver[0] ? "diffusive" : "kinematic");
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "", std::string("sim_time 3600\nsaveint 3600\nstartq\n") + solver);
    testutil::WriteFile(dir.File("reach.river"), "3\n10 50 10 0.03 10.0 QFIX 10\n30 50 QFIX 5\n1190 50 10 0.03 8.82\n");
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].cells[0].flow, 10.0, 0.1);
    for (size_t k = 1; k < p[0].cells.size(); k++) EXPECT_NEAR(p[0].cells[k].flow, 15.0, 0.15) << k;
    double error = 0.0;
    for (const MassLine& m : ReadMass(dir.File("res.mass"))) {
      error += m.verror;
      EXPECT_NEAR(m.qin, 15.0, 1e-9);
    }
    EXPECT_LE(std::fabs(error), 1e-3);
  }
}

// dh/dx = S0 - Sf(h) with Sf = n^2 Q^2 w^(4/3) / (w h)^(10/3), integrated
// upstream by RK4 from depth h at chainage x0 to each chainage asked for.
std::vector<double> BackwaterRK4(double h, double x0, const std::vector<double>& at) {
  const double n = 0.03, Q = 10, w = 10, S0 = 0.001;
  auto f = [&](double d) { return S0 - n * n * Q * Q * std::pow(w, 4.0 / 3.0) / std::pow(w * d, 10.0 / 3.0); };
  std::vector<double> depth(at.size());
  double x = x0;
  for (size_t k = at.size(); k-- > 0;) {
    while (x - at[k] > 1e-9) {
      const double dx = -std::min(1.0, x - at[k]);
      const double k1 = f(h), k2 = f(h + 0.5 * dx * k1), k3 = f(h + 0.5 * dx * k2), k4 = f(h + dx * k3);
      h += dx / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
      x += dx;
    }
    depth[k] = h;
  }
  return depth;
}

// A level 2.68 m above the bed at the foot of the reach, well above normal
// depth, fixed (HFIX) or read from a rating of level against discharge
// (RATE: 11 m at 0 m3/s, 12 m at 20 m3/s, so 11.5 m at the 10 m3/s that
// flows): the steady diffusive profile is the M1 backwater curve.
TEST(RiverPhysics, BackwaterMatchesAnRK4Integration) {
  for (const char* end : {"HFIX 11.5", "RATE rating"}) {
  SCOPED_TRACE(end);
  TempDir dir;
  rivere2e::WriteStraightReach(dir, end, "sim_time 7200\nsaveint 7200\ndiffusive\nbdyfile rating.bdy\n");
  testutil::WriteFile(dir.File("rating.bdy"), "level against discharge\nrating\n2 seconds\n11.0 0\n12.0 20\n");
  const testutil::RunResult r = RunIn(dir, {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<ProfileBlock> p = ReadProfile(dir.File("res-river0-0001.profile"));
  ASSERT_EQ(p.size(), 1u);
  const std::vector<rivere2e::ProfileCell>& cells = p[0].cells;
  ASSERT_EQ(cells.size(), 60u);
  std::vector<double> chainage;
  for (const auto& c : cells) chainage.push_back(c.chainage);
  EXPECT_NEAR(cells.back().depth, 2.68, 1e-3);
  const std::vector<double> expected = BackwaterRK4(2.68, chainage.back(), chainage);
  for (size_t k = 0; k < cells.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(cells[k].depth, expected[k], 0.01 * expected[k]);
    EXPECT_NEAR(cells[k].flow, 10.0, 0.1);
  }
  // Deeper than normal depth all along: the backwater reaches the top.
  EXPECT_GT(expected.front(), 1.5 * NormalDepth(10, 0.03, 10, 0.001));
  }
}

struct CoupledCase {
  const char* name;
  const char* keywords;
};

// The flood overtops the banks of the meandering valley: the floodplain
// gets wet, and at every mass line the volume change equals the inflow
// (hydrograph, tributary, rain) minus the outflow within 0.1% of the
// inflow so far, with either channel solver and either floodplain scheme.
TEST(RiverCoupling, OvertoppingFloodClosesTheMassBalance) {
  const CoupledCase cases[] = {
      {"kinematic, adaptive", "sim_time 1800\n"},
      {"diffusive, adaptive", "sim_time 1800\ndiffusive\n"},
      {"kinematic, acceleration, channel every 3 steps", "acceleration\nts_multiple 3\n"},
      {"diffusive, acceleration, channel every 3 steps", "acceleration\nts_multiple 3\ndiffusive\n"},
  };
  for (const CoupledCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    rivere2e::WriteValley(dir, c.keywords);
    const testutil::RunResult r = RunIn(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    const std::vector<MassLine> mass = ReadMass(dir.File("res.mass"));
    ASSERT_GE(mass.size(), 15u);
    double error = 0.0, smallest_area = 1e30, largest_area = 0.0;
    for (const MassLine& m : mass) {
      SCOPED_TRACE(m.t);
      error += m.verror;
      const double inflow = rivere2e::RiverInflowVolume(m.t) + m.net_rain;
      EXPECT_LE(std::fabs(error), 1e-3 * inflow);
      // The river's inflow is part of the boundary inflow (read at the
      // start of the last step).
      EXPECT_NEAR(m.qin, rivere2e::Hydrograph(m.t) + 3.0, 0.1);
      smallest_area = std::min(smallest_area, m.area);
      largest_area = std::max(largest_area, m.area);
    }
    EXPECT_GT(largest_area, 4.0 * smallest_area) << "the flood leaves the channel";
    // The channel's foot and the floodplain edge let the flood out.
    EXPECT_GT(mass.back().qout, 20.0);
  }
}

// The lines of a series file that begin with a number.
std::vector<std::string> DataLines(const std::string& path) {
  std::vector<std::string> kept;
  std::istringstream in(testutil::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && (isdigit(static_cast<unsigned char>(line[first])) || line[first] == '-'))
      kept.push_back(line);
  }
  return kept;
}

// Stopped halfway by an earlier end time and restarted from the checkpoint,
// a river run ends byte for byte as the uninterrupted run: snapshots,
// profiles, end-of-run rasters and mass lines.
TEST(RiverRestart, StoppedHalfwayAndRestartedEndsTheSame) {
  for (const char* solver : {"", "diffusive\n"}) {
    SCOPED_TRACE(solver[0] ? "diffusive" : "kinematic");
    TempDir whole, pieces;
    const std::string keywords = std::string("acceleration\nts_multiple 3\ncheckpoint 0.000001\n") + solver;
    rivere2e::WriteValley(whole, keywords);
    rivere2e::WriteValley(pieces, keywords);
    ASSERT_EQ(RunIn(whole, {}).status, 0);
    const testutil::RunResult first = RunIn(pieces, {"-sim_time", "1700"});
    ASSERT_EQ(first.status, 0) << first.out;
    const testutil::RunResult second = RunIn(pieces, {});
    ASSERT_EQ(second.status, 0) << second.out;
    const std::vector<std::string> names = outtest::ListDir(whole.path);
    ASSERT_EQ(names, outtest::ListDir(pieces.path));
    int profiles = 0;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      if (name == "res.chkpnt") continue;
      if (name == "res.mass") {
        EXPECT_EQ(DataLines(whole.File(name)), DataLines(pieces.File(name)));
        continue;
      }
      EXPECT_TRUE(testutil::ReadFile(whole.File(name)) == testutil::ReadFile(pieces.File(name)));
      if (name.find(".profile") != std::string::npos) profiles++;
    }
    EXPECT_EQ(profiles, 5);
  }
}

// Two river files, one of three segments and one of two, listed in a river
// list on a valley of two channels.
void WriteTwoRivers(const TempDir& dir, const std::string& keywords) {
  std::ostringstream dem;
  dem.setf(std::ios::fixed);
  dem.precision(3);
  dem << "ncols 40\nnrows 30\nxllcorner 0\nyllcorner 0\ncellsize 20\nNODATA_value -9999\n";
  for (int j = 0; j < 30; j++) {
    for (int i = 0; i < 40; i++) {
      const double x = (i + 0.5) * 20, y = (30 - j - 0.5) * 20;
      dem << (i ? " " : "") << 20 - 0.002 * x + 0.01 * std::min(std::fabs(y - 150), std::fabs(y - 450));
    }
    dem << "\n";
  }
  testutil::WriteFile(dir.File("two.asc"), dem.str());
  testutil::WriteFile(dir.File("a.river"), "Tribs 3\n4\n10 150 8 0.035 18.48 QFIX 10\n300 150 TRIB 1\n"
                                           "600 150 TRIB 2\n790 150 8 0.035 16.92 FREE -1\n"
                                           "2\n300 290 4 0.04 19.5 QFIX 2\n300 150 4 0.04 17.9\n"
                                           "2\n600 10 4 0.04 18.9 QFIX 1.5\n600 150 4 0.04 17.3\n");
  testutil::WriteFile(dir.File("b.river"), "Tribs 2\n3\n10 450 6 0.035 18.48 QFIX 6\n400 450 TRIB 1\n"
                                           "790 450 6 0.035 16.92 FREE -1\n"
                                           "2\n400 590 3 0.04 19.3 QFIX 2\n400 450 3 0.04 17.7\n");
  testutil::WriteFile(dir.File("rivers.txt"), "2\na.river\nb.river\n");
  testutil::WriteFile(dir.File("run.par"), "DEMfile two.asc\nresroot res\nsim_time 1200\ninitial_tstep 2\n"
                                           "massint 120\nsaveint 600\nmultiriverfile rivers.txt\nprofiles\n"
                                           "acceleration\nstartq\n" +
                                               keywords);
}

// Rivers are shared out among the threads: one thread and all of them
// write the same bytes.  Each river has its own profile file, with the
// blocks of its segments numbered over the whole list.
TEST(RiverThreads, TwoRiversOnOneAndAllThreads) {
  const int all = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
  for (const char* solver : {"", "diffusive\n"}) {
    SCOPED_TRACE(solver[0] ? "diffusive" : "kinematic");
    TempDir one, many;
    WriteTwoRivers(one, solver);
    WriteTwoRivers(many, solver);
    const testutil::RunResult a = RunIn(one, {}, 1);
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    EXPECT_EQ(a.out.find("WARNING"), std::string::npos) << a.out;
    ASSERT_EQ(RunIn(many, {}, all).status, 0);
    const std::vector<std::string> names = outtest::ListDir(one.path);
    ASSERT_EQ(names, outtest::ListDir(many.path));
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(testutil::ReadFile(one.File(name)) == testutil::ReadFile(many.File(name)));
    }
    const std::vector<ProfileBlock> river0 = ReadProfile(one.File("res-river0-0001.profile"));
    const std::vector<ProfileBlock> river1 = ReadProfile(one.File("res-river1-0001.profile"));
    ASSERT_EQ(river0.size(), 3u);
    ASSERT_EQ(river1.size(), 2u);
    for (int s = 0; s < 3; s++) EXPECT_EQ(river0[s].segment, s);
    for (int s = 0; s < 2; s++) EXPECT_EQ(river1[s].segment, 3 + s);
    EXPECT_FALSE(testutil::FileExists(one.File("res-river2-0001.profile")));
    // Started from the discharges, the flow stays steady: below its
    // junctions each main channel carries all that enters it, 10 + 2 + 1.5
    // and 6 + 2 m3/s, and the domain lets out what it takes in.
    EXPECT_NEAR(river0[0].cells.back().flow, 13.5, 0.01 * 13.5);
    EXPECT_NEAR(river1[0].cells.back().flow, 8.0, 0.01 * 8.0);
    const MassLine last = ReadMass(one.File("res.mass")).back();
    EXPECT_NEAR(last.qin, 21.5, 1e-9);
    EXPECT_NEAR(last.qout, 21.5, 0.01 * 21.5);
  }
}

// With hazard grids the speeds of channel cells are taken before the channel
// exchange sets their depths; every loop on a team of 1 or 4 threads writes
// the same bytes.
TEST(RiverThreads, HazardGridsOnFullTeamsOfOneAndFour) {
  TempDir one, four;
  WriteTwoRivers(one, "hazard\n");
  WriteTwoRivers(four, "hazard\n");
  ASSERT_EQ(testutil::RunDriverOnFullTeams({"run.par"}, one.path, 1).status, 0);
  ASSERT_EQ(testutil::RunDriverOnFullTeams({"run.par"}, four.path, 4).status, 0);
  const std::vector<std::string> names = outtest::ListDir(one.path);
  ASSERT_EQ(names, outtest::ListDir(four.path));
  EXPECT_TRUE(testutil::FileExists(one.File("res.maxHaz")));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(testutil::ReadFile(one.File(name)) == testutil::ReadFile(four.File(name)));
  }
}

// -nch sets the Manning's n of every cell of every river, not only of the
// segments of the first file.
TEST(RiverDriver, ChannelFrictionFromTheCommandLine) {
  TempDir dir;
  WriteTwoRivers(dir, "sim_time 10\nsaveint 10\n");
  const testutil::RunResult r = RunIn(dir, {"-nch", "0.05"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"res-river0-0000.profile", "res-river1-0000.profile"})
    for (const ProfileBlock& b : ReadProfile(dir.File(name)))
      for (const auto& c : b.cells) EXPECT_DOUBLE_EQ(c.n, 0.05) << name << " segment " << b.segment;
}

TEST(RiverDriver, BadRiverInputIsTurnedAway) {
  {
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "", "sim_time 10\n");
    testutil::WriteFile(dir.File("reach.river"), "3\n10 50 10 0.03 10\n10 50 10 0.03 10\n1190 50 10 0.03 8.8\n");
    const testutil::RunResult r = RunIn(dir, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("ERROR: river file reach.river, segment 0, point 1: same position as the point before"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("ERROR: river file reach.river"), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::FileExists(dir.File("res.mass")));
  }
  {
    TempDir dir;
    rivere2e::WriteStraightReach(dir, "", "sim_time 10\nRoe\n");
    const testutil::RunResult r = RunIn(dir, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Incompatible options chosen (riverfile and Roe)"), std::string::npos) << r.out;
  }
}

}  // namespace
