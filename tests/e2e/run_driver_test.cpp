// The program from the command line: start-up, the parameter file and its
// overrides, result naming, the log, the result folder, restarts and the
// shutdown of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Small runs need few threads; a busy machine makes many threads slow.
const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

const std::string kBanner =
    "***************************\n"
    " TIDEWELL version 7.0.1 (double)\n";
const std::string kBannerEnd =
    "Rectangular channels only.\n"
    "_CALCULATE_Q_MODE 1.\n"
    "***************************\n\n";

RunResult Tidewell(const std::vector<std::string>& args, const std::string& cwd) {
  return testutil::RunTidewell(args, cwd, kEnv);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A flat 5 x 4 basin of 10 m cells holding a lake 1 m deep: closed edges,
// nothing in or out, so the water stays at rest.
struct Lake {
  TempDir dir;
  Lake() {
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(5, 4, 0, 0, 10, std::vector<double>(20, 0.0)));
    WriteFile(dir.File("start.asc"), testutil::AsciiRaster(5, 4, 0, 0, 10, std::vector<double>(20, 1.0)));
  }
  // Parameter file run.par: the lake plus extra lines.
  void Par(const std::string& extra) const {
    WriteFile(dir.File("run.par"),
              "DEMfile dem.asc\nstartfile start.asc\nacceleration\nsim_time 100\nsaveint 50\nmassint 25\n" + extra);
  }
  RunResult Run(std::vector<std::string> args = {}) const {
    args.push_back("run.par");
    return Tidewell(args, dir.path);
  }
  std::string Path(const std::string& name) const { return dir.File(name); }
};

}  // namespace

TEST(DriverStartup, NoArgumentPrintsBannerAndFails) {
  TempDir dir;
  const RunResult r = Tidewell({}, dir.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kBanner + kBannerEnd + "no parameter file specified\n");
}

TEST(DriverStartup, VersionPrintsTheBannerOnly) {
  TempDir dir;
  RunResult r = Tidewell({"-version"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kBannerEnd);
  // Anywhere on the line, and with -v the build lines as well.
  r = Tidewell({"-v", "-version", "missing.par"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0u);
  EXPECT_TRUE(Contains(r.out, "\nCPU instructions used:"));
  EXPECT_TRUE(Contains(r.out, kBannerEnd));
  EXPECT_FALSE(Contains(r.out, "missing.par"));
}

TEST(DriverStartup, LastArgumentWithHyphenIsNeverTheParameterFile) {
  Lake lake;
  lake.Par("");
  const RunResult r = Tidewell({"run.par", "-v"}, lake.dir.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.out, "no parameter file specified\n"));
  EXPECT_FALSE(FileExists(lake.Path("res.mass")));
}

TEST(DriverStartup, MissingParameterFileIsReportedOnBothStreams) {
  TempDir dir;
  const RunResult r = Tidewell({"absent.par"}, dir.path);
  EXPECT_EQ(r.status, 255);
  // The path tried is the one resolved from the folder the program runs in.
  const std::string line = "ERROR: Parameter file 'absent.par' not found. Aborting. (tried " + dir.File("absent.par") +
                           ": No such file or directory)\n";
  EXPECT_TRUE(Contains(r.out, line)) << r.out;
  EXPECT_EQ(r.err, line);
}

TEST(DriverStartup, MalformedValueNamesKeywordAndLine) {
  Lake lake;
  WriteFile(lake.Path("run.par"), "# lake\nDEMfile dem.asc\nmassint ten\n");
  RunResult r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.out, "error reading decimal param massint line: 3\n")) << r.out;
  // On the command line the argument index stands for the line.
  lake.Par("");
  r = lake.Run({"-v", "-saveint", "1x"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.out, "error reading decimal param saveint line: 2\n")) << r.out;
}

TEST(DriverStartup, EndlessOrUnbuiltSettingsAreRejected) {
  const struct {
    const char* extra;
    int status;
    const char* message;
  } cases[] = {
      {"saveint 0\n", 255, "ERROR: saveint must be greater than 0"},
      {"initial_tstep -1\n", 255, "ERROR: initial_tstep must be greater than 0"},
      {"riverfile r.river\n", 255, "ERROR: Loading Rivers. Aborting.\tr.river"},
      {"latlong\n", 1, "\nWARNING: Latlong must be used with subgrid model. Aborting...\n\n"},
      {"adaptoff\n", 1, "Incompatible timestep functions chosen (adaptoff and acceleration)"},
  };
  for (const auto& c : cases) {
    Lake lake;
    lake.Par(c.extra);
    const RunResult r = lake.Run();
    EXPECT_EQ(r.status, c.status) << c.extra;
    EXPECT_TRUE(Contains(r.out, c.message)) << c.extra << r.out;
    EXPECT_FALSE(FileExists(lake.Path("res.mass"))) << c.extra;
  }
}

