// Start files: initial depths from ASCII and binary rasters.
#include <gtest/gtest.h>

#include "input/grid_fixtures.h"
#include "input/start.h"
#include "core/memory.h"

using gridtest::BinaryRaster;
using gridtest::Put;
using testutil::AsciiRaster;

namespace {

// Records of a 3 x 1 terrain at elevations 1, 2, 3.
struct StartRun : gridtest::Records {
  double dem[3] = {1.0, 2.0, 3.0};
  double h[3] = {-5, -5, -5};
  StartRun() {
    p.xsz = 3;
    p.ysz = 1;
    a.DEM = dem;
    a.H = h;
  }
};

TEST(LoadStart, DepthsOrElevations) {
  testutil::TempDir dir;
  struct Case {
    int startelev;
    bool binary;
    std::vector<double> file;
    std::vector<double> depth;
  } cases[] = {
      // Depths as given; a no-data cell starts dry.
      {0, false, {0.5, -9999, 2.0}, {0.5, 0.0, 2.0}},
      {0, true, {0.5, -9999, 2.0}, {0.5, 0.0, 2.0}},
      // Surfaces: depth above the ground, never negative; no-data stays dry.
      {1, false, {1.5, -9999, 2.0}, {0.5, 0.0, 0.0}},
      {1, true, {4.0, 2.25, -9999}, {3.0, 0.25, 0.0}},
  };
  for (const Case& c : cases) {
    StartRun r;
    r.s.startelev = c.startelev;
    if (c.binary) {
      gridtest::SetName(r.f.startfile, Put(dir, "s.bin", BinaryRaster(3, 1, 0, 0, 1, -9999, c.file)));
      LoadBinaryStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0);
    } else {
      gridtest::SetName(r.f.startfile, Put(dir, "s.asc", AsciiRaster(3, 1, 0, 0, 1, c.file)));
      LoadStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0);
    }
    for (int k = 0; k < 3; k++) EXPECT_EQ(r.h[k], c.depth[k]) << c.startelev << c.binary << k;
  }
}

TEST(LoadStart, WallCellsStartDry) {
  // A uniform start depth over a terrain with a no-data (wall) cell: the
  // wall holds no water, whichever layout the file has.
  testutil::TempDir dir;
  for (const bool binary : {false, true}) {
    StartRun r;
    r.dem[1] = 1e10;
    testing::internal::CaptureStdout();
    if (binary) {
      gridtest::SetName(r.f.startfile, Put(dir, "s.bin", BinaryRaster(3, 1, 0, 0, 1, -9999, {0.5, 0.5, 0.5})));
      LoadBinaryStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0);
    } else {
      gridtest::SetName(r.f.startfile, Put(dir, "s.asc", AsciiRaster(3, 1, 0, 0, 1, {0.5, 0.5, 0.5})));
      LoadStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWARNING: start file gives water to 1 wall cells; they start dry\n");
    const double expected[] = {0.5, 0.0, 0.5};
    for (int k = 0; k < 3; k++) EXPECT_EQ(r.h[k], expected[k]) << binary << k;
  }
}

TEST(LoadStartDeathTest, BadStartFiles) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    bool binary;
    const char* message;
  } cases[] = {
      // One column too many would shift the values from row to row.
      {"wide.bin", BinaryRaster(4, 1, 0, 0, 1, -9999, {1, 2, 3, 4}), true, "raster is 4x1 but the terrain is 3x1"},
      {"short.bin", BinaryRaster(3, 1, 0, 0, 1, -9999, {1, 2, 3}, -1), true, "length mismatch"},
      {"tall.asc", AsciiRaster(3, 2, 0, 0, 1, {1, 2, 3, 4, 5, 6}), false, "raster is 3x2 but the terrain is 3x1"},
      {"short.asc", "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n", false,
       "fewer values"},
  };
  for (const Case& c : cases) {
    StartRun r;
    gridtest::SetName(r.f.startfile, Put(dir, c.name, c.content));
    if (c.binary)
      EXPECT_EXIT(LoadBinaryStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0), ::testing::ExitedWithCode(255), c.message);
    else
      EXPECT_EXIT(LoadStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0), ::testing::ExitedWithCode(255), c.message);
  }
  StartRun r;
  gridtest::SetName(r.f.startfile, dir.File("none.asc"));
  EXPECT_EXIT(LoadStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading startfile. Aborting.");
  EXPECT_EXIT(LoadBinaryStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading initial binary startfile. Aborting.");
}

TEST(LoadStart, SubGridSurfacesFromTheChannelBed) {
  // With sub-grid channels a water surface gives the depth above the
  // channel bed: a surface between bed and bank fills only the channel, a
  // surface below the bed leaves the cell dry; depths are kept as given.
  testutil::TempDir dir;
  for (const int startelev : {1, 0}) {
    StartRun r;
    double bed[3] = {0.25, 2.0, 1.5};
    r.a.sgc_bed = bed;
    r.s.SGC = 1;
    r.s.startelev = startelev;
    gridtest::SetName(r.f.startfile, Put(dir, "s.asc", AsciiRaster(3, 1, 0, 0, 1, {0.75, 1.0, -9999})));
    LoadStart(&r.f, &r.s, &r.p, &r.a, &r.sgc, 0);
    const double expected[2][3] = {{0.75, 1.0, 0.0}, {0.5, 0.0, 0.0}};
    for (int k = 0; k < 3; k++) EXPECT_EQ(r.h[k], expected[startelev][k]) << startelev << k;
  }
}

}  // namespace
