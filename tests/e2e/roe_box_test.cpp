// Roe mode in closed boxes through the binary: water at rest stays at rest,
// a dam break onto a dry uneven bed keeps its water, and neither the thread
// count nor writing checkpoints changes a single byte of the results.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "e2e/roe_scenario.h"

namespace {

// Dam break in the north-west corner of a closed box over an uneven bed.
void DryBedBox(roetest::Scenario* s) {
  for (int j = 0; j < s->nrows; j++) {
    for (int i = 0; i < s->ncols; i++) {
      s->Dem(i, j) = 0.05 * std::sin(0.8 * i + 0.3 * j) + 0.01 * j;
      s->Depth(i, j) = (i < s->ncols / 3 && j < s->nrows / 2) ? 1.0 - s->Dem(i, j) : 0.0;
    }
  }
}

// The dry-bed box of 31 x 27 cells run for 8 s on full teams of `threads`,
// writing checkpoints when asked: its depths, x velocities and mass lines.
void RunBox(int threads, bool checkpoint, std::string files[3]) {
  roetest::Scenario s(31, 27, 2.0);
  DryBedBox(&s);
  s.extra.push_back("voutput");
  if (checkpoint) s.extra.push_back("checkpoint 1");
  const testutil::RunResult r = s.RunOnFullTeams(8.0, threads);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  files[0] = testutil::ReadFile(s.Out("res-0001.wdb"));
  files[1] = testutil::ReadFile(s.Out("res-0001.Vxb"));
  files[2] = testutil::ReadFile(s.Out("res.mass"));
}

double Volume(const std::vector<double>& h, double dx) {
  double v = 0.0;
  for (const double d : h) v += d * dx * dx;
  return v;
}

}  // namespace

TEST(RoeBox, StillWaterStaysStill) {
  struct Bed {
    const char* name;
    double (*z)(int i, int j);
  } beds[] = {
      {"flat", [](int, int) { return 0.0; }},
      {"slope along x", [](int i, int) { return 0.02 * i; }},
      {"slope along y", [](int, int j) { return 0.5 - 0.03 * j; }},
      // the lake ends on the slope: its shore is a wet/dry front at rest
      {"shore on a slope", [](int i, int j) { return 0.1 * i + 0.01 * j; }},
  };
  for (const Bed& bed : beds) {
    SCOPED_TRACE(bed.name);
    roetest::Scenario s(14, 9, 5.0);
    for (int j = 0; j < s.nrows; j++) {
      for (int i = 0; i < s.ncols; i++) {
        s.Dem(i, j) = bed.z(i, j);
        s.Depth(i, j) = std::max(0.0, 1.0 - s.Dem(i, j));
      }
    }
    s.extra.push_back("voutput");
    const testutil::RunResult r = s.Run(600.0, {"OMP_NUM_THREADS=2"});  // about 400 steps
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int nc, nr;
    const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
    ASSERT_EQ(h.size(), s.depth.size());
    for (size_t c = 0; c < h.size(); c++) EXPECT_NEAR(h[c], s.depth[c], 1e-10) << c;
    EXPECT_LT(roetest::MaxAbs(roetest::ReadBinaryRaster(s.Out("res-0001.Vxb"), &nc, &nr)), 1e-8);
    EXPECT_LT(roetest::MaxAbs(roetest::ReadBinaryRaster(s.Out("res-0001.Vyb"), &nc, &nr)), 1e-8);
    EXPECT_LT(roetest::MaxAbs(roetest::ReadBinaryRaster(s.Out("res.maxVxb"), &nc, &nr)), 1e-8);
    EXPECT_LT(roetest::MaxAbs(roetest::ReadBinaryRaster(s.Out("res.maxVyb"), &nc, &nr)), 1e-8);
  }
}

TEST(RoeBox, DamBreakOntoADryBedKeepsItsWater) {
  // The front wets dry cells through the faces alone, hits the
  // walls and sloshes back; no water is made or lost on the way.
  roetest::Scenario s(24, 14, 2.0);
  DryBedBox(&s);
  const testutil::RunResult r = s.Run(30.0, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int nc, nr;
  const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
  ASSERT_EQ(h.size(), s.depth.size());
  const double v0 = Volume(s.depth, s.cellsize);
  EXPECT_NEAR(Volume(h, s.cellsize), v0, 1e-12 * v0);
  // The water has spread over the whole box.
  EXPECT_GT(*std::min_element(h.begin(), h.end()), 0.0);
}

TEST(RoeBox, OneAndAllThreadsGiveTheSameBytes) {
  const int all = std::max(2, omp_get_num_procs());
  std::string files[2][3];
  for (int k = 0; k < 2; k++) ASSERT_NO_FATAL_FAILURE(RunBox(k == 0 ? 1 : all, false, files[k]));
  for (int f = 0; f < 3; f++) {
    EXPECT_FALSE(files[0][f].empty());
    EXPECT_TRUE(files[0][f] == files[1][f]) << f;
  }
}

// A run that writes checkpoints keeps every flux and source grid of its
// faces for them; one that writes none moves less per step, but the flow
// must be the same to the last bit, on one thread and on all.
TEST(RoeBox, WritingCheckpointsChangesNoByteOfTheFlow) {
  const int all = std::max(2, omp_get_num_procs());
  for (const int threads : {1, all}) {
    SCOPED_TRACE(threads);
    std::string files[2][3];
    for (int k = 0; k < 2; k++) ASSERT_NO_FATAL_FAILURE(RunBox(threads, k == 1, files[k]));
    for (int f = 0; f < 3; f++) {
      EXPECT_FALSE(files[0][f].empty());
      EXPECT_TRUE(files[0][f] == files[1][f]) << f;
    }
  }
}

TEST(RoeBox, RingWaveInTwoDimensionsStaysSmooth) {
  // A 2 m column of radius 5 m collapses into 0.5 m of still water in a
  // frictionless closed box.  The ring wave runs out, reflects and crosses
  // itself for 100 s; a step too long for waves crossing both face
  // directions at once would grow a cell-to-cell (checkerboard) pattern.
  // The grid-scale roughness, each depth against the mean of its four
  // neighbours, stays far below the 0.1 m scale of the waves.
  roetest::Scenario s(40, 40, 1.0);
  for (int j = 0; j < 40; j++)
    for (int i = 0; i < 40; i++)
      s.Depth(i, j) = (i - 19.5) * (i - 19.5) + (j - 19.5) * (j - 19.5) < 25.0 ? 2.0 : 0.5;
  const testutil::RunResult r = s.Run(100.0, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int nc, nr;
  const std::vector<double> h = roetest::ReadBinaryRaster(s.Out("res-0001.wdb"), &nc, &nr);
  ASSERT_EQ(h.size(), s.depth.size());
  double roughness = 0.0;
  for (int j = 1; j < 39; j++)
    for (int i = 1; i < 39; i++) {
      const int c = i + 40 * j;
      const double mean = 0.25 * (h[c - 1] + h[c + 1] + h[c - 40] + h[c + 40]);
      roughness = std::max(roughness, std::fabs(h[c] - mean));
    }
  EXPECT_LT(roughness, 0.01);
  EXPECT_NEAR(Volume(h, 1.0), Volume(s.depth, 1.0), 1e-12 * Volume(s.depth, 1.0));
}
