// The sub-grid path through the binary: what its set-up prints, results that do not
// depend on the thread count (more threads than rows included), boundary inflows, and
// the structures, routing, hot start and hazard grids it runs with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Three rows of six 10 m cells on flat ground at 1 m; a 3 m channel (bank-full 0.12 x 3^0.78
// m by the default hydraulic geometry) along the middle row.  2 m3/s enter the channel
// row at the west edge and 5 m3/s at a point of row 0; the east edge is free and a point
// of row 2 holds the level 1.2 m.
struct ChannelRow {
  TempDir dir;
  explicit ChannelRow(const std::string& extra_par = "") {
    std::vector<double> dem, width;
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 6; i++) {
        dem.push_back(1.0);
        width.push_back(j == 1 ? 3.0 : 0.0);
      }
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(6, 3, 0, 0, 10, dem));
    WriteFile(dir.File("bank.asc"), testutil::AsciiRaster(6, 3, 0, 0, 10, dem));
    WriteFile(dir.File("width.asc"), testutil::AsciiRaster(6, 3, 0, 0, 10, width));
    WriteFile(dir.File("run.bci"),
              "W 0 15 QFIX 0.2\nE 60 15 FREE 0.001\nP 25 25 QFIX 0.5\nP 45 5 HFIX 1.2\n"
              "P 999 999 QFIX 1\n");
    WriteFile(dir.File("run.par"),
              "DEMfile dem.asc\nSGCwidth width.asc\nSGCbank bank.asc\nbcifile run.bci\n"
              "sim_time 600\nsaveint 300\nmassint 100\nresroot res\ndirroot out\n" + extra_par);
  }
  RunResult Run(int threads, std::vector<std::string> args = {}) const {
    args.push_back("run.par");
    return testutil::RunTidewell(args, dir.path, {"OMP_NUM_THREADS=" + std::to_string(threads)});
  }
  // The run through the driver in this process, every loop on all `threads`.
  RunResult RunOnFullTeams(int threads) const {
    return testutil::RunDriverOnFullTeams({"run.par"}, dir.path, threads);
  }
  std::string Out(const std::string& name) const { return dir.File("out/" + name); }
};

TEST(SubGridRun, SetUpPrintsTheNumaReportPointSourcesAndInitDoneAlways) {
  ChannelRow row;
  const RunResult quiet = row.Run(2);
  ASSERT_EQ(quiet.status, 0) << quiet.out;
  const std::regex lines(
      "NUMA:\n\\|-?[0-9]+\\|-?[0-9]+\\|\n"
      "Point Source id:0 \\(2,0\\)\nPoint Source id:1 \\(4,2\\)\nInit done\n");
  EXPECT_TRUE(std::regex_search(quiet.out, lines)) << quiet.out;
  EXPECT_FALSE(Contains(quiet.out, "Init Sub Grid")) << quiet.out;
  EXPECT_FALSE(Contains(quiet.out, "Point Source id:2")) << quiet.out;  // off the grid

  const RunResult loud = row.Run(2, {"-v"});
  ASSERT_EQ(loud.status, 0) << loud.out;
  for (const char* text : {"SGC mode\n\n", "OMP thread count: 2\nNUMA:\n",
                           "Init Sub Grid...\tsub grid flows: 5 sub grid cells:6\n", "Finished.\n\n"})
    EXPECT_TRUE(Contains(loud.out, text)) << text << "\n" << loud.out;
}

TEST(SubGridRun, SameBytesWithOneThreadAndMoreThreadsThanRows) {
  ChannelRow row;
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> contents;
  for (int threads : {1, 2, 8}) {
    std::filesystem::remove_all(row.dir.File("out"));
    const RunResult r = row.RunOnFullTeams(threads);
    ASSERT_EQ(r.status, 0) << threads << r.out;
    std::vector<std::string> names, texts;
    for (const auto& entry : std::filesystem::directory_iterator(row.dir.File("out")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) texts.push_back(ReadFile(row.Out(name)));
    if (files.empty()) {
      files = names;
      ASSERT_FALSE(files.empty());
    }
    EXPECT_EQ(names, files) << threads;
    contents.push_back(texts);
  }
  for (size_t run = 1; run < contents.size(); run++)
    for (size_t k = 0; k < files.size() && k < contents[run].size(); k++)
      EXPECT_EQ(contents[run][k], contents[0][k]) << files[k] << " run " << run;
}

TEST(SubGridRun, FixedInflowsOfTheEdgeAndThePointEnterAsGiven) {
  ChannelRow row;
  ASSERT_EQ(row.Run(2).status, 0);
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(row.Out("res.mass"));
  ASSERT_GE(mass.size(), 6u);
  // 0.2 m2/s over the 10 m edge cell and 0.5 m2/s over the point's 10 m; in the first
  // step of 10 s the fixed-level point also fills its dry 100 m2 cell to 0.2 m.
  const double fixed = 0.2 * 10.0 + 0.5 * 10.0;
  EXPECT_DOUBLE_EQ(mass[0].t, 10.0);
  EXPECT_NEAR(mass[0].qin, fixed + 0.2 * 100.0 / 10.0, 1e-9);
  double cumulative = 0.0, last_t = 0.0;
  for (const testutil::MassLine& line : mass) {
    EXPECT_GE(line.qin, fixed - 1e-9) << line.t;
    cumulative += line.qin * (line.t - last_t);
    last_t = line.t;
    EXPECT_LE(std::fabs(line.verror), 1e-6 * cumulative) << line.t;
  }
}

// Structures, routing, the hot start and the hazard grids run with sub-grid channels.
TEST(SubGridRun, StructuresRoutingHotStartAndHazardRun) {
  const struct {
    const char* par;
    const char* result;  // a file the feature writes
  } cases[] = {
      {"weirfile w.txt\n", "res.mass"},
      {"routing\n", "res.mass"},
      {"routingspeed 0.2\nrouting_mass_check\n", "res.mass"},
      {"startq\n", "res.mass"},
      {"hazard\n", "res.maxHaz"},
  };
  for (const auto& c : cases) {
    ChannelRow row(c.par);
    // A floodplain weir on the face east of cell (1, 0), crest 1.5 m.
    WriteFile(row.dir.File("w.txt"), "1\n15 25 W 1.0 1.5 0.8\n");
    const RunResult r = row.Run(2);
    EXPECT_EQ(r.status, 0) << c.par << r.out;
    EXPECT_FALSE(Contains(r.out, "is not available in this build")) << c.par << r.out;
    EXPECT_TRUE(FileExists(row.Out(c.result))) << c.par;
  }
}

}  // namespace
