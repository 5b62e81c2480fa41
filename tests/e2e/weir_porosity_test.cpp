// Porous floodplains through the built binary.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "e2e/weir_scenario.h"

namespace {

using weirtest::Scenario;

std::string Grid(const std::vector<double>& values, int ncols) {
  std::ostringstream s;
  for (size_t c = 0; c < values.size(); c++) s << values[c] << ((c + 1) % ncols == 0 ? "\n" : " ");
  return s.str();
}

// A mound of water spreading over a tilted plane with a hollow.
void Mound(Scenario* s) {
  for (int j = 0; j < s->nrows; j++)
    for (int i = 0; i < s->ncols; i++) {
      s->Dem(i, j) = 0.02 * i - 0.01 * j + (i == 6 && j == 3 ? -0.3 : 0.0);
      if (std::abs(i - 2) <= 1 && std::abs(j - 3) <= 1) s->Depth(i, j) = 0.8;
    }
}

TEST(PorosityEndToEnd, OpenPorosityEverywhereEqualsNoPorosityFile) {
  Scenario s(9, 7);
  Mound(&s);
  ASSERT_EQ(s.Run(60.0, 1.0, 10.0, "plain").status, 0);
  s.Input("por.txt", "PFIX\n" + Grid(std::vector<double>(63, 1.0), 9), "porfile");
  const testutil::RunResult r = s.Run(60.0, 1.0, 10.0, "porous");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"res-0001.wd", "res.max", "res.mass"}) {
    const std::string plain = testutil::ReadFile(s.Out("plain", name));
    ASSERT_FALSE(plain.empty()) << name;
    EXPECT_EQ(testutil::ReadFile(s.Out("porous", name)), plain) << name;
  }
  EXPECT_NE(s.FinalDepths("plain"), s.depth);  // the water did move
}

// Porous faces merge their stable steps race-free: one thread and several
// give the same run.
TEST(PorosityEndToEnd, SameRunWithOneAndSeveralThreads) {
  Scenario s(9, 7);
  Mound(&s);
  std::vector<double> porosity(63);
  for (int c = 0; c < 63; c++) porosity[c] = 0.4 + 0.1 * ((c * 5) % 7);
  s.Input("por.txt", "PFIX\n" + Grid(porosity, 9), "porfile");
  ASSERT_EQ(s.Run(60.0, 1.0, 5.0, "one", 1).status, 0);
  ASSERT_EQ(s.Run(60.0, 1.0, 5.0, "three", 3).status, 0);
  for (const char* name : {"res-0001.wd", "res.mass"}) {
    const std::string one = testutil::ReadFile(s.Out("one", name));
    ASSERT_FALSE(one.empty()) << name;
    EXPECT_EQ(testutil::ReadFile(s.Out("three", name)), one) << name;
  }
}

// Closed basin (walls all round), flat bed, fed and then drained through a
// point whose level rises to 2.6 m and falls back to 0.4 m: depths cross
// the 1 m and 2 m porosity levels on the way up and down.
TEST(PorosityEndToEnd, DepthVaryingPorosityConservesMassThroughARisingAndFallingFlood) {
  Scenario s(10, 6);
  for (double& h : s.depth) h = 0.4;
  std::vector<double> levels[3];
  for (int l = 0; l < 3; l++)
    for (int c = 0; c < 60; c++) levels[l].push_back(0.35 + 0.2 * l + 0.05 * ((c * 7 + l * 3) % 5));
  std::ostringstream por;
  por << "PVAR\nlevels 3\nmax_height 2\nstep 1\n";
  for (int l = 0; l < 3; l++) por << l << "\n" << Grid(levels[l], 10);
  s.Input("por.txt", por.str(), "porfile");
  char line[128];
  snprintf(line, sizeof line, "P %.1f %.1f HVAR flood\n", s.X(0), s.Y(0));
  s.Input("bc.bci", line, "bcifile");
  s.Input("bc.bdy", "flood series\nflood\n3 seconds\n0.4 0\n2.6 300\n0.4 600\n", "bdyfile");
  s.extra.push_back("adaptoff");  // a fixed step keeps the deep flood quick
  const testutil::RunResult r = s.Run(900.0, 0.5, 10.0);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const auto rows = weirtest::NumericRows(testutil::ReadFile(s.Out("out", "res.mass")), "Time");
  ASSERT_GE(rows.size(), 80u);
  double peak = 0.0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 12u);
    peak = std::max(peak, row[5]);
    EXPECT_LE(std::fabs(row[10]), 2e-4) << "volume error at t = " << row[0];
  }
  // The flood did rise well above the first level and fall back.
  EXPECT_GT(peak, 2.0 * rows.front()[5]);
  EXPECT_LT(rows.back()[5], 0.6 * peak);
}

// Two cells in a row each side of a face whose western cell's east side
// porosity (boundary grid 1) is 0: the face is blocked; with 1 it flows.
TEST(PorosityEndToEnd, BoundaryPorosityZeroSideBlocksItsFace) {
  for (double side : {0.0, 1.0}) {
    Scenario s(4, 1);
    s.depth = {1.0, 1.0, 0.2, 0.2};
    std::ostringstream por;
    por << "PBOUND\nporosity\n1 1 1 1\nboundary\n1 1 1 1\n1 " << side << " 1 1\n1 1 1 1\n1 1 1 1\n";
    s.Input("por.txt", por.str(), "porfile");
    const testutil::RunResult r = s.Run(30.0, 0.5, 10.0);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<double> h = s.FinalDepths();
    if (side == 0.0) {
      EXPECT_EQ(h, s.depth);
    } else {
      EXPECT_LT(h[1], 0.9);
      EXPECT_GT(h[2], 0.3);
    }
  }
}

}  // namespace
