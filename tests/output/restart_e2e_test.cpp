// A run stopped early and restarted from its checkpoint ends exactly as the
// uninterrupted run: same mass-balance lines, same snapshots, overpasses and
// end-of-run rasters, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "output/output_util.h"

namespace {

using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;

const std::string kBanner =
    "####################################################### Checkpoint restart "
    "########################################################";

std::string ScenarioFile(const char* name) {
  return std::string(TIDEWELL_TESTS_DIR) + "/output/restart/" + name;
}

// The valley scenario: an inflow hydrograph at the head, a free outflow at the
// foot, a storm, evaporation, stage points and overpass times.
std::string ParFile(const std::string& formulation) {
  std::ostringstream p;
  p << "DEMfile " << ScenarioFile("dem.asc") << "\n"
    << "bcifile " << ScenarioFile("basin.bci") << "\n"
    << "bdyfile " << ScenarioFile("basin.bdy") << "\n"
    << "rainfall " << ScenarioFile("rain.txt") << "\n"
    << "stagefile " << ScenarioFile("stages.txt") << "\n"
    << "overpassfile " << ScenarioFile("overpass.txt") << "\n"
    << "evaporation " << ScenarioFile("evap.txt") << "\n"
    << "resroot res\nsim_time 1500\ninitial_tstep 5.0\nmassint 60\nsaveint 250\n"
    << "fpfric 0.04\noverpass 1000\ncheckpoint\n"
    << formulation;
  return p.str();
}

// One thread: the results do not depend on the thread count, and a single
// thread keeps these many short runs quick on a busy machine.
RunResult RunIn(const TempDir& dir, std::vector<std::string> args) {
  args.push_back("run.par");
  return testutil::RunTidewell(args, dir.path, {"OMP_NUM_THREADS=1"});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a time-series file without restart banners and repeated
// headers (lines that do not begin with a number).
std::vector<std::string> DataLines(const std::string& path) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(ReadFile(path))) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const char c = line[first];
    if ((c >= '0' && c <= '9') || c == '-') kept.push_back(line);
  }
  return kept;
}

// Every output of the uninterrupted run is equal in the restarted folder.
void ExpectSameResults(const TempDir& whole, const TempDir& pieces) {
  const std::vector<std::string> names = outtest::ListDir(whole.path);
  EXPECT_EQ(names, outtest::ListDir(pieces.path));
  int rasters = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name == "run.par" || name == "res.chkpnt") continue;
    if (name == "res.mass" || name == "res.stage" || name == "res.velocity") {
      const std::vector<std::string> a = DataLines(whole.File(name));
      EXPECT_GT(a.size(), 20u);
      EXPECT_EQ(a, DataLines(pieces.File(name)));
      EXPECT_NE(ReadFile(pieces.File(name)).find(kBanner), std::string::npos);
      continue;
    }
    EXPECT_TRUE(ReadFile(whole.File(name)) == ReadFile(pieces.File(name)));
    rasters++;
  }
  EXPECT_GE(rasters, 12 + 2 + 2 + 5 + 1);  // snapshots, overpasses, end-of-run
}

struct Formulation {
  const char* name;
  const char* keywords;
};
void PrintTo(const Formulation& f, std::ostream* os) { *os << f.name; }

