// Friction, rain-mask and porosity loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "input/grid_fixtures.h"
#include "input/grids.h"

using gridtest::Put;
using testutil::AsciiRaster;

namespace {

// Records of a 2 x 2 terrain.
gridtest::Records Grid2x2() {
  gridtest::Records r;
  // The loaders check a raster against these two sizes, which also fix the cell order: index k is
  // row * 2 + column.
  r.p.xsz = 2;
  r.p.ysz = 2;
  return r;
}

TEST(LoadManningsn, NoDataCellsTakeTheDefaultFriction) {
  testutil::TempDir dir;
  // The no-data value comes from the file's own header. In the first case -9999.000001 lies only
  // 1e-6 away and still counts as no-data; in the second -9998.9 is 0.1 away and is kept; in the
  // third -1 is the no-data value, so -9999 is an ordinary number.
  struct Case {
    std::vector<double> values;
    double nodata;
    std::vector<double> expected;
  } cases[] = {
      {{0.03, -9999, 0.05, -9999.000001}, -9999, {0.03, 0.06, 0.05, 0.06}},
      {{0.03, -9998.9, -1, -1}, -9999, {0.03, -9998.9, -1, -1}},
      {{0.03, -9999, -1, 0.04}, -1, {0.03, -9999, 0.06, 0.04}},
  };
  for (const Case& c : cases) {
    // Fresh records for each case, as a grid left from the case before would satisfy the null
    // check without a load.
    gridtest::Records r = Grid2x2();
    gridtest::SetName(r.f.manningfile, Put(dir, "n.asc", AsciiRaster(2, 2, 0, 0, 1, c.values, c.nodata)));
    LoadManningsn(&r.f, &r.p, &r.a, 0);
    ASSERT_NE(r.a.manning, nullptr);
    for (int k = 0; k < 4; k++) EXPECT_EQ(r.a.manning[k], c.expected[k]) << k;
  }
}

TEST(LoadManningsn, SubGridAndRainMaskFillTheirOwnDefaults) {
  testutil::TempDir dir;
  gridtest::Records r = Grid2x2();
  // One raster serves both loaders, so cell 1 differs only by each loader's fill: 0.035 for the
  // sub-grid friction, 0 for the rain mask. The 0 in cell 3 is data and stays.
  const std::string path = Put(dir, "g.asc", AsciiRaster(2, 2, 0, 0, 1, {0.5, -9999, 2, 0}));
  gridtest::SetName(r.f.SGCmanningfile, path);
  gridtest::SetName(r.f.rainfallmask, path);
  r.s.rainfallmask = 1;
  LoadSGCManningsn(&r.f, &r.p, &r.a, 0);
  LoadRainmask(&r.f, &r.p, &r.a, &r.s, 0);
  const double sgc[] = {0.5, 0.035, 2, 0}, rain[] = {0.5, 0.0, 2, 0};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(r.a.sgc_manning[k], sgc[k]);
    EXPECT_EQ(r.a.rain_mask[k], rain[k]);
  }
}

TEST(LoadManningsn, NothingNamedLeavesTheGridsAbsent) {
  // No file name is set, and that is not an error: the loaders return and the pointers stay null.
  gridtest::Records r = Grid2x2();
  LoadManningsn(&r.f, &r.p, &r.a, 0);
  LoadSGCManningsn(&r.f, &r.p, &r.a, 0);
  EXPECT_EQ(r.a.manning, nullptr);
  EXPECT_EQ(r.a.sgc_manning, nullptr);
}

