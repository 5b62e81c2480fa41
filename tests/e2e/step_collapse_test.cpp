// The step-collapse guard through the program: runs whose time step falls
// towards zero end in a moment with an error naming the limiting cell, and
// keep what they reached; sound runs in every formulation never meet it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The last line of the console output.
std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The column and row (from 1) the collapse message names.
bool NamedCell(const std::string& out, int* col, int* row) {
  const size_t at = out.find("limited by the cell at column ");
  return at != std::string::npos &&
         sscanf(out.c_str() + at, "limited by the cell at column %d, row %d", col, row) == 2;
}

// A grid of nc x nr cells of 10 m with terrain and start depths.
struct Field {
  TempDir dir;
  int nc, nr;
  std::vector<double> dem, depth;
  Field(int ncols, int nrows)
      : nc(ncols), nr(nrows), dem(ncols * nrows, 0.0), depth(ncols * nrows, 0.0) {}
  RunResult Run(const std::string& lines) {
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(nc, nr, 0, 0, 10, dem));
    WriteFile(dir.File("start.asc"), testutil::AsciiRaster(nc, nr, 0, 0, 10, depth));
    WriteFile(dir.File("run.par"), "DEMfile dem.asc\nstartfile start.asc\nmassint 10\n" + lines);
    return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
  }
  std::string Path(const std::string& name) const { return dir.File(name); }
};

struct Collapsing {
  const char* name;
  std::string lines;  // formulation and the input that drives the step to 0
  bool with_rain;
};

}  // namespace

TEST(StepCollapseRun, ExtremeInputsEndWithTheLimitingCellAndTheResultsSoFar) {
  // A lake 1 m deep: rain of 1e30 mm/h piles up 2.8e24 m in the first step,
  // so the wave speed sqrt(g h) leaves steps of 1e-12 s; gravity 1e308 makes
  // sqrt(g h) itself 1e154 m/s.
  const Collapsing cases[] = {
      {"acceleration, rain 1e30 mm/h", "acceleration\nrainfall storm.rain\n", true},
      {"Roe, rain 1e30 mm/h", "Roe\nrainfall storm.rain\n", true},
      {"acceleration, gravity 1e308", "acceleration\ngravity 1e308\n", false},
      {"Roe, gravity 1e308", "Roe\ngravity 1e308\n", false},
  };
  for (const Collapsing& c : cases) {
    Field f(5, 4);
    for (double& h : f.depth) h = 1.0;
    if (c.with_rain) WriteFile(f.Path("storm.rain"), "storm\n2 hours\n1e30 0\n1e30 10\n");
    const RunResult r = f.Run(c.lines + "sim_time 3600\nsaveint 600\ncheckpoint 1\n");
    EXPECT_EQ(r.status, 255) << c.name << r.out;
    EXPECT_TRUE(Contains(r.out, "ERROR: time step collapsed to ")) << c.name << r.out;
    EXPECT_TRUE(Contains(r.err, "ERROR: time step collapsed to ")) << c.name << r.err;
    int col = 0, row = 0;
    EXPECT_TRUE(NamedCell(r.out, &col, &row)) << c.name << r.out;
    EXPECT_TRUE(col >= 1 && col <= 5 && row >= 1 && row <= 4) << c.name << r.out;
    EXPECT_EQ(
        LastLine(r.out).rfind("ERROR: results are incomplete: the time step collapsed at t = ", 0),
        0u)
        << c.name << r.out;
    // The end-of-run rasters and the checkpoint keep what the run reached.
    for (const char* name : {"res.max", "res.mxe", "res.inittm", "res.chkpnt"})
      EXPECT_TRUE(FileExists(f.Path(name))) << c.name << " " << name;
    // The checkpoint (two int32 versions, the computation seconds, then t and
    // the step count) was written at the collapse: at its time, and after
    // the step that collapsed, which no mass line counts.
    double t_collapse = -1.0, t_checkpoint = -2.0;
    int64_t steps = 0;
    const size_t at = r.out.find(" s at t = ");
    ASSERT_NE(at, std::string::npos) << c.name;
    sscanf(r.out.c_str() + at, " s at t = %lf", &t_collapse);
    const std::string checkpoint = testutil::ReadFile(f.Path("res.chkpnt"));
    ASSERT_GE(checkpoint.size(), 32u) << c.name;
    memcpy(&t_checkpoint, checkpoint.data() + 16, sizeof t_checkpoint);
    memcpy(&steps, checkpoint.data() + 24, sizeof steps);
    EXPECT_NEAR(t_checkpoint, t_collapse, 1e-5 * t_collapse) << c.name;
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(f.Path("res.mass"));
    EXPECT_GT(steps, mass.empty() ? 0 : mass.back().steps) << c.name;
  }
}

