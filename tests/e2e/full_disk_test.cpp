// Result files that cannot be written: a full disk, a result file on a full
// device, a checkpoint that fails, a console on a full device and a gzip
// that is missing or fails.  No such run may end as if it were complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};
const char kIncomplete[] =
    "ERROR: results are incomplete: a result file could not be written in full\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A basin of 40 x 40 cells of 10 m filled from its west edge: 40 s of
// steps of about 1 s, a mass line per step and ASCII snapshots every 2 s
// (about 20 kB each), so a 200 kB folder fills within the run.
struct Basin {
  TempDir dir;
  Basin() {
    std::vector<double> dem(1600);
    for (int c = 0; c < 1600; c++) dem[c] = 0.001 * (c % 40);
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(40, 40, 0, 0, 10, dem));
    WriteFile(dir.File("run.bci"), "W 0 400 QFIX 0.5\n");
    WriteFile(dir.File("run.stage"), "1\n5 5\n");
  }
  void Par(const std::string& extra) const {
    WriteFile(dir.File("run.par"),
              "DEMfile " + dir.File("dem.asc") + "\nbcifile " + dir.File("run.bci") +
                  "\nacceleration\nsim_time 40\ninitial_tstep 1\nsaveint 2\nmassint 1\n" + extra);
  }
  std::string Path(const std::string& name) const { return dir.File(name); }
};

std::string FindProgram(const char* name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Runs the program with its results in a tmpfs of 200 kB mounted at mount
// point in a mount namespace of its own; false when no such tmpfs can be
// mounted here.
bool RunOnSmallTmpfs(const Basin& basin, const std::string& mount_point, RunResult* r) {
  const std::string unshare = FindProgram("unshare");
  const std::string sh = FindProgram("sh");
  if (unshare.empty() || sh.empty()) return false;
  const char* mount_only = "mount -t tmpfs -o size=200k tmpfs \"$1\"";
  if (testutil::Run(unshare, {"-Urm", sh, "-c", mount_only, "sh", mount_point}).status != 0)
    return false;
  const char* mount_and_run =
      "mount -t tmpfs -o size=200k tmpfs \"$1\" || exit 99; exec \"$2\" \"$3\"";
  *r = testutil::Run(unshare,
                     {"-Urm", sh, "-c", mount_and_run, "sh", mount_point, TIDEWELL_BIN, "run.par"},
                     basin.dir.path, kEnv);
  return r->status != 99;
}

}  // namespace

TEST(FullDisk, RunEndsNonZeroNamingTheFileAndSayingResultsAreIncomplete) {
  Basin basin;
  const std::string out = basin.Path("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  basin.Par("dirroot " + out + "\nstagefile " + basin.Path("run.stage") + "\n");
  RunResult r;
  std::string failed_file;
  if (RunOnSmallTmpfs(basin, out, &r)) {
    failed_file = out + "/res";  // whichever result file met the full disk first
  } else if (FileExists("/dev/full")) {
    // No tmpfs here: the mass file alone lands on a full device.
    ASSERT_EQ(symlink("/dev/full", (out + "/res.mass").c_str()), 0);
    r = testutil::RunTidewell({"run.par"}, basin.dir.path, kEnv);
    failed_file = out + "/res.mass";
  } else {
    GTEST_SKIP() << "neither a tmpfs can be mounted nor /dev/full exists on this host";
  }
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Contains(r.out, "ERROR: could not write file " + failed_file)) << r.out;
  EXPECT_TRUE(Contains(r.err, "ERROR: could not write file " + failed_file)) << r.err;
  // Reported once, however many writes failed after it.
  EXPECT_EQ(Count(r.out, "ERROR: could not write file"), 1) << r.out;
  EXPECT_TRUE(EndsWith(r.out, kIncomplete)) << r.out;
  EXPECT_TRUE(Contains(r.err, kIncomplete));
}