TEST(DriverRun, VerboseMessagesFollowTheRunOrder) {
  Lake lake;
  lake.Par("checkpoint 2\nsteady\ninfiltration 0.000001\n");
  const RunResult r = lake.Run({"-v", "-massint", "20"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> in_order = {
      "Loading parameters... 'run.par'\n",
      "Reading parameters done.\n\nReading command line.\n",
      "massint = 20.000\n",
      "Reading command line done.\n\n",
      "Running in checkpointing mode: frequency 2.000000 hours\n",
      "\nWARNING: simulation will stop on steady-state (tolerance: 0.000500), or after 100.0s.\n",
      "\nStart Date: ",
      "Floodplain infiltration set at: 0.0000010000 ms-1\n\n",
      " - checkpoint output file: res.chkpnt\n",
      "\nFinish Date: ",
      "\n  Total computation time: ",
  };
  size_t at = 0;
  for (const std::string& message : in_order) {
    const size_t found = r.out.find(message, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << message << "\n" << r.out;
    at = found + message.size();
  }
  EXPECT_TRUE(Contains(r.out.substr(at), " mins\n\n"));
}

TEST(DriverRun, LakeAtRestKeepsItsVolume) {
  Lake lake;
  lake.Par("");
  const RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // 20 cells of 100 m2 under 1 m of water: 2000 m3 at every mass time.
  const std::string mass = ReadFile(lake.Path("res.mass"));
  ASSERT_TRUE(Contains(mass, "Rain-(Inf+Evap)\n"));
  int lines = 0;
  size_t at = mass.find('\n') + 1;
  while (at < mass.size()) {
    const std::string line = mass.substr(at, mass.find('\n', at) - at);
    double t, step, min_step, area, volume;
    long steps;
    ASSERT_EQ(sscanf(line.c_str(), "%lf %lf %lf %ld %lf %lf", &t, &step, &min_step, &steps, &area, &volume), 6)
        << line;
    EXPECT_NEAR(volume, 2000.0, 1e-4) << line;
    at = mass.find('\n', at) + 1;
    lines++;
  }
  EXPECT_GE(lines, 4);
  EXPECT_TRUE(FileExists(lake.Path("res.dem")));
}

TEST(DriverRun, CommandLineOverridesTheFile) {
  Lake lake;
  lake.Par("resroot fromfile\nsim_time 1000\n");
  const RunResult r = lake.Run({"-resroot", "fromcmd", "-sim_time", "30"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(lake.Path("fromfile.mass")));
  const std::string mass = ReadFile(lake.Path("fromcmd.mass"));
  // Mass times 25 and the end near 30 s: the run stopped at the command line's end time.
  double last_t = 0;
  for (size_t at = mass.find('\n') + 1; at < mass.size(); at = mass.find('\n', at) + 1) sscanf(mass.c_str() + at, "%lf", &last_t);
  EXPECT_GT(last_t, 0.0);
  EXPECT_LT(last_t, 60.0);
}

TEST(DriverRun, ResultFolderAndRootNameTheFilesAndTheLog) {
  Lake lake;
  ASSERT_EQ(mkdir(lake.Path("out").c_str(), 0755), 0);
  WriteFile(lake.Path("out/keep"), "earlier\n");
  lake.Par("dirroot out\nresroot run1\nlog\n");
  const RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(FileExists(lake.Path("out/run1.mass")));
  EXPECT_EQ(ReadFile(lake.Path("out/keep")), "earlier\n");  // existing folder left as it was
  // The console tells where the log is and that the run finished; the log
  // holds the second banner and the run's messages.
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0u);
  EXPECT_TRUE(Contains(r.out, "Redirecting all console output to out/run1.log\n\nTidewell is running ......\n"));
  EXPECT_TRUE(Contains(r.out, "\nTidewell run finished see log file for run details"));
  EXPECT_FALSE(Contains(r.out, "Finished."));
  const std::string log = ReadFile(lake.Path("out/run1.log"));
  EXPECT_EQ(log.rfind(kBanner, 0), 0u);
  EXPECT_FALSE(Contains(log, "Tidewell run finished"));
}

TEST(DriverRun, ResultFolderNameIsMadeLiterally) {
  Lake lake;
  // A shell would run the touch command and read the leading hyphen as an option.
  const std::string folder = "-o;touch${IFS}pwned";
  lake.Par("dirroot " + folder + "\n");
  const RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(FileExists(lake.Path(folder + "/res.mass")));
  EXPECT_FALSE(FileExists(lake.Path("pwned")));
}

TEST(DriverRun, UnmakeableFolderOrLogEndsTheRun) {
  Lake lake;
  WriteFile(lake.Path("plainfile"), "x");
  lake.Par("dirroot plainfile\n");
  RunResult r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: result folder could not be made: plainfile")) << r.err;
  lake.Par("dirroot plainfile/sub\n");
  r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: result folder could not be made")) << r.err;
  lake.Par("resroot nofolder/run\nlog\n");
  r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: unable to create the log file nofolder/run.log")) << r.err;
}

TEST(DriverRun, OverpassFileStopsAtTheFirstUnreadableTime) {
  Lake lake;
  WriteFile(lake.Path("times.txt"), "4\n10\n20\nlater\n40\n");
  lake.Par("overpassfile times.txt\n");
  const RunResult r = lake.Run({"-v"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out,
                       "\nMultiple overpass files to be output: 4\nOverpass 0 at 10.000000 seconds\n"
                       "Overpass 1 at 20.000000 seconds\n\nWARNING: overpass file read error at line 3\n"))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "Overpass 2"));
}

// Names of the files a run of the lake with the extra lines leaves behind.
std::set<std::string> FilesOfRun(const std::string& extra) {
  Lake lake;
  lake.Par(extra);
  const RunResult r = lake.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(lake.dir.path))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(DriverRun, MaxDepthOnlyWritesNeitherTerrainEchoNorDebugRasters) {
  const std::set<std::string> plain = FilesOfRun(""), debug = FilesOfRun("debug\n"),
                              maxonly = FilesOfRun("maxdepthonly\ndebug\n");
  EXPECT_TRUE(plain.count("res.dem"));
  EXPECT_FALSE(maxonly.count("res.dem"));
  for (const std::string& name : debug) {
    if (!plain.count(name)) {
      EXPECT_FALSE(maxonly.count(name)) << name;
    }
  }
}

TEST(DriverRun, CompressionAtShutdownTakesTheMassFile) {
  Lake lake;
  lake.Par("gzip\n");
  const RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileExists(lake.Path("res.mass.gz")));
  EXPECT_FALSE(FileExists(lake.Path("res.mass")));
  EXPECT_FALSE(FileExists(lake.Path("res.stage.gz")));
}

