// Mistyped input through the built program: each mistake is said in one
// line beginning "WARNING:" (the run goes on, its results those of the input
// without the mistake) or "ERROR:" (the run stops), with and without -v.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::FolderBytes;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Model::Run passes this to each run, so the two runs whose files are compared byte for byte use
// the same number of threads.
const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". Zero means the text is absent, and one means it was said without being repeated.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A valley of 10 x 6 cells of 10 m falling 0.1 m per cell to the east, fed
// by an inflow on its west edge and draining freely on its east edge.
std::string Terrain() {
  std::vector<double> z;
  // Row by row, 10 values each, giving the 60 values that a 10 x 6 raster needs. The level depends
  // on the column alone, from 10.0 in the west to 9.1 in the east, so every row is the same.
  for (int row = 0; row < 6; row++)
    for (int col = 0; col < 10; col++) z.push_back(10.0 - 0.1 * col);
  return testutil::AsciiRaster(10, 6, 0.0, 0.0, 10.0, z);
}

const char kPar[] =
    "DEMfile dem.asc\nacceleration\nsim_time 300\ninitial_tstep 1\nsaveint 150\nmassint 60\n"
    "dirroot out\nbcifile bc.bci\nbdyfile bc.bdy\n";
const char kBci[] = "W 0 60 QVAR inflow\nE 0 60 FREE\n";
// After the title come the series name, which must match the word after QVAR in kBci, the sample
// count with its unit, and then pairs of value and time. The inflow rises from 0 to 0.05 over the
// first 100 s and holds until 300 s, the sim_time of kPar.
const char kBdy[] = "inflow per metre of edge\ninflow\n3 seconds\n0.0 0\n0.05 100\n0.05 300\n";
// A straight channel along row 2, bed 1 m below the terrain.
const char kRiver[] = "2\n5 25 4 0.035 9.0\n95 25 4 0.035 8.1\n";

// One model folder: the files above, each replaceable, and extra files.
struct Model {
  TempDir dir;
  // Must be called before Run, which names only run.par. The extra files are written last, so one
  // that shares a name with a standard file replaces it.
  void Write(const std::string& par, const std::string& bci, const std::string& bdy,
             const std::vector<std::pair<std::string, std::string>>& extra) const {
    WriteFile(dir.File("dem.asc"), Terrain());
    WriteFile(dir.File("run.par"), par);
    WriteFile(dir.File("bc.bci"), bci);
    WriteFile(dir.File("bc.bdy"), bdy);
    for (const auto& f : extra) WriteFile(dir.File(f.first), f.second);
  }
  // The arguments are taken by value because the list is extended here. With -v, {"-saveinterval",
  // "100"} becomes -v -saveinterval 100 run.par: the switch goes first, so it cannot come between
  // a keyword and its value, and the parameter file goes last.
  RunResult Run(std::vector<std::string> args, bool verbose) const {
    if (verbose) args.insert(args.begin(), "-v");
    args.push_back("run.par");
    return testutil::RunTidewell(args, dir.path, kEnv);
  }
};

// The rows of Mistakes() fill these fields by position, so a field added or moved here has to be
// added or moved in every row.
struct Mistake {
  const char* what;
  // Complete file texts, not additions to the standard ones.
  std::string par, bci, bdy;
  // Written for the mistaken model and for its twin alike, so one row can carry files for both:
  // the rainfall row holds rain.txt for the first and rain_s.txt for the second.
  std::vector<std::pair<std::string, std::string>> files;
  // Given to the mistaken model only; the twin runs without extra arguments.
  std::vector<std::string> args;
  // May hold the mark <dir>, which WithDir replaces with the folder of the model.
  std::string line;  // the one line that says so (a part of it)
  bool error;        // the run stops
  // The same model without the mistake, whose results the run must give;
  // empty par when there is none to compare with.
  std::string twin_par, twin_bci, twin_bdy;
};