TEST(FullDisk, FailedCheckpointKeepsTheRunGoingButFailsIt) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  Basin basin;
  // Every mass time is due for a checkpoint; the first one is written into
  // a full device, later ones into a plain file again.
  ASSERT_EQ(symlink("/dev/full", basin.Path("res.chkpnt.tmp").c_str()), 0);
  basin.Par("checkpoint 0.000001\nsaveint 100\n");
  const RunResult r = testutil::RunTidewell({"run.par"}, basin.dir.path, kEnv);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Contains(
      r.out, "WARNING: Unable to write checkpoint file: res.chkpnt: previous checkpoint kept"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "ERROR: could not write file res.chkpnt;")) << r.out;
  EXPECT_TRUE(EndsWith(r.out, kIncomplete)) << r.out;
  // The run went on to its end time and checkpointed again.
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(basin.Path("res.mass"));
  ASSERT_FALSE(mass.empty());
  EXPECT_GE(mass.back().t, 40.0);
  EXPECT_TRUE(FileExists(basin.Path("res.chkpnt")));
  EXPECT_TRUE(FileExists(basin.Path("res.max")));
}

TEST(FullDisk, ConsoleOnAFullDeviceFailsTheRun) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  const std::string sh = FindProgram("sh");
  ASSERT_FALSE(sh.empty());
  Basin basin;
  basin.Par("sim_time 5\n");
  const char* to_full = "exec \"$0\" \"$@\" > /dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run.par"}, std::vector<std::string>{"-version"}}) {
    std::vector<std::string> line = {"-c", to_full, TIDEWELL_BIN};
    line.insert(line.end(), args.begin(), args.end());
    const RunResult r = testutil::Run(sh, line, basin.dir.path, kEnv);
    EXPECT_EQ(r.status, 255) << args[0];
    EXPECT_TRUE(Contains(r.err, "ERROR: standard output could not be written in full"))
        << args[0] << r.err;
  }
  // The run itself was complete: its files are all there.
  EXPECT_GE(testutil::ReadMass(basin.Path("res.mass")).back().t, 5.0);
}

TEST(Compression, MissingOrFailingGzipLeavesFilesWholeWithOneWarning) {
  TempDir tools;
  // A gzip that fails on every file, and a folder without any gzip.
  const std::string failing = tools.File("failing"), empty = tools.File("empty");
  ASSERT_EQ(mkdir(failing.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  WriteFile(failing + "/gzip", "#!/bin/sh\nexit 1\n");
  ASSERT_EQ(chmod((failing + "/gzip").c_str(), 0755), 0);
  for (const std::string& path : {failing, empty}) {
    Basin basin;
    basin.Par("gzip\nsaveint 100\nstagefile " + basin.Path("run.stage") + "\n");
    const RunResult r =
        testutil::RunTidewell({"run.par"}, basin.dir.path, {"OMP_NUM_THREADS=2", "PATH=" + path});
    // Results are complete, only not compressed: the run succeeds.
    EXPECT_EQ(r.status, 0) << path << r.out;
    // The terrain echo is the first file compressed.
    EXPECT_EQ(Count(r.out, "WARNING: gzip could not compress"), 1) << path << r.out;
    EXPECT_TRUE(
        Contains(r.out, "WARNING: gzip could not compress res.dem: the file is left as it is\n"))
        << path << r.out;
    EXPECT_TRUE(EndsWith(r.out,
                         "WARNING: gzip failed on some result files, left as they were (the first: "
                         "res.dem)\n"))
        << path << r.out;
    EXPECT_TRUE(FileExists(basin.Path("res.dem"))) << path;
    EXPECT_GE(testutil::ReadMass(basin.Path("res.mass")).back().t, 40.0) << path;
    EXPECT_FALSE(FileExists(basin.Path("res.mass.gz"))) << path;
    EXPECT_TRUE(Contains(ReadFile(basin.Path("res.stage")), "Time; stages 1 to 1\n")) << path;
  }
}
