// River warnings that the same cause would repeat for every cell or every
// channel step are said once, with a count, through the binary with and
// without -v: the flat cells of a kinematic segment, and the diffusive
// steps whose shortest sub-step follows the kinematic rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/river_scenario.h"

using rivere2e::RunIn;
using testutil::TempDir;

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The whole line of text that holds part.
std::string LineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "";
  const size_t from = text.rfind('\n', at);
  const size_t begin = from == std::string::npos ? 0 : from + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

// The straight reach (20 m cells, bed falling 0.001 per metre) levelled at
// 9.4 m from chainage 600 m to its end at 1180 m: cells 30 to 59 are flat,
// and the kinematic solver gives them the segment's other slope, 0.001.
TEST(RiverWarnings, FlatCellsOfASegmentAreSaidInOneLine) {
  TempDir dir;
  rivere2e::WriteStraightReach(dir, "", "sim_time 60\nsaveint 60\n");
  testutil::WriteFile(dir.File("reach.river"),
                      "3\n10 50 10 0.03 10.0 QFIX 10\n610 50 10 0.03 9.4\n1190 50 10 0.03 9.4\n");
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "-v" : "quiet");
    const testutil::RunResult r = RunIn(dir, verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "flat bed"), 1) << r.out;
    EXPECT_EQ(Count(r.out, "WARNING: flat bed at cell 30 of channel segment 0: using the slope 0.00100000 there. "
                           "(30 flat cells in this segment take that slope)\n"),
              1)
        << r.out;
  }
}

// Two equal rivers whose foot ratings were typed with the columns swapped
// (the level falls as the discharge rises): once the foot has drained to
// the rating, no diffusive solve converges and every channel step of each
// river ends by the kinematic rule.  The first is said when it happens; at
// the end of the run the total counts every channel step from then on, per
// river, the same with one and with four threads.
TEST(RiverWarnings, UnconvergedDiffusiveStepsAreSaidOnceWithTheirCount) {
  TempDir dir;
  testutil::WriteFile(dir.File("reach.bdy"), "swapped rating\nrating\n2 seconds\n12 0\n8.9 20\n");
  rivere2e::WriteStraightReach(dir, "", "");
  for (const char* y : {"70", "30"})
    testutil::WriteFile(dir.File(std::string("r") + y + ".river"), std::string("2\n10 ") + y +
                                                                      " 10 0.03 10.0 QFIX 10\n1190 " + y +
                                                                      " 10 0.03 8.82 RATE rating\n");
  testutil::WriteFile(dir.File("rivers.list"), "2\nr70.river\nr30.river\n");
  const std::string once = "did not converge at t=";
  const std::string total = "WARNING: diffusive channel did not converge in the shortest sub-step: ";
  for (const int every : {1, 3}) {
    SCOPED_TRACE(every);
    // Floodplain steps of 10 s (the floodplain stays dry), channel steps
    // every `every` of them.
    testutil::WriteFile(dir.File("run.par"), "DEMfile reach.asc\nresroot res\nmultiriverfile rivers.list\n"
                                             "bdyfile reach.bdy\ninitial_tstep 10\nmassint 60\nsim_time 600\n"
                                             "saveint 600\ndiffusive\nch_start_h 1\nts_multiple " +
                                                 std::to_string(every) + "\n");
    std::string said;
    for (const int threads : {1, 4}) {
      for (const bool verbose : {false, true}) {
        SCOPED_TRACE(std::to_string(threads) + (verbose ? " threads, -v" : " threads"));
        const testutil::RunResult r =
            RunIn(dir, verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{}, threads);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(Count(r.out, once), 1) << r.out;
        ASSERT_EQ(Count(r.out, total), 1) << r.out;
        const size_t at = r.out.find(once);
        const double first = std::stod(r.out.substr(at + once.size()));
        EXPECT_NE(r.out.find("WARNING: diffusive channel 0 " + once), std::string::npos) << r.out;
        // Channel steps at first, first + 10 every, ... up to 600 s.
        const double step = 10.0 * every;
        const long steps = std::lround((600.0 - first) / step) + 1;
        ASSERT_GT(first, 0.0);
        EXPECT_NEAR(std::fmod(first, step), 0.0, 1e-9);
        char expected[300];
        snprintf(expected, sizeof(expected),
                 "%s%ld times in all (channel 0: %ld, channel 1: %ld), the first at t=%.3f; those sub-steps "
                 "followed the kinematic rule.\n",
                 total.c_str(), 2 * steps, steps, steps, first);
        EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
        const std::string lines = LineWith(r.out, once) + "\n" + LineWith(r.out, total);
        if (said.empty()) said = lines;
        EXPECT_EQ(lines, said);
      }
    }
  }
}

}  // namespace