// A run that starts at tstart without checkpoint mode writes new files; the
// restart banner marks the late start: the mass file gets the banner and
// then its header, the velocity and discharge files the banner alone, the
// stage file its full header.
TEST(DriverRun, StartTimeWithoutCheckpointWritesFreshFiles) {
  Lake lake;
  WriteFile(lake.Path("res.mass"), "an earlier run\n");
  WriteFile(lake.Path("run.stage"), "1\n25 15\n");
  WriteFile(lake.Path("run.gauge"), "1\n25 15 E 10\n");
  lake.Par("tstart 600\nsim_time 700\nstagefile run.stage\ngaugefile run.gauge\nvoutput_stage\n");
  const RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string banner = std::string(55, '#') + " Checkpoint restart " + std::string(56, '#') + "\n";
  const std::string mass = ReadFile(lake.Path("res.mass"));
  EXPECT_EQ(mass.rfind(banner + "Time         Tstep", 0), 0u) << mass;
  EXPECT_FALSE(Contains(mass, "an earlier run"));
  EXPECT_EQ(ReadFile(lake.Path("res.stage")).rfind("Stage output, depth (m).", 0), 0u);
  for (const char* name : {"res.velocity", "res.discharge"}) {
    const std::string text = ReadFile(lake.Path(name));
    EXPECT_EQ(text.rfind(banner, 0), 0u) << name << ":\n" << text;
    EXPECT_FALSE(Contains(text, "output, ")) << name << ":\n" << text;
  }
}

TEST(DriverRun, CheckpointRestartAppendsWithTheBanner) {
  Lake lake;
  lake.Par("checkpoint 0.000001\n");
  RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(FileExists(lake.Path("res.chkpnt")));
  const std::string first = ReadFile(lake.Path("res.mass"));
  // The continued run picks up at t = 100 s and runs to 200 s.
  r = lake.Run({"-sim_time", "200"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string second = ReadFile(lake.Path("res.mass"));
  ASSERT_EQ(second.rfind(first, 0), 0u);
  const std::string added = second.substr(first.size());
  const std::string banner = std::string(55, '#') + " Checkpoint restart " + std::string(56, '#') + "\n";
  EXPECT_EQ(added.rfind(banner + "Time         Tstep", 0), 0u) << added;
}

TEST(DriverRun, AlternativeHeaderHeadsTheCellRasters) {
  Lake lake;
  const std::string header =
      "ncols        5\nnrows        4\nxllcorner    500\nyllcorner    700\ncellsize     10\nNODATA_value -9999";
  WriteFile(lake.Path("header.txt"), header);  // last line without its line end
  lake.Par("ascheader header.txt\n");
  RunResult r = lake.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile(lake.Path("res.dem")).rfind(header + "\n", 0), 0u);

  WriteFile(lake.Path("header.txt"), "ncols 5\nnrows 4\n");
  r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: the alternative ASCII header file holds fewer than six lines")) << r.err;

  // A line that begins with a zero byte.
  WriteFile(lake.Path("header.txt"), std::string("\0ncols 5\n", 9) + "nrows 4\na\nb\nc\nd\n");
  r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: a line of the alternative ASCII header file is unreadable")) << r.err;
}

TEST(DriverRun, ResultNamesMustFitTheirLimit) {
  // Folder and root fit alone (254 characters each at most) but not together.
  Lake lake;
  lake.Par("dirroot " + std::string(200, 'd') + "\nresroot " + std::string(100, 'r') + "\n");
  RunResult r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: result root name is longer than 254 characters")) << r.err;
  // The root fits, the checkpoint name built from it does not.
  lake.Par("resroot " + std::string(250, 'r') + "\n");
  r = lake.Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Contains(r.err, "ERROR: checkpoint file name is longer than 254 characters")) << r.err;
}
