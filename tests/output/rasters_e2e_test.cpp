// The result rasters of a classic run through the binary: their names, and
// ASCII files against their binary twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "output/output_util.h"

namespace {

using testutil::TempDir;
using Names = std::vector<std::string>;

std::string ScenarioFile(const char* name) {
  return std::string(TIDEWELL_TESTS_DIR) + "/output/restart/" + name;
}

// The program starts inside the temporary folder, so relative names such as "resroot res" and
// "DEMfile dem.asc" resolve there, and run.par itself turns up in the folder listing.
testutil::RunResult RunIn(const TempDir& dir, const std::string& par) {
  testutil::WriteFile(dir.File("run.par"), par);
  return testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=1"});
}

// Both runs get the same parameter text and differ just in the binary_out line, so each printed
// value can be held against the double in its twin.
TEST(ResultRastersRun, NamesAndBinaryTwins) {
  std::ostringstream par;
  par << "DEMfile " << ScenarioFile("dem.asc") << "\nbcifile " << ScenarioFile("basin.bci")
      << "\nbdyfile " << ScenarioFile("basin.bdy") << "\nresroot res\nsim_time 500\n"
      << "initial_tstep 5\nmassint 100\nsaveint 250\nfpfric 0.04\nacceleration\nqoutput\n"
      << "hazard\noverpass 300\n";
  TempDir ascii, binary;
  ASSERT_EQ(RunIn(ascii, par.str()).status, 0);
  ASSERT_EQ(RunIn(binary, par.str() + "binary_out\n").status, 0);

  // The save times 0, 250 and 500 s give the snapshot numbers 0000 to 0002, with six rasters each;
  // the other twelve names carry no number and come once per run.
  const Names rasters = {"-0000.Qx", "-0000.Qy", "-0000.Vx", "-0000.Vy", "-0000.elev", "-0000.wd",
                         "-0001.Qx", "-0001.Qy", "-0001.Vx", "-0001.Vy", "-0001.elev", "-0001.wd",
                         "-0002.Qx", "-0002.Qy", "-0002.Vx", "-0002.Vy", "-0002.elev", "-0002.wd",
                         ".inittm",  ".max",     ".maxHaz",  ".maxVc",   ".maxVcd",    ".maxVx",
                         ".maxVy",   ".maxtm",   ".mxe",     ".op",      ".opelev",    ".totaltm"};
  // These three files keep their names under binary_out; the rasters added below gain a trailing
  // b.
  Names expected_ascii = {"res.dem", "res.mass", "run.par"}, expected_binary = expected_ascii;
  for (const std::string& r : rasters) {
    expected_ascii.push_back("res" + r);
    expected_binary.push_back("res" + r + "b");
  }
  // Sorting has to follow the renaming, separately for each list: the b can change the order, as
  // .max comes before .maxHaz but .maxb after .maxHazb.
  std::sort(expected_ascii.begin(), expected_ascii.end());
  std::sort(expected_binary.begin(), expected_binary.end());
  EXPECT_EQ(outtest::ListDir(ascii.path), expected_ascii);
  EXPECT_EQ(outtest::ListDir(binary.path), expected_binary);

  for (const std::string& r : rasters) {
    SCOPED_TRACE(r);
    int ncols = 0, nrows = 0;
    double xll = 0, yll = 0, cs = 0;
    std::vector<double> a;
    ASSERT_TRUE(
        testutil::ReadAsciiRaster(ascii.File("res" + r), &ncols, &nrows, &a, &xll, &yll, &cs));
    const outtest::BinRaster b = outtest::DecodeBinary(binary.File("res" + r + "b"));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.ncols, ncols);
    EXPECT_EQ(b.nrows, nrows);
    EXPECT_NEAR(b.xll, xll, 1e-6);
    EXPECT_NEAR(b.yll, yll, 1e-6);
    EXPECT_EQ(b.cellsize, cs);
    ASSERT_EQ(b.values.size(), a.size());
    // Three decimals put the text up to 0.0005 away from the double; 5.1e-4 leaves a little room
    // for the conversion back.
    for (size_t k = 0; k < a.size(); k++) EXPECT_NEAR(a[k], b.values[k], 5.1e-4) << k;
  }
}

// One snapshot per one-second step of a dry 2 x 2 grid: the numbers run on
// past 9999 without leading zeros.
TEST(ResultRastersRun, SnapshotNumbersPast9999) {
  TempDir dir;
  testutil::WriteFile(dir.File("dem.asc"),
                      testutil::AsciiRaster(2, 2, 0.0, 0.0, 10.0, {1.0, 2.0, 3.0, 4.0}));
  ASSERT_EQ(RunIn(dir,
                  "DEMfile dem.asc\nresroot res\nsim_time 10001.5\ninitial_tstep 1\n"
                  "massint 100000\nsaveint 1\nelevoff\n")
                .status,
            0);
  // The names straddle the change from four digits to five: zeros pad a number up to four digits,
  // and beyond that it just grows.
  for (const char* name : {"res-0000.wd", "res-9999.wd", "res-10000.wd", "res-10001.wd"})
    EXPECT_TRUE(testutil::FileExists(dir.File(name))) << name;
  EXPECT_FALSE(testutil::FileExists(dir.File("res-10002.wd")));
  EXPECT_FALSE(testutil::FileExists(dir.File("res-00010000.wd")));
}

}  // namespace
