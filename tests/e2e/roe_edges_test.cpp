// Roe mode with open domain edges through the binary: the edge faces carry
// momentum as well as water.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/roe_scenario.h"

namespace {

// Volume-error column of every line of the mass file; a line that does not
// hold twelve numbers (a "nan" among them) gives NaN.
std::vector<double> VolumeErrors(const std::string& text) {
  std::vector<double> errors;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double v;
    while (words >> v) row.push_back(v);
    errors.push_back(row.size() == 12 && words.eof() ? row[10] : NAN);
  }
  return errors;
}

}  // namespace

TEST(RoeOpenEdges, LakeAtItsBoundaryLevelStaysStill) {
  // A level boundary at the lake's own surface on the west edge and a free
  // edge in the east: both faces press on the lake like the water beyond,
  // with friction and without it (where the level boundary takes the Roe
  // flux against the level).
  for (const char* friction : {"fpfric 0.03", "fpfric 0"}) {
    SCOPED_TRACE(friction);
    roetest::Scenario s(12, 5, 5.0);
    for (double& h : s.depth) h = 1.0;
    testutil::WriteFile(s.dir.File("edges.bci"), "W 0 25 HFIX 1.0\nE 0 25 FREE\n");
    s.extra.push_back("bcifile edges.bci");
    s.extra.push_back(friction);
    const testutil::RunResult r = s.Run(300.0, {"OMP_NUM_THREADS=2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int nc, nr;
    const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
    ASSERT_EQ(h.size(), s.depth.size());
    for (size_t c = 0; c < h.size(); c++) EXPECT_NEAR(h[c], 1.0, 1e-10) << c;
  }
}

TEST(RoeOpenEdges, BoreLeavesThroughAFreeEdgeAndTheBalanceCloses) {
  // A Stoker bore runs out of the east edge while a fixed inflow enters in
  // the west; the depths stay bounded and the mass balance closes.
  roetest::Scenario s(40, 3, 1.0);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 40; i++) s.Depth(i, j) = i < 20 ? 1.0 : 0.5;
  testutil::WriteFile(s.dir.File("edges.bci"), "E 0 3 FREE\nW 0 3 QFIX 0.2\n");
  s.extra.push_back("bcifile edges.bci");
  s.extra.push_back("massint 1");
  const testutil::RunResult r = s.Run(20.0, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> errors = VolumeErrors(testutil::ReadFile(s.Out("res.mass")));
  ASSERT_GE(errors.size(), 20u);
  for (const double e : errors) EXPECT_LT(std::fabs(e), 1e-3);  // false for NaN
  int nc, nr;
  const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
  ASSERT_EQ(h.size(), s.depth.size());
  for (const double d : h) {
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_LT(d, 1.5);
  }
}
