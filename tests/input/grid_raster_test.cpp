// Raster reader: both layouts, no-data rules and every rejected file.
#include <gtest/gtest.h>

#include <cmath>

#include "input/grid_fixtures.h"
#include "input/raster.h"
#include "core/memory.h"

using gridtest::BinaryRaster;
using gridtest::Put;
using testutil::AsciiRaster;

namespace {

struct Grid {
  int32_t ncols = 0, nrows = 0;
  double* values = nullptr;
  double xll = 0, yll = 0, cellsize = 0;
};

Grid Read(const std::string& path, double nodata, int32_t ecols = 0, int32_t erows = 0,
          double* into = nullptr) {
  Grid g;
  g.values = into;
  read_file(path.c_str(), nodata, ecols, erows, &g.ncols, &g.nrows, &g.values, &g.xll, &g.yll, &g.cellsize);
  return g;
}

TEST(ReadFile, AsciiHeaderAndValuesInStorageOrder) {
  testutil::TempDir dir;
  // Any capitalisation of the first word selects the text layout.
  for (const char* first : {"ncols", "NCOLS", "nCoLs"}) {
    std::string text = AsciiRaster(3, 2, 100.0, 200.0, 5.0, {1, 2, 3, 4, -9999, 6});
    text.replace(0, 5, first);
    const Grid g = Read(Put(dir, "a.asc", text), -1.0);
    ASSERT_EQ(g.ncols, 3) << first;
    EXPECT_EQ(g.nrows, 2);
    EXPECT_EQ(g.xll, 100.0);
    EXPECT_EQ(g.yll, 200.0);
    EXPECT_EQ(g.cellsize, 5.0);
    const double expected[] = {1, 2, 3, 4, -1.0, 6};  // no-data becomes the caller's value
    for (int k = 0; k < 6; k++) EXPECT_EQ(g.values[k], expected[k]) << k;
  }
}

TEST(ReadFile, AsciiNoDataMatchesWithinTolerance) {
  // A no-data value of 0 must not wipe values in (-1, 1): only values within
  // 1e-5 of it are no-data.
  testutil::TempDir dir;
  struct Case {
    double file_nodata, value;
    bool is_nodata;
  } cases[] = {{0.0, 0.5, false},        {0.0, -0.5, false},      {0.0, 0.0, true},
               {-9999.0, -9999.000001, true}, {-9999.0, -9999.5, false}, {-9999.0, -9998.9, false}};
  for (const Case& c : cases) {
    const Grid g = Read(Put(dir, "n.asc", AsciiRaster(1, 1, 0, 0, 1, {c.value}, c.file_nodata)), -7.0);
    EXPECT_EQ(g.values[0], c.is_nodata ? -7.0 : c.value) << c.file_nodata << " " << c.value;
  }
}

TEST(ReadFile, UnreadableNoDataValueIsMinus9999) {
  testutil::TempDir dir;
  const Grid g = Read(
      Put(dir, "h.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value none\n-9999 5\n"),
      0.0);
  EXPECT_EQ(g.values[0], 0.0);
  EXPECT_EQ(g.values[1], 5.0);
}

TEST(ReadFile, BinaryValuesAndNoData) {
  testutil::TempDir dir;
  const std::vector<double> v = {1.5, -9999.0, 3.25, -9999.0};
  // Same no-data on both sides: values untouched.
  Grid g = Read(Put(dir, "b.bin", BinaryRaster(2, 2, 10, 20, 2.5, -9999.0, v)), -9999.0);
  ASSERT_EQ(g.ncols, 2);
  EXPECT_EQ(g.nrows, 2);
  EXPECT_EQ(g.xll, 10.0);
  EXPECT_EQ(g.yll, 20.0);
  EXPECT_EQ(g.cellsize, 2.5);
  for (int k = 0; k < 4; k++) EXPECT_EQ(g.values[k], v[k]);
  // Different caller no-data: exact file no-data values are replaced.
  g = Read(Put(dir, "b.bin", BinaryRaster(2, 2, 10, 20, 2.5, -9999.0, v)), 0.0);
  const double expected[] = {1.5, 0.0, 3.25, 0.0};
  for (int k = 0; k < 4; k++) EXPECT_EQ(g.values[k], expected[k]);
}

TEST(ReadFile, CallersArrayIsFilledNotReallocated) {
  testutil::TempDir dir;
  double own[2] = {0, 0};
  const int64_t before = total_legacy_allocated;
  const Grid g = Read(Put(dir, "c.asc", AsciiRaster(2, 1, 0, 0, 1, {7, 8})), -9999.0, 2, 1, own);
  EXPECT_EQ(g.values, own);
  EXPECT_EQ(total_legacy_allocated, before);
  EXPECT_EQ(own[0], 7.0);
  EXPECT_EQ(own[1], 8.0);
}

// Every malformed file ends the run with status -1 and an ERROR message,
// never a crash or a silently wrong grid.
TEST(ReadFileDeathTest, RejectedFiles) {
  testutil::TempDir dir;
  const std::vector<double> four = {1, 2, 3, 4};
  std::string nrows_first = AsciiRaster(2, 2, 0, 0, 1, four);
  nrows_first.replace(0, 5, "nrows");
  const gridtest::BadFile cases[] = {
      {"three_bytes", "nco", "File read error"},
      {"binary_one_byte_long", BinaryRaster(2, 2, 0, 0, 1, -9999, four, 1), "length mismatch"},
      {"binary_one_byte_short", BinaryRaster(2, 2, 0, 0, 1, -9999, four, -1), "length mismatch"},
      {"binary_short_header", BinaryRaster(2, 2, 0, 0, 1, -9999, {}).substr(0, 30), "File read error"},
      {"binary_zero_rows", BinaryRaster(2, 0, 0, 0, 1, -9999, {}), "ncols and nrows must be positive"},
      {"binary_nan_cellsize", BinaryRaster(1, 1, 0, 0, NAN, -9999, {1}), "cellsize must be positive"},
      {"binary_huge", BinaryRaster(70000, 70000, 0, 0, 1, -9999, {}), "length mismatch"},
      {"nrows_first_is_binary", nrows_first, "length mismatch"},
      {"ascii_short", AsciiRaster(3, 1, 0, 0, 1, {1, 2, 3}).replace(6, 1, "4"), "fewer values"},
      {"ascii_non_number", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 x\n",
       "not a number"},
      {"ascii_overlong_value", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n" + std::string(300, '1') + " 2\n",
       "not a number"},
      {"ascii_zero_cols", AsciiRaster(0, 2, 0, 0, 1, {}), "ncols and nrows must be positive"},
      {"ascii_negative_cellsize", AsciiRaster(1, 1, 0, 0, -1, {1}), "cellsize must be positive"},
      {"ascii_cell_area_overflows", AsciiRaster(1, 1, 0, 0, 1e200, {1}), "cellsize must be positive"},
      {"ascii_cell_area_underflows", AsciiRaster(1, 1, 0, 0, 1e-200, {1}), "cellsize must be positive"},
      {"ascii_fractional_ncols", "ncols 2.5\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n",
       "header unreadable"},
      {"ascii_too_many_faces", "ncols 65536\nnrows 65536\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "too large"},
      {"ascii_empty_header", "ncols", "header unreadable"},
      // Rejected before a grid of 1.6e9 values is allocated.
      {"ascii_huge_header_tiny_file",
       "ncols 40000\nnrows 40000\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n", "fewer values"},
  };
  for (const gridtest::BadFile& c : cases) {
    const std::string path = Put(dir, c.name, c.content);
    EXPECT_EXIT(Read(path, -9999.0), ::testing::ExitedWithCode(255), std::string("ERROR: .*") + c.message)
        << c.name;
  }
  EXPECT_EXIT(Read(dir.File("missing.asc"), -9999.0), ::testing::ExitedWithCode(255),
              "ERROR: File not found .*missing.asc");
  const std::string ok = Put(dir, "ok.asc", AsciiRaster(2, 2, 0, 0, 1, four));
  EXPECT_EXIT(Read(ok, -9999.0, 3, 2), ::testing::ExitedWithCode(255), "ERROR: raster is 2x2 but the terrain is 3x2");
}

TEST(FopenOrDieDeathTest, MissingFileNamesWhatWasLoaded) {
  EXPECT_EXIT(fopen_or_die("/nonexistent/dem.asc", "r", "Loading DEM", 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading DEM. Aborting.\t/nonexistent/dem.asc");
}

}  // namespace
