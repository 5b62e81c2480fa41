// Grid inputs through the built program: bad files end the run with their
// message on both streams and a non-zero status, never a crash; good ones
// load the water that the physics expects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/grid_fixtures.h"

using gridtest::BinaryRaster;
using gridtest::Put;
using testutil::AsciiRaster;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A flat 5 x 4 terrain of 10 m cells and a parameter file with extra lines.
testutil::RunResult RunWith(const testutil::TempDir& dir, const std::string& extra) {
  if (!testutil::FileExists(dir.File("dem.asc")))
    Put(dir, "dem.asc", AsciiRaster(5, 4, 0, 0, 10, std::vector<double>(20, 0.0)));
  Put(dir, "run.par", "DEMfile dem.asc\nsim_time 20\nsaveint 10\nmassint 10\n" + extra);
  return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
}

TEST(GridInputsEndToEnd, BadFilesEndTheRunWithTheirMessage) {
  const std::string header = "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  const std::string ones = "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n";
  struct Case {
    const char* par;  // lines after the base parameter file (a later line wins)
    const char* file;
    std::string content;
    const char* message;
  } cases[] = {
      {"DEMfile none.asc\n", "", "", "ERROR: Loading DEM. Aborting.\tnone.asc"},
      {"", "dem.asc", header + "0 0 0 0 0\n0 0 0\n", "raster holds fewer values than its header states"},
      {"manningfile n.asc\n", "n.asc", AsciiRaster(3, 4, 0, 0, 10, std::vector<double>(12, 0.03)),
       "raster is 3x4 but the terrain is 5x4"},
      {"startfile s.asc\n", "s.asc", header + ones + "1 1 1 1 x\n", "raster value is not a number"},
      {"binarystartfile s.bin\n", "s.bin", BinaryRaster(5, 4, 0, 0, 10, -9999, std::vector<double>(20, 1.0), -1),
       "length mismatch"},
      {"porfile none.por\n", "", "", "ERROR: Loading porosity data. Aborting.\tnone.por"},
      {"porfile p.por\n", "p.por", "PVAR\nlevels 1\nmax 1\nstep 0.5\n", "porosity level step must be at least 1"},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    if (c.file[0] != '\0') Put(dir, c.file, c.content);
    const testutil::RunResult r = RunWith(dir, c.par);
    EXPECT_EQ(r.status, 255) << c.message << "\n" << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(Contains(r.out, c.message)) << r.out;
  }
}

// Volume of the first mass-balance line (column 6).
double FirstVolume(const std::string& mass_path) {
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(mass_path);
  return mass.empty() ? -1.0 : mass.front().volume;
}

TEST(GridInputsEndToEnd, StartSurfaceFillsTheBasinToItsLevel) {
  // A level water surface at 1 m over ground at 0 m, 0.5 m and 2 m, with one
  // no-data (wall) cell: the wall and the island hold nothing, so the lake
  // holds 100 m2 x (10 x 1 + 6 x 0.5) and stays at rest.
  std::vector<double> dem(20, 0.0);
  for (int k = 10; k < 16; k++) dem[k] = 0.5;
  dem[17] = 2.0;
  dem[18] = dem[19] = 2.0;
  dem[16] = -9999;
  const double expected = 100.0 * (10 * 1.0 + 6 * 0.5);
  for (const bool binary : {false, true}) {
    testutil::TempDir dir;
    Put(dir, "dem.asc", AsciiRaster(5, 4, 0, 0, 10, dem));
    const std::vector<double> surface(20, 1.0);
    if (binary)
      Put(dir, "s.bin", BinaryRaster(5, 4, 0, 0, 10, -9999, surface));
    else
      Put(dir, "s.asc", AsciiRaster(5, 4, 0, 0, 10, surface));
    const testutil::RunResult r =
        RunWith(dir, std::string(binary ? "binarystartfile s.bin\n" : "startfile s.asc\n") + "startelev\nacceleration\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NEAR(FirstVolume(dir.File("res.mass")), expected, 1e-6) << binary;
  }
}

}  // namespace