// The rows start from the standard texts and append or replace what is mistaken. Where the program
// puts in a value instead of skipping the line, the twin spells that value out: HFIX without a
// level is compared with HFIX -1, and a rainfall unit of sec with seconds. Counts in the messages
// follow from the grid: N 0 100 spans ten cells of 10 m, hence "10 edge cells".
std::vector<Mistake> Mistakes() {
  const std::string par = kPar, bci = kBci, bdy = kBdy;
  const std::string river = std::string(kPar) + "riverfile r.river\n";
  const std::string missing = ": No such file or directory)";
  return {
      {"a mistyped keyword in the parameter file", par + "accelleration\n", bci, bdy, {}, {},
       "WARNING: Unknown parameter ignored: accelleration. (parameter file line 10)\n", false, par, bci, bdy},
      {"a mistyped keyword on the command line", par, bci, bdy, {}, {"-saveinterval", "100"},
       "WARNING: Unknown parameter ignored: saveinterval. (command line argument", false, par, bci, bdy},
      {"a time-series unit word the program does not know", par, bci,
       "title\ninflow\n3 s\n0.0 0\n0.05 100\n0.05 300\n", {}, {},
       "WARNING: Time Series unknown units 's' expect 'seconds', 'minutes', 'hours', 'days' (use input as seconds): "
       "bc.bdy, series inflow\n",
       false, par, bci, bdy},
      {"an unknown unit word in the rainfall file", par + "rainfall rain.txt\n", bci, bdy,
       {{"rain.txt", "rain\n2 sec\n36 0\n36 300\n"}, {"rain_s.txt", "rain\n2 seconds\n36 0\n36 300\n"}}, {},
       "WARNING: Time Series unknown units 'sec' expect 'seconds', 'minutes', 'hours', 'days' (use input as "
       "seconds): rain.txt\n",
       false, par + "rainfall rain_s.txt\n", bci, bdy},
      {"an edge range wholly outside the grid", par, bci + "N 500 900 QFIX 0.1\n", bdy, {}, {},
       "WARNING: .bci file bc.bci: QFIX on N side from 500.000000 to 900.000000 lies wholly outside the grid "
       "(x from 0.000000 to 100.000000), line skipped\n",
       false, par, bci, bdy},
      {"a point boundary off the grid", par, bci + "P 500 30 QFIX 1\n", bdy, {}, {},
       "WARNING: Incorrect boundary condition in .bci file bc.bci: point [500.000000,30.000000] lies off the grid, "
       "line skipped\n",
       false, par, bci, bdy},
      {"an unknown boundary word", par, bci + "S 0 100 FRE\n", bdy, {}, {},
       "WARNING: Incorrect boundary condition in .bci file bc.bci: unknown boundary word 'FRE' on S side, line "
       "skipped\n",
       false, par, bci, bdy},
      {"a .bci value with a zero byte inside, not the number before it", par,
       bci + "N 0 100 QFIX 0.01" + std::string(1, '\0') + "2\n", bdy, {}, {},
       "WARNING: unreadable value or series name in .bci file bc.bci, line skipped\n", false, par, bci, bdy},
      {"an HFIX without its level", par, bci + "N 0 100 HFIX\n", bdy, {}, {},
       "WARNING: .bci file bc.bci: HFIX on N side from 0.000000 to 100.000000 has no value: -1 is used\n", false, par,
       bci + "N 0 100 HFIX -1\n", bdy},
      {"a QVAR edge without its series, once with its count", par, bci + "N 0 100 QVAR rain_in\n", bdy, {}, {},
       "WARNING: bdy rain_in in bci file not found in bdy file - disabled. (10 edge cells)\n", false, par, bci, bdy},
      {"a river point off the grid", river, bci, bdy,
       {{"r.river", "3\n-50 25 4 0.035 9.5\n5 25 4 0.035 9.0\n95 25 4 0.035 8.1\n"}}, {},
       "WARNING: river file r.river, segment 0: 1 of its 3 points lie off the grid (the first: point 0 at "
       "[-50.000000,25.000000]); the channel ends at the grid edge\n",
       false, "", "", ""},
      {"points after the count of the last segment", river, bci, bdy,
       {{"r.river", std::string(kRiver) + "99 25 4 0.035 8.0\n"}}, {},
       "WARNING: river file r.river: text after the last point of segment 0 is ignored (it begins with '99')", false,
       "", "", ""},
      {"an unknown boundary word on a river point", river, bci, bdy,
       {{"r.river", "2\n5 25 4 0.035 9.0 QFX 0.5\n95 25 4 0.035 8.1\n"}}, {},
       "WARNING: river file r.river, segment 0, point 0: unknown boundary word 'QFX' ignored\n", false, "", "", ""},
      {"a Tribs line after the main channel's points", river, bci, bdy,
       {{"r.river", std::string(kRiver) + "Tribs 2\n2\n45 55 2 0.035 9.2\n45 25 2 0.035 8.6 \n"}}, {},
       "ERROR: river file r.river: a Tribs line follows the points of the main channel; it must be the first line of "
       "the file, before the point count of the main channel. Aborting.\n",
       true, "", "", ""},
      {"SGCwidth without SGCbank", par + "SGCwidth w.asc\n", bci, bdy,
       {{"w.asc", testutil::AsciiRaster(10, 6, 0, 0, 10, std::vector<double>(60, 0.0))}}, {},
       "ERROR: SGCbank is required with SGCwidth: name the bank elevation raster with the keyword SGCbank. "
       "Aborting.\n",
       true, "", "", ""},
      {"SGCbank without SGCwidth", par + "SGCbank w.asc\nSGC_enable\n", bci, bdy,
       {{"w.asc", testutil::AsciiRaster(10, 6, 0, 0, 10, std::vector<double>(60, 9.0))}}, {},
       "ERROR: SGCwidth is required with SGCbank: name the channel width raster with the keyword SGCwidth. "
       "Aborting.\n",
       true, "", "", ""},
      {"a stage point off the grid", par + "stagefile p.stage\n", bci, bdy,
       {{"p.stage", "2\n15 25\n150 25\n"}}, {},
       "WARNING: Stage off-image: 2 (point [150.000000,25.000000] of p.stage)\n", false, "", "", ""},
      {"an input named as a result file of the run", par + "resroot p\ndirroot .\nstagefile p.stage\n", bci, bdy,
       {{"p.stage", "1\n15 25\n"}}, {},
       "ERROR: stagefile p.stage has the name of a result file of this run, which would overwrite it: choose another "
       "resroot or dirroot. Aborting.\n",
       true, "", "", ""},
      {"a terrain file that cannot be found", "DEMfile in/dem.asc\n", bci, bdy, {}, {},
       "ERROR: Loading DEM. Aborting.\tin/dem.asc (tried <dir>/in/dem.asc" + missing + "\n", true, "", "", ""},
      {"a boundary series file that cannot be found", par + "bdyfile none.bdy\n", bci, bdy, {}, {},
       "ERROR: Loading time varying boundary conditions. Aborting.\tnone.bdy (tried <dir>/none.bdy" + missing + "\n",
       true, "", "", ""},
  };
}