// Runs the scenario once uninterrupted and once in pieces, each piece with
// its own command-line arguments and restarting from the checkpoint of the
// one before, and compares the two result folders.
void ExpectPiecesMatchWholeRun(const char* keywords,
                               const std::vector<std::vector<std::string>>& pieces_args) {
  const std::string par = ParFile(keywords);
  TempDir whole, pieces;
  testutil::WriteFile(whole.File("run.par"), par);
  testutil::WriteFile(pieces.File("run.par"), par);
  const RunResult full = RunIn(whole, {});
  ASSERT_EQ(full.status, 0) << full.out << full.err;
  for (const std::vector<std::string>& args : pieces_args) {
    const RunResult r = RunIn(pieces, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Checkpointed at"), std::string::npos) << r.out;
  }
  ExpectSameResults(whole, pieces);
}

class RestartEquivalence : public testing::TestWithParam<Formulation> {};

// First to 620 s (between mass, save and overpass times), then to the end.
TEST_P(RestartEquivalence, StoppedAtAnEarlierEndTimeAndRestarted) {
  ExpectPiecesMatchWholeRun(GetParam().keywords, {{"-sim_time", "620"}, {}});
}

// The kill time ends the second piece after its first step.
TEST_P(RestartEquivalence, StoppedByKillTimeAndRestarted) {
  ExpectPiecesMatchWholeRun(GetParam().keywords, {{"-sim_time", "333"}, {"-kill", "0"}, {}});
}

// The flow limiter keeps the last limited discharge of every face in the
// .QLx/.QLy snapshots; faces limited on the rising limb and no longer on the
// falling one keep their value across a restart in the recession.
TEST(RestartFlowLimited, LimitedDischargesSurviveTheRestart) {
  ExpectPiecesMatchWholeRun("adaptoff\nqloutput\nsim_time 4000\n", {{"-sim_time", "2500"}, {}});
}

// Starts the program in dir with the given arguments, output discarded;
// returns its process id.
pid_t StartIn(const TempDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    setenv("OMP_NUM_THREADS", "1", 1);
    std::vector<char*> argv{const_cast<char*>(TIDEWELL_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TIDEWELL_BIN, argv.data());
    _exit(127);
  }
  return pid;
}

// A run that dies after the checkpoint of its first mass time (its first
// step, which is also a save time and a steady-state check) goes on from that
// checkpoint without writing that snapshot or making that check again, and
// its later results equal the uninterrupted run's.
TEST(RestartAfterCrash, GoesOnFromTheMassTimeCheckpoint) {
  // A tolerance of 0 is never met: the checks go on without stopping the run.
  const std::string par = ParFile("acceleration\nsteady\nsteadytol 0\n");
  TempDir whole, crashed, resumed;
  for (const TempDir* d : {&whole, &crashed, &resumed})
    testutil::WriteFile(d->File("run.par"), par);
  ASSERT_EQ(RunIn(whole, {}).status, 0);

  // A run far too long to end by itself; killed once its checkpoint exists.
  const pid_t pid = StartIn(crashed, {"-sim_time", "1e9", "run.par"});
  ASSERT_GT(pid, 0);
  for (int k = 0; k < 30000 && !testutil::FileExists(crashed.File("res.chkpnt")); k++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  const std::string checkpoint = ReadFile(crashed.File("res.chkpnt"));
  ASSERT_GT(checkpoint.size(), 64u);
  double t = 0.0, next_save = 0.0;
  int32_t save_number = 0;
  memcpy(&t, &checkpoint[16], 8);
  // Two overpass flags, then the save number and the next save time.
  memcpy(&save_number, &checkpoint[68], 4);
  memcpy(&next_save, &checkpoint[72], 8);
  EXPECT_GT(t, 0.0);
  EXPECT_LE(t, 5.0);
  EXPECT_EQ(save_number, 1) << "the snapshot of this step was taken before the checkpoint";
  EXPECT_EQ(next_save, 250.0);
  // The trailing block follows the fixed layout (2 overpass flags, 16 x 10
  // cells): its tag, two switches, then the totals, the ninth of which is
  // the next steady-state check.
  const size_t cells = 16 * 10, faces = 17 * 11;
  const size_t trail = 60 + 4 * 2 + 20 + 40 * cells + 16 * faces + 136;
  ASSERT_GT(checkpoint.size(), trail + 92);
  double next_check = 0.0;
  memcpy(&next_check, &checkpoint[trail + 12 + 8 * 9], 8);
  EXPECT_EQ(next_check, 1800.0) << "the check of this step was made before the checkpoint";

  testutil::WriteFile(resumed.File("res.chkpnt"), checkpoint);
  ASSERT_EQ(RunIn(resumed, {}).status, 0);
  // Every file of the resumed run equals the uninterrupted run's; the
  // snapshots before the checkpoint are not written again.
  for (const std::string& name : outtest::ListDir(resumed.path)) {
    SCOPED_TRACE(name);
    if (name == "run.par" || name == "res.chkpnt") continue;
    if (name == "res.mass" || name == "res.stage" || name == "res.velocity") {
      const std::vector<std::string> all = DataLines(whole.File(name));
      const std::vector<std::string> tail = DataLines(resumed.File(name));
      ASSERT_LT(tail.size(), all.size());
      EXPECT_EQ(tail, std::vector<std::string>(all.end() - tail.size(), all.end()));
      continue;
    }
    EXPECT_TRUE(ReadFile(whole.File(name)) == ReadFile(resumed.File(name)));
  }
  EXPECT_FALSE(testutil::FileExists(resumed.File("res-0000.wd")));
  EXPECT_TRUE(testutil::FileExists(resumed.File("res-0001.wd")));
}

// The steady-state stop goes on counting its passed checks across a restart:
// a closed dry valley passes every check and ends at its tenth one.
TEST(RestartSteadyState, StopsAtTheSameCheckAsTheWholeRun) {
  std::ostringstream par;
  par << "DEMfile " << ScenarioFile("dem.asc") << "\n"
      << "resroot res\nsim_time 40000\ninitial_tstep 100\nmassint 600\nsaveint 5000\n"
      << "steady\ncheckpoint\n";
  TempDir whole, pieces;
  testutil::WriteFile(whole.File("run.par"), par.str());
  testutil::WriteFile(pieces.File("run.par"), par.str());
  ASSERT_EQ(RunIn(whole, {}).status, 0);
  ASSERT_EQ(RunIn(pieces, {"-sim_time", "5000"}).status, 0);
  ASSERT_EQ(RunIn(pieces, {}).status, 0);
  const std::vector<std::string> lines = DataLines(whole.File("res.mass"));
  ASSERT_FALSE(lines.empty());
  // Checks at 100 s, 1800 s and every 1800 s after: the tenth at 16200 s.
  EXPECT_EQ(lines.back().rfind("16200.000", 0), 0u) << lines.back();
  EXPECT_EQ(lines, DataLines(pieces.File("res.mass")));
}

// The kill time counts the computation time of the runs before a restart: a
// checkpoint that says two hours were spent ends a restart with a one-hour
// kill time after its first step.
TEST(RestartKillTime, CountsComputationTimeAcrossRestarts) {
  TempDir dir;
  testutil::WriteFile(dir.File("run.par"), ParFile("acceleration\n"));
  ASSERT_EQ(RunIn(dir, {"-sim_time", "300"}).status, 0);
  std::string checkpoint = ReadFile(dir.File("res.chkpnt"));
  ASSERT_GT(checkpoint.size(), 24u);
  const double two_hours = 7200.0;
  double t = 0.0;
  memcpy(&checkpoint[8], &two_hours, 8);
  memcpy(&t, &checkpoint[16], 8);
  testutil::WriteFile(dir.File("res.chkpnt"), checkpoint);

  const RunResult r = RunIn(dir, {"-v", "-kill", "1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Computation time so far: 2.0000 hrs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Simulation kill time reached"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Total computation time: 120."), std::string::npos) << r.out;
  // One step past the restored time, then the end-of-run rasters.
  std::string restored = ReadFile(dir.File("res.chkpnt"));
  double t_end = 0.0, seconds = 0.0;
  memcpy(&seconds, &restored[8], 8);
  memcpy(&t_end, &restored[16], 8);
  EXPECT_GT(t_end, t);
  EXPECT_LT(t_end, t + 10.0);
  EXPECT_GE(seconds, two_hours);
}

INSTANTIATE_TEST_SUITE_P(
    Formulations, RestartEquivalence,
    testing::Values(Formulation{"adaptive", "voutput_stage\n"},
                    Formulation{"acceleration", "acceleration\nhazard\ninfiltration 0.000002\n"},
                    Formulation{"Roe", "Roe\n"},
                    Formulation{"flow_limited", "adaptoff\nqloutput\nmint_hk\n"}),
    [](const testing::TestParamInfo<Formulation>& info) { return std::string(info.param.name); });

}  // namespace
