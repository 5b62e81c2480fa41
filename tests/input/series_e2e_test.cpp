// Text inputs through the built program: malformed files end the run with
// their message and a non-zero status, never a crash; good ones deliver the
// water that their series describe.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A flat closed 5 x 4 basin of 10 m cells (ground 0) and a parameter file
// with extra lines; the input files are written into dir first.
testutil::RunResult RunWith(const testutil::TempDir& dir, const std::string& extra) {
  testutil::WriteFile(dir.File("dem.asc"),
                      testutil::AsciiRaster(5, 4, 0, 0, 10, std::vector<double>(20, 0.0)));
  testutil::WriteFile(dir.File("run.par"), "DEMfile dem.asc\nsim_time 20\nsaveint 10\nmassint 5\n"
                                           "acceleration\ninitial_tstep 0.05\nresroot out\n" +
                                               extra);
  return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
}

// (time, volume) of every line of the mass-balance file.
std::vector<std::pair<double, double>> Volumes(const std::string& path) {
  std::vector<std::pair<double, double>> rows;
  for (const testutil::MassLine& m : testutil::ReadMass(path)) rows.emplace_back(m.t, m.volume);
  return rows;
}

// Runs to the end time; the (time, volume) rows of its mass-balance file.
std::vector<std::pair<double, double>> RunToEnd(const testutil::TempDir& dir,
                                                const std::string& extra) {
  const testutil::RunResult r = RunWith(dir, extra);
  EXPECT_EQ(r.status, 0) << r.out;
  const auto rows = Volumes(dir.File("out.mass"));
  EXPECT_FALSE(rows.empty());
  if (!rows.empty()) {
    EXPECT_NEAR(rows.back().first, 20.0, 1e-9);
  }
  return rows;
}

TEST(SeriesInputsEndToEnd, BadTextFilesEndTheRunWithTheirMessage) {
  struct Case {
    const char* par;
    const char* file;
    std::string content;
    const char* message;
    bool on_stderr;  // also on standard error
  };
  const std::string bci = "W 0 40 QVAR in1\n";
  const Case cases[] = {
      {"bcifile none.bci\n", "", "", "ERROR: Loading boundary condition IDs. Aborting.\tnone.bci",
       true},
      {"bcifile b.bci\n", "b.bci", "N 0 50 QVAR " + std::string(100, 'q') + "\n",
       "ERROR: series name longer than 79 characters", true},
      {"bcifile b.bci\nbdyfile t.bdy\n", "t.bdy", "title\nin1\n3 seconds\n1 0\n2 1\n",
       "Time Series 'count' is greater than the number of values in the file t.bdy", false},
      {"bcifile b.bci\nbdyfile t.bdy\n", "t.bdy", "title\nin1\n2 seconds\n1 0\n2 0\n",
       "Time Series invalid time values - times should be in increasing order. t.bdy", false},
      {"bcifile b.bci\nbdyfile none.bdy\n", "", "",
       "ERROR: Loading time varying boundary conditions. Aborting.\tnone.bdy", true},
      {"rainfall r.txt\n", "r.txt", "title\n2 hours\n36 0\n36\n", "Invalid Time Series r.txt",
       false},
      {"evaporation e.txt\n", "e.txt", "title\n# only a comment\n", "Invalid Time Series e.txt",
       false},
      {"weirfile w.txt\n", "w.txt", "1\n-5 15 W 0.5 1 0.8\n", "ERROR: Invalid weir coordinate: 0",
       true},
      {"weirfile w.txt\n", "w.txt", "2\n15 15 W 0.5 1 0.8\n", "ERROR: Weir file expects more lines",
       true},
      {"stagefile s.txt\n", "s.txt", "2\n5 5\n", "ERROR: s.txt: stage point 2 has no readable x",
       true},
      {"gaugefile g.txt\n", "g.txt", "1\n5 5 N\n", "ERROR: g.txt: gauge 1 needs x, y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("b.bci"), bci);
    if (c.file[0] != '\0') testutil::WriteFile(dir.File(c.file), c.content);
    const testutil::RunResult r = RunWith(dir, c.par);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, c.message)) << r.out;
    EXPECT_EQ(Contains(r.err, c.message), c.on_stderr) << r.err;
  }
}

TEST(SeriesInputsEndToEnd, PointInflowFollowsItsHydrograph) {
  // A ramp from 0 to 0.2 m2/s over 20 s at one point of a closed basin: the
  // basin holds dx * integral = 10 * 0.005 t^2 m3, less the half step that a
  // step-by-step sum of the rising rate misses (dt/2 * dx * q(t)).
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("run.bci"), "P 25 25 QVAR ramp\n");
  testutil::WriteFile(dir.File("run.bdy"), "inflow hydrograph\nramp\n2 seconds\n0 0\n0.2 20\n");
  for (const auto& [t, volume] : RunToEnd(dir, "bcifile run.bci\nbdyfile run.bdy\n")) {
    const double exact = 10 * 0.005 * t * t;
    EXPECT_NEAR(volume, exact, 0.025 * 10 * 0.01 * t + 1e-3) << "t = " << t;
  }
}

TEST(SeriesInputsEndToEnd, RainfallInMillimetresPerHourFillsTheBasin) {
  // 36 mm/h on 2000 m2 for 20 s: 1e-5 m/s x 2000 m2 x 20 s = 0.4 m3.
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("rain.txt"), "steady rain\n2 minutes\n36 0\n36 10\n");
  const auto rows = RunToEnd(dir, "rainfall rain.txt\n");
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back().second, 0.4, 1e-4);
}

}  // namespace
