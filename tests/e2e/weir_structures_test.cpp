// Weirs on the classic floodplain through the built binary.
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/weir_scenario.h"

namespace {

using weirtest::Scenario;

// A one-cell reservoir (bed 0, 1.5 m deep) in the north-west corner drains
// over a free weir (crest 1 m, Cd 1, width 10 m) on its east face into a
// basin of 143 cells with its bed at -5 m.  The cell below the reservoir is
// a wall.  The head above the crest follows dh/dt = -Cd W h^1.5 / A, so
// h(t) = (h0^-1/2 + Cd W t / (2 A))^-2.
TEST(WeirEndToEnd, ReservoirDrainsOverAFreeWeirAsTheAnalyticDecay) {
  Scenario s(12, 12);
  for (double& z : s.dem) z = -5.0;
  s.Dem(0, 0) = 0.0;
  s.Dem(0, 1) = -9999.0;
  s.Depth(0, 0) = 1.5;
  char line[128];
  snprintf(line, sizeof line, "1\n%.1f %.1f W 1.0 1.0 0.75 10.0\n", s.X(0), s.Y(0));
  s.Input("weirs.txt", line, "weirfile");
  snprintf(line, sizeof line, "1\n%.1f %.1f\n", s.X(0), s.Y(0));
  s.Input("stage.txt", line, "stagefile");
  const testutil::RunResult r = s.Run(30.0, 0.005, 1.0);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const auto rows = weirtest::NumericRows(testutil::ReadFile(s.Out("out", "res.stage")), "Time;");
  ASSERT_GE(rows.size(), 30u);
  const double h0 = 0.5, k = 1.0 * 10.0 / (2.0 * 100.0);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    const double t = row[0], head = row[1] - 1.0;
    const double expected = 1.0 / std::pow(1.0 / std::sqrt(h0) + k * t, 2.0);
    EXPECT_NEAR(head, expected, 0.02 * expected) << "t = " << t;
  }
  EXPECT_LT(rows.back()[1] - 1.0, 0.3 * h0);  // the level has fallen most of the way
}

// Four cells in a row; the weir (crest 1 m) sits on the face between
// columns 1 and 2.  "EF" given for column 2 lets water pass eastwards only.
struct OneWayCase {
  const char* word;
  double west, east;  // start depths of the two cells on each side
  bool flows;
};

TEST(WeirEndToEnd, OneWayWeirHoldsWaterOnItsClosedSide) {
  const OneWayCase cases[] = {
      {"EF", 0.2, 2.0, false},  // high water east, only eastward passage: held
      {"EF", 2.0, 0.2, true},   // high water west: passes eastwards
      {"E", 0.2, 2.0, true},    // a two-way weir lets the east side drain
  };
  for (const OneWayCase& c : cases) {
    Scenario s(4, 1);
    s.depth = {c.west, c.west, c.east, c.east};
    char line[128];
    snprintf(line, sizeof line, "1\n%.1f %.1f %s 1.0 1.0 0.75\n", s.X(2), s.Y(0), c.word);
    s.Input("weirs.txt", line, "weirfile");
    const testutil::RunResult r = s.Run(20.0, 0.05, 5.0);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<double> h = s.FinalDepths();
    ASSERT_EQ(h.size(), 4u);
    const double high = std::max(c.west, c.east), low = std::min(c.west, c.east);
    const int hi = c.east > c.west ? 3 : 0, lo = 3 - hi;
    if (c.flows) {
      EXPECT_LT(h[hi], high - 0.1) << c.word << " " << c.west;
      EXPECT_GT(h[lo], low + 0.1) << c.word << " " << c.west;
    } else {
      EXPECT_EQ(h[hi], high) << c.word;
      EXPECT_EQ(h[lo], low) << c.word;
    }
    EXPECT_NEAR(h[0] + h[1] + h[2] + h[3], 2 * (c.west + c.east), 0.004) << c.word << " " << c.west;
  }
}

// A bridge file in a classic run: warned by number, face closed.
TEST(WeirEndToEnd, BridgeIsClosedWithAWarning) {
  Scenario s(4, 1);
  s.depth = {2.0, 2.0, 0.2, 0.2};
  char line[128];
  snprintf(line, sizeof line, "1\n%.1f %.1f WB 1.0 3.0 0.75\n", s.X(1), s.Y(0));
  s.Input("weirs.txt", line, "weirfile");
  const testutil::RunResult r = s.Run(10.0, 0.05, 5.0);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("WARNING: bridge 0"), std::string::npos) << r.out;
  const std::vector<double> h = s.FinalDepths();
  EXPECT_EQ(h, s.depth);
}

}  // namespace