// Rasters that must describe the terrain grid are rejected when they do not.
TEST(GridRasterDeathTest, MismatchedShortOrMissingRasters) {
  testutil::TempDir dir;
  const gridtest::BadFile cases[] = {
      {"wide.asc", AsciiRaster(3, 2, 0, 0, 1, {1, 2, 3, 4, 5, 6}), "raster is 3x2 but the terrain is 2x2"},
      {"short.asc", AsciiRaster(2, 2, 0, 0, 1, {1, 2, 3, 4}).substr(0, 75), "fewer values"},
      {"word.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n3 n\n",
       "not a number"},
  };
  for (const gridtest::BadFile& c : cases) {
    // EXPECT_EXIT runs its statement in a child process, so these records stay untouched and both
    // loaders can be tried on them. Code 255 is the low byte of exit status -1.
    gridtest::Records r = Grid2x2();
    gridtest::SetName(r.f.manningfile, Put(dir, c.name, c.content));
    gridtest::SetName(r.f.rainfallmask, Put(dir, c.name, c.content));
    EXPECT_EXIT(LoadManningsn(&r.f, &r.p, &r.a, 0), ::testing::ExitedWithCode(255), c.message) << c.name;
    EXPECT_EXIT(LoadRainmask(&r.f, &r.p, &r.a, &r.s, 0), ::testing::ExitedWithCode(255), c.message) << c.name;
  }
  gridtest::Records r = Grid2x2();
  // This path is never written. The expected text names what was being loaded, which tells the two
  // loaders' failures apart.
  gridtest::SetName(r.f.manningfile, dir.File("none.asc"));
  EXPECT_EXIT(LoadManningsn(&r.f, &r.p, &r.a, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading floodplain Manning's n data. Aborting.\t.*none.asc");
  gridtest::SetName(r.f.rainfallmask, dir.File("none.asc"));
  EXPECT_EXIT(LoadRainmask(&r.f, &r.p, &r.a, &r.s, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading distributed rain mask. Aborting.");
}

TEST(LoadPor, MethodsAndLayouts) {
  testutil::TempDir dir;
  {
    gridtest::Records r = Grid2x2();
    // This layout has no header to state a no-data value: numbers close to -9999 count as no-data
    // and become 1.0, fully open.
    gridtest::SetName(r.f.porfile, Put(dir, "fix.por", "PFIX\n0.5 -9999 0.25 -9999.000001\n"));
    LoadPor(&r.f, &r.s, &r.p, &r.a, 0);
    EXPECT_EQ(r.s.porfile, 1);
    EXPECT_EQ(r.p.porosity_method, POR_PFIX);
    const double expected[] = {0.5, 1.0, 0.25, 1.0};
    for (int k = 0; k < 4; k++) EXPECT_EQ(r.a.porosity[k], expected[k]);
  }
  {
    // The method word is matched without regard to case.
    gridtest::Records r = Grid2x2();
    // Each row starts with its level number, which is not stored. Cell c of level l lands at l * 4
    // + c, so the 0.7 of level 1 is element 6 and the no-data after it becomes 1.0 in element 7.
    gridtest::SetName(r.f.porfile, Put(dir, "var.por",
                                       "pvar\nlevels 2\nmaxheight 1.5\nstep 1\n"
                                       "0 0.1 0.2 0.3 0.4\n1 0.5 0.6 0.7 -9999\n"));
    LoadPor(&r.f, &r.s, &r.p, &r.a, 0);
    EXPECT_EQ(r.p.porosity_method, POR_PVAR);
    EXPECT_EQ(r.p.porosity_levels, 2);
    EXPECT_EQ(r.p.porosity_max_height, 1.5);
    EXPECT_EQ(r.p.porosity_step, 1.0);
    const double expected[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 1.0};
    for (int k = 0; k < 8; k++) EXPECT_EQ(r.a.porosity[k], expected[k]);
  }
  {
    gridtest::Records r = Grid2x2();
    gridtest::SetName(r.f.porfile, Put(dir, "bound.por",
                                       "PBOUND\ncells 0.9 0.8 0.7 0.6\nfaces\n"
                                       "0 0.01 0.02 0.03\n0.1 0.11 0.12 0.13\n0.2 0.21 0.22 0.23\n"
                                       "0.3 0.31 0.32 -9999\n"));
    LoadPor(&r.f, &r.s, &r.p, &r.a, 0);
    EXPECT_EQ(r.p.porosity_method, POR_PBOUND);
    EXPECT_EQ(r.a.porosity[3], 0.6);
    // Faces are stored by direction, then cell: 0.23 is direction 2, cell 3, element 11. Exact
    // comparison works because the quotient rounds to the same double as the decimal text.
    for (int d = 0; d < 4; d++)
      for (int c = 0; c < 4; c++)
        EXPECT_EQ(r.a.boundary_porosity[d * 4 + c], d == 3 && c == 3 ? 1.0 : (10 * d + c) / 100.0);
  }
  {
    // Two levels: direction grid d of level l lands in block l + d, so block
    // 1 holds level 1's direction 0 (written after level 0's direction 1)
    // and block 4 holds level 1's direction 3.
    gridtest::Records r = Grid2x2();
    std::ostringstream text;
    // Porosities lie in [0, 1]: each value is (100 l + 10 d + c) / 1000.
    text << "PBVAR\nlevels 2\nmaxheight 1\nstep 1\ncells\n0 1 1 1 1\n1 0.5 0.5 0.5 0.5\nfaces\n";
    // Each level is one row: its number, then four directions of four cells. The stream's default
    // six digits are enough for three decimals.
    for (int l = 0; l < 2; l++) {
      text << l;
      for (int d = 0; d < 4; d++)
        for (int c = 0; c < 4; c++) text << " " << (100 * l + 10 * d + c) / 1000.0;
      text << "\n";
    }
    gridtest::SetName(r.f.porfile, Put(dir, "bvar.por", text.str()));
    LoadPor(&r.f, &r.s, &r.p, &r.a, 0);
    EXPECT_EQ(r.p.porosity_method, POR_PBVAR);
    EXPECT_EQ(r.a.porosity[4], 0.5);
    const int block_source[5] = {0, 100, 110, 120, 130};  // 100 l + 10 d of the last writer
    for (int b = 0; b < 5; b++)
      for (int c = 0; c < 4; c++)
        EXPECT_EQ(r.a.boundary_porosity[b * 4 + c], (block_source[b] + c) / 1000.0) << b;
  }
}

TEST(LoadPor, NoFileSwitchesPorosityOff) {
  gridtest::Records r = Grid2x2();
  // Starts at 1 so that the 0 expected below proves the loader cleared it.
  r.s.porfile = 1;
  testing::internal::CaptureStdout();
  LoadPor(&r.f, &r.s, &r.p, &r.a, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Porosity off\n");
  EXPECT_EQ(r.s.porfile, 0);
  EXPECT_EQ(r.a.porosity, nullptr);
}

TEST(LoadPorDeathTest, BadPorosityFiles) {
  testutil::TempDir dir;
  // The message is a regular expression, hence the escaped brackets. Columns and rows count from
  // 1: in above.por the 1.5 is element 1, so column 2, row 1, and it is reported before the 2 that
  // follows. In below.por the -0.25 is face element 14, which is direction 3, cell 2, so column 1,
  // row 2.
  struct Case {
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"method.por", "PFOO\n1 1 1 1\n", "unknown porosity method"},
      {"step.por", "PVAR\nlevels 2\nmax 1\nstep 0.5\n", "step must be at least 1"},
      {"hugestep.por", "PVAR\nlevels 2\nmax 1\nstep 1e12\n", "must fit 32-bit integers"},
      {"nolevels.por", "PVAR\nlevels 0\nmax 0\nstep 1\n", "level count must be at least 1"},
      {"short.por", "PFIX\n1 1 1\n", "ends early"},
      {"nan.por", "PFIX\n1 1 x 1\n", "non-number"},
      {"empty.por", "", "method word unreadable"},
      // A porosity is an open share, 0 to 1; the first value outside names its cell.
      {"above.por", "PFIX\n0.5 1.5 2 1\n", "porfile: porosity 1.5 at column 2, row 1 .* outside \\[0, 1\\]"},
      {"below.por", "PBOUND\ncells 1 1 1 1\nfaces\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 -0.25 1\n",
       "porosity -0.25 at column 1, row 2"},
      // Level counts the file cannot fill end the run before any grid is allocated.
      {"billions.por", "PVAR\nlevels 2000000000\nmax 1\nstep 1\n0 1 1 1 1\n", "too short for its level count"},
      {"fewlevels.por", "PBVAR\nlevels 2\nmax 1\nstep 1\ncells\n0 1 1 1 1\n1 1 1 1 1\n",
       "too short for its level count"},
  };
  for (const Case& c : cases) {
    gridtest::Records r = Grid2x2();
    gridtest::SetName(r.f.porfile, Put(dir, c.name, c.content));
    EXPECT_EXIT(LoadPor(&r.f, &r.s, &r.p, &r.a, 0), ::testing::ExitedWithCode(255), c.message) << c.name;
  }
  gridtest::Records r = Grid2x2();
  // A named file that is missing ends the run, whereas an empty name only switches porosity off.
  gridtest::SetName(r.f.porfile, dir.File("none.por"));
  EXPECT_EXIT(LoadPor(&r.f, &r.s, &r.p, &r.a, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading porosity data. Aborting.\t.*none.por");
}

}  // namespace
