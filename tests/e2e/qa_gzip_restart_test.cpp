// A compressed run stopped at a checkpoint and continued: the continued
// series files keep the whole history, as the uninterrupted run's do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using testutil::RunResult;

// A sloping 6 x 3 bed fed by a point inflow at its top end, one stage point.
struct FedSlope {
  testutil::TempDir dir;
  FedSlope() {
    std::vector<double> dem;
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 6; i++) dem.push_back(1.0 - 0.1 * i);
    testutil::WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(6, 3, 0, 0, 10, dem));
    testutil::WriteFile(dir.File("in.bci"), "P 5 15 QFIX 0.02\n");
    testutil::WriteFile(dir.File("stage.txt"), "1\n45 15\n");
    testutil::WriteFile(dir.File("run.par"),
                        "DEMfile dem.asc\nresroot res\ndirroot out\nacceleration\nsim_time 200\n"
                        "initial_tstep 1\nsaveint 100\nmassint 20\nbcifile in.bci\nstagefile stage.txt\n"
                        "checkpoint 0.000001\ngzip\n");
  }
  RunResult Run(std::vector<std::string> args = {}) const {
    args.push_back("run.par");
    return testutil::RunTidewell(args, dir.path, {"OMP_NUM_THREADS=1"});
  }
  std::string Unpacked(const std::string& name) const {
    const RunResult r = testutil::Run("/usr/bin/env", {"gzip", "-d", "-c", dir.File("out/" + name + ".gz")});
    EXPECT_EQ(r.status, 0) << name << r.err;
    return r.out;
  }
};

std::string Without(std::string text, const std::string& part) {
  const size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

TEST(QaGzipRestart, ContinuedCompressedSeriesKeepTheLinesBeforeTheRestart) {
  FedSlope whole;
  RunResult r = whole.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string mass = whole.Unpacked("res.mass"), stage = whole.Unpacked("res.stage");

  FedSlope split;
  r = split.Run({"-sim_time", "100"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = split.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(testutil::FileExists(split.dir.File("out/res.mass")));

  const std::string banner = std::string(55, '#') + " Checkpoint restart " + std::string(56, '#') + "\n";
  const std::string header = "Time         Tstep      MinTstep   NumTsteps    Area         Vol         Qin"
                             "         Hds        Qout          Qerror       Verror       Rain-(Inf+Evap)\n";
  const std::string continued_mass = split.Unpacked("res.mass");
  ASSERT_NE(continued_mass.find(banner), std::string::npos) << continued_mass;
  // Apart from the restart lines, the continued files are the uninterrupted ones.
  EXPECT_EQ(Without(continued_mass, banner + header), mass);
  EXPECT_EQ(Without(split.Unpacked("res.stage"), banner), stage);
}

}  // namespace