TEST(StepCollapseRun, RoeColumnFallingOffACliffRunsToItsEnd) {
  // 100 m of water on a plateau 1000 m high over its western half; the
  // eastern half is dry at 0 m.  The water falls off the cliff and fills
  // the eastern half: the run ends, keeps its 400 000 m3, and no cell moves
  // faster than the fall allows, sqrt(2 g 1100 m), nor carries a faster wave
  // than that of the 100 m it ends up holding, so the step stays above
  // cfl dx / (2 (sqrt(2 g 1100) + sqrt(g 100))).
  Field f(20, 4);
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 10; i++) {
      f.dem[i + j * 20] = 1000.0;
      f.depth[i + j * 20] = 100.0;
    }
  const RunResult r = f.Run("Roe\nsim_time 600\nsaveint 300\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Contains(r.out, "collapsed")) << r.out;
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(f.Path("res.mass"));
  ASSERT_FALSE(mass.empty());
  EXPECT_GE(mass.back().t, 600.0);
  const double g = 9.80655, fall = std::sqrt(2.0 * g * 1100.0), wave = std::sqrt(g * 100.0);
  EXPECT_GT(mass.back().min_step, 0.7 * 10.0 / (2.0 * (fall + wave)));
  for (const testutil::MassLine& m : mass) EXPECT_NEAR(m.volume, 400000.0, 1e-3) << m.t;
  EXPECT_TRUE(FileExists(f.Path("res.max")));
}

namespace {

// Sound runs on a strip of 20 x 3 cells of 10 m, each run in every
// formulation: a dam break over a wet and a dry bed, a lake at rest, a
// front advancing over a dry plane and a closed basin filled through its
// west edge (the mass test).
struct Sound {
  const char* name;
  std::vector<double> dem, depth;
  std::string lines;
};

std::vector<Sound> SoundRuns() {
  const int n = 60;
  std::vector<double> flat(n, 0.0), dambreak_wet(n), dambreak_dry(n), lake(n), dry(n, 0.0),
      slope(n);
  for (int c = 0; c < n; c++) {
    const int i = c % 20;
    dambreak_wet[c] = i < 10 ? 2.0 : 1.0;
    dambreak_dry[c] = i < 10 ? 2.0 : 0.0;
    slope[c] = 0.01 * (c % 7);
    lake[c] = 1.5 - slope[c];
  }
  return {
      {"dam break, wet bed", flat, dambreak_wet, "sim_time 30\n"},
      {"dam break, dry bed", flat, dambreak_dry, "sim_time 30\n"},
      {"lake at rest", slope, lake, "sim_time 60\n"},
      {"front on a dry plane", flat, dry, "bcifile front.bci\nsim_time 60\n"},
      {"closed basin filled from the west", slope, dry, "bcifile fill.bci\nsim_time 60\n"},
  };
}

}  // namespace

TEST(StepCollapseRun, NeverMetBySoundRunsInAnyFormulation) {
  const char* formulations[] = {"", "adaptoff\n", "acceleration\n", "Roe\n", "Roe_slow\n"};
  for (const Sound& s : SoundRuns()) {
    for (const char* formulation : formulations) {
      Field f(20, 3);
      f.dem = s.dem;
      f.depth = s.depth;
      WriteFile(f.Path("front.bci"), "W 0 30 HFIX 0.5\n");
      WriteFile(f.Path("fill.bci"), "W 0 30 QFIX 0.2\n");
      const RunResult r = f.Run(std::string(formulation) + "fpfric 0.03\nsaveint 30\n" + s.lines);
      const std::string mode =
          std::string(s.name) + " " + (formulation[0] ? formulation : "adaptive\n");
      EXPECT_EQ(r.status, 0) << mode << r.out;
      EXPECT_FALSE(Contains(r.out, "collapsed")) << mode << r.out;
      const std::vector<testutil::MassLine> mass = testutil::ReadMass(f.Path("res.mass"));
      ASSERT_FALSE(mass.empty()) << mode;
      EXPECT_GE(mass.back().t, 30.0) << mode;
    }
  }
}