// The folder is known only once its Model exists, so the table holds a mark instead of the path.
// Only the first mark is replaced, 5 being its length; a line without one comes back unchanged.
std::string WithDir(std::string line, const std::string& dir) {
  const size_t at = line.find("<dir>");
  if (at != std::string::npos) line.replace(at, 5, dir);
  return line;
}

TEST(Warnings, EveryMistakeIsSaidOnceWithAndWithoutVerbose) {
  for (const Mistake& m : Mistakes()) {
    Model model;
    model.Write(m.par, m.bci, m.bdy, m.files);
    const std::string line = WithDir(m.line, model.dir.path);
    // Both runs use the same folder, so the -v run starts with whatever the first one left there.
    for (const bool verbose : {false, true}) {
      const RunResult r = model.Run(m.args, verbose);
      EXPECT_EQ(r.status, m.error ? 255 : 0) << m.what << (verbose ? " (-v)\n" : "\n") << r.out;
      // Exactly one: a message that is missing fails, and so does one that is repeated, for
      // instance once per edge cell or again under -v.
      EXPECT_EQ(Count(r.out, line), 1) << m.what << (verbose ? " (-v)\n" : "\n") << r.out;
      // An error ends the run and goes to standard error as well.
      if (m.error) {
        EXPECT_EQ(Count(r.err, line), 1) << m.what << "\n" << r.err;
      }
    }
  }
}

// The run goes on as if the mistaken line were not there: the same result
// files, byte for byte, as the model without it.
TEST(Warnings, AWarnedRunGivesTheResultsOfTheModelWithoutTheMistake) {
  for (const Mistake& m : Mistakes()) {
    // This also passes over every row that stops the run, since none of those has a twin.
    if (m.twin_par.empty()) continue;
    Model mistaken, twin;
    mistaken.Write(m.par, m.bci, m.bdy, m.files);
    twin.Write(m.twin_par, m.twin_bci, m.twin_bdy, m.files);
    const RunResult a = mistaken.Run(m.args, false);
    const RunResult b = twin.Run({}, false);
    // A failed assertion leaves the whole test, so the remaining mistakes are then not compared.
    ASSERT_EQ(a.status, 0) << m.what << "\n" << a.out;
    ASSERT_EQ(b.status, 0) << m.what << "\n" << b.out;
    // Only out is compared, because the input files beside it differ between the two models by
    // design.
    const auto results = FolderBytes(mistaken.dir.File("out"));
    // Without a minimum, two empty result folders would count as equal.
    EXPECT_GE(results.size(), 4u) << m.what;
    // Compared inside EXPECT_TRUE, so a failure names the mistake without printing the contents of
    // both folders.
    EXPECT_TRUE(results == FolderBytes(twin.dir.File("out"))) << m.what;
  }
}

// Lines of a bci file that set conditions the program knows give no warning.
TEST(Warnings, AModelWithoutMistakesIsQuiet) {
  // The base case for the table: the standard model has to be quiet by itself for a warning in a
  // row above to be put down to that row's mistake.
  Model model;
  model.Write(kPar, kBci, kBdy, {});
  const RunResult r = model.Run({}, false);
  EXPECT_EQ(r.status, 0) << r.out;
  // Searched without the colon, so the word is caught anywhere in the output, not just at the
  // start of a message.
  EXPECT_EQ(Count(r.out, "WARNING"), 0) << r.out;
  EXPECT_EQ(Count(r.out, "ERROR"), 0) << r.out;
}

}  // namespace
