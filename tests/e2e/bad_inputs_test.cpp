// Bad inputs through the program: each ends the run with an error that
// names its file, keyword or value, and a non-zero status, before any
// result is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Handed to the program on each run in this file, so that a case asks for the same team of two
// threads on any machine.
const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

// A plane of 6 x 4 cells of 10 m falling 0.1 m per cell to the east, fed on
// its west edge and draining freely to the east, with a folder named folder
// beside the inputs.
struct Plane {
  // Each Plane has a folder of its own, so a result file found in it comes from a run of that
  // Plane and not from an earlier case.
  TempDir dir;
  Plane() {
    std::vector<double> dem(24);
    // Cells are stored row by row, so c % 6 is the column: cells 0 to 5 fall from 1.0 to 0.5, and
    // cell 6 starts the next row at 1.0 again.
    for (int c = 0; c < 24; c++) dem[c] = 1.0 - 0.1 * (c % 6);
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(6, 4, 0, 0, 10, dem));
    // Four rows of 10 m make each side edge 40 m long, so 0 to 40 covers it whole.
    WriteFile(dir.File("run.bci"), "W 0 40 QFIX 0.5\nE 0 40 FREE\n");
    mkdir(dir.File("folder").c_str(), 0755);
  }
  // The parameter file is written anew on each call, even when args name something else to run.
  // The extra lines come after the basic ones, so a keyword may stand twice: cases such as
  // "bcifile folder" count on the later line taking effect. Each extra line needs its own line
  // end.
  RunResult Run(const std::string& extra,
                const std::vector<std::string>& args = {"run.par"}) const {
    WriteFile(
        dir.File("run.par"),
        "DEMfile dem.asc\nbcifile run.bci\nsim_time 60\nsaveint 30\nmassint 10\nacceleration\n" +
            extra);
    return testutil::RunTidewell(args, dir.path, kEnv);
  }
};

// Index at counts from 0, row by row, and must stay below 24; a negative one leaves the grid
// uniform. Messages count columns and rows from 1: cell 9 is column 9 % 6 + 1 = 4, row 9 / 6 + 1 =
// 2.
std::string Grid(double value, int at = -1, double there = 0.0) {
  std::vector<double> v(24, value);
  if (at >= 0) v[at] = there;
  return testutil::AsciiRaster(6, 4, 0, 0, 10, v);
}

// Cells are indexed as in Grid, but at has no default: cell 13 is column 2, row 3. The values are
// written with six decimals, so a smaller difference would be lost.
std::string PorosityGrid(double value, int at, double there) {
  std::string text = "PFIX\n";
  for (int c = 0; c < 24; c++) text += std::to_string(c == at ? there : value) + " ";
  return text + "\n";
}

struct BadInput {
  const char* name;
  std::string extra;                                       // parameter lines
  std::vector<std::pair<std::string, std::string>> files;  // written beside the inputs
  std::vector<std::string> args;                           // command line (default run.par)
  // Looked for as a part of the output, so it may stop before the end of the printed line. Whether
  // it begins with "ERROR:" also decides if standard error is checked.
  std::string message;
};

std::vector<BadInput> Cases() {
  // Some values are chosen for the check they reach: 1e308 still fits a double, so theta fails on
  // its range, while 1e400 does not, so gravity already fails on being read. QFIX 1e6 is the bound
  // itself, which is refused too.
  return {
      {"depththresh -1", "depththresh -1\n", {}, {}, "ERROR: depththresh must be greater than 0"},
      {"depththresh 0", "depththresh 0\n", {}, {}, "ERROR: depththresh must be greater than 0"},
      {"momentumthresh 0",
       "momentumthresh 0\n",
       {},
       {},
       "ERROR: momentumthresh must be greater than 0"},
      {"theta 1e308", "theta 1e308\n", {}, {}, "ERROR: theta must lie between 0 and 1"},
      {"theta -0.1", "theta -0.1\n", {}, {}, "ERROR: theta must lie between 0 and 1"},
      {"gravity 0", "gravity 0\n", {}, {}, "ERROR: gravity must be a finite number greater than 0"},
      {"gravity -9.81",
       "gravity -9.81\n",
       {},
       {},
       "ERROR: gravity must be a finite number greater than 0"},
      {"gravity not finite", "gravity 1e400\n", {}, {}, "error reading decimal param gravity"},
      {"fpfric -0.02", "fpfric -0.02\n", {}, {}, "ERROR: fpfric must not be negative"},
      {"negative Manning's n",
       "manningfile n.asc\n",
       {{"n.asc", Grid(0.03, 9, -0.03)}},
       {},
       "ERROR: manningfile: Manning's n -0.03 at column 4, row 2"},
      {"porosity above 1",
       "porfile p.por\n",
       {{"p.por", PorosityGrid(0.5, 13, 1.25)}},
       {},
       "porfile: porosity 1.25 at column 2, row 3"},
      {"porosity below 0",
       "porfile p.por\n",
       {{"p.por", PorosityGrid(0.5, 0, -0.5)}},
       {},
       "porfile: porosity -0.5 at column 1, row 1"},
      {"two billion porosity levels",
       "porfile p.por\n",
       {{"p.por", "PVAR\nlevels 2000000000\nmaxheight 1\nstep 1\n0 1 1 1 1\n"}},
       {},
       "porosity file too short for its level count"},
      {"folder as bcifile",
       "bcifile folder\n",
       {},
       {},
       "ERROR: bcifile folder is not a regular file"},
      {"folder as bdyfile",
       "bdyfile folder\n",
       {},
       {},
       "ERROR: bdyfile folder is not a regular file"},
      {"folder as DEMfile",
       "DEMfile folder\n",
       {},
       {},
       "ERROR: DEMfile folder is not a regular file"},
      {"folder as startfile",
       "startfile folder\n",
       {},
       {},
       "ERROR: startfile folder is not a regular file"},
      {"folder as stagefile",
       "stagefile folder\n",
       {},
       {},
       "ERROR: stagefile folder is not a regular file"},
      {"folder as parameter file",
       "",
       {},
       {"folder"},
       "ERROR: parameter file 'folder' is not a regular file"},
      {"QFIX 1e300",
       "bcifile big.bci\n",
       {{"big.bci", "W 0 40 QFIX 1e300\n"}},
       {},
       "ERROR: bcifile big.bci: QFIX value 1e+300 must be below 1e6 in magnitude"},
      {"QFIX 1e6",
       "bcifile big.bci\n",
       {{"big.bci", "W 0 40 QFIX 1e6\n"}},
       {},
       "ERROR: bcifile big.bci: QFIX value 1e+06 must be below 1e6 in magnitude"},
      {"huge bdy value",
       "bcifile var.bci\nbdyfile big.bdy\n",
       {{"var.bci", "W 0 40 QVAR flood\n"}, {"big.bdy", "title\nflood\n2 seconds\n1 0\n1e30 60\n"}},
       {},
       "ERROR: bdyfile big.bdy: QVAR series flood value 1e+30 must be below 1e6 in magnitude"},
      {"start depth 1e30",
       "startfile s.asc\n",
       {{"s.asc", Grid(0.5, 7, 1e30)}},
       {},
       "ERROR: startfile s.asc: depth 1e+30 at column 2, row 2 (counted"},
      {"compare_results on missing folders",
       "",
       {},
       {"-compare_results", "nowhere1", "nowhere2", ".wd"},
       "ERROR: compare_results folder nowhere1 does not exist or is not a folder"},
      {"compare_results with the second folder missing",
       "",
       {},
       {"-compare_results", "folder", "nowhere2", ".wd"},
       "ERROR: compare_results folder nowhere2 does not exist or is not a folder"},
  };
}

TEST(BadInputs, EachEndsWithItsMessageAndANonZeroStatus) {
  for (const BadInput& c : Cases()) {
    // A new Plane for each case keeps the files of one case out of the next.
    Plane plane;
    for (const auto& file : c.files) WriteFile(plane.dir.File(file.first), file.second);
    const RunResult r = c.args.empty() ? plane.Run(c.extra) : plane.Run(c.extra, c.args);
    // Exactly 255 is wanted, so a run that ends with some other non-zero status fails here too.
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
    // Errors of this program's own wording go to standard error as well.
    if (c.message.rfind("ERROR:", 0) == 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
    // The absence means something because the sound run below, with the same basic parameters,
    // does leave a res.mass.
    EXPECT_FALSE(FileExists(plane.dir.File("res.mass"))) << c.name;
  }
}

TEST(BadInputs, TheSamePlaneRunsWhenItsInputsAreSound) {
  // The cases above differ from this run by their one bad input only.
  Plane plane;
  // Cell 9 is the one that holds -0.03 in the negative case; zero is accepted there.
  WriteFile(plane.dir.File("n.asc"), Grid(0.03, 9, 0.0));
  // The largest whole number below the 1e6 bound, so this run and the QFIX 1e6 case hold the limit
  // from both sides.
  WriteFile(plane.dir.File("ok.bci"), "W 0 40 QFIX 999999\nE 0 40 FREE\n");
  // Theta 0 is the lower end of its range and still allowed, unlike a depththresh of 0, for which
  // a small positive value stands here.
  const RunResult r =
      plane.Run("manningfile n.asc\ntheta 0\ndepththresh 0.0001\nsim_time 1\nbcifile ok.bci\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(FileExists(plane.dir.File("res.mass")));
}

TEST(BadInputs, NetcdfRequestWarnsAndWritesAsciiRasters) {
  Plane plane;
  // The request must not end the run: the status stays 0 and the warning is the only sign in the
  // output that is checked.
  const RunResult r = plane.Run("netcdf_out\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("WARNING: NetCDF selected but not enabled in this build\n"),
            std::string::npos)
      << r.out;
  int ncols = 0, nrows = 0;
  std::vector<double> depth;
  // Reading the raster back shows that it is ASCII and has the size of the elevation grid; the
  // depths themselves are not compared.
  EXPECT_TRUE(testutil::ReadAsciiRaster(plane.dir.File("res-0001.wd"), &ncols, &nrows, &depth));
  EXPECT_EQ(ncols, 6);
  EXPECT_EQ(nrows, 4);
}

}  // namespace
