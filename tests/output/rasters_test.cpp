#include "output/rasters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <numeric>

#include "output/output_util.h"

namespace {

using outtest::DecodeBinary;
using outtest::Grid;
using testutil::ReadFile;
using testutil::TempDir;

TEST(MakeFilename, NumberingRules) {
  struct Case {
    int number;
    const char* expected;
  } cases[] = {{-1, "res.wd"},        {0, "res-0000.wd"},      {12, "res-0012.wd"},
               {9999, "res-9999.wd"}, {10000, "res-10000.wd"}, {123456, "res-123456.wd"}};
  for (const Case& c : cases)
    EXPECT_EQ(make_filename("res", c.number, ".wd"), c.expected) << c.number;
}

// Grid values that tell every element apart: value = index + 0.5.
std::vector<double> Ramp(size_t n) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; k++) v[k] = k + 0.5;
  return v;
}

// Each kind writes its own columns, rows and corner, and the ASCII file and
// its binary twin decode to the same values in the same order.
TEST(RasterWriters, KindsShapesAndBinaryTwin) {
  TempDir dir;
  Grid g(3, 2, 10.0, 1000.0, 2000.0);
  const std::vector<double> faces = Ramp(g.faces());
  const std::vector<double> cells = Ramp(g.cells());
  struct Case {
    int32_t kind;
    const std::vector<double>* grid;
    int ncols, nrows;
    double xll, yll;
    std::vector<size_t> picked;  // grid indices expected, in file order
  } cases[] = {
      {OUT_CELL, &cells, 3, 2, 1000.0, 2000.0, {0, 1, 2, 3, 4, 5}},
      {OUT_XFACE, &faces, 4, 2, 995.0, 2000.0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {OUT_YFACE, &faces, 3, 3, 1000.0, 1995.0, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
  };
  const std::string root = dir.File("r");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    write_ascfile(root.c_str(), c.kind, ".asc", c.grid->data(), c.grid->data(), c.kind, &g.states,
                  &g.pars);
    write_binrasterfile(root.c_str(), c.kind, ".bin", c.grid->data(), c.grid->data(), c.kind,
                        &g.states, &g.pars, 0.001);
    int ncols = 0, nrows = 0;
    double xll = 0, yll = 0, cs = 0;
    std::vector<double> ascii;
    ASSERT_TRUE(testutil::ReadAsciiRaster(make_filename(root.c_str(), c.kind, ".asc"), &ncols,
                                          &nrows, &ascii, &xll, &yll, &cs));
    EXPECT_EQ(ncols, c.ncols);
    EXPECT_EQ(nrows, c.nrows);
    EXPECT_DOUBLE_EQ(xll, c.xll);
    EXPECT_DOUBLE_EQ(yll, c.yll);
    EXPECT_DOUBLE_EQ(cs, 10.0);
    const outtest::BinRaster bin = DecodeBinary(make_filename(root.c_str(), c.kind, ".bin"));
    ASSERT_TRUE(bin.ok) << "binary length must match its header";
    EXPECT_EQ(bin.ncols, c.ncols);
    EXPECT_EQ(bin.nrows, c.nrows);
    EXPECT_EQ(bin.xll, c.xll);
    EXPECT_EQ(bin.yll, c.yll);
    EXPECT_EQ(bin.nodata, -9999.0);
    ASSERT_EQ(bin.values.size(), c.picked.size());
    for (size_t k = 0; k < c.picked.size(); k++) {
      EXPECT_EQ(bin.values[k], (*c.grid)[c.picked[k]]);
      EXPECT_NEAR(ascii[k], bin.values[k], 5e-4);
    }
  }
}

TEST(RasterWriters, AsciiLayoutIsExact) {
  TempDir dir;
  Grid g(2, 1, 5.0, 0.0, 0.0);
  const double grid[] = {1.23456, -2.0};
  const std::string root = dir.File("r");
  write_ascfile(root.c_str(), -1, ".wd", grid, grid, OUT_CELL, &g.states, &g.pars);
  EXPECT_EQ(ReadFile(root + ".wd"),
            "ncols         2\nnrows         1\nxllcorner     0.000000\nyllcorner     0.000000\n"
            "cellsize      5.000000\nNODATA_value  -9999.000000\n1.235\t-2.000\t\n");
}

// Water surface: depth + terrain only where the depth exceeds the threshold.
TEST(RasterWriters, WaterSurfaceThreshold) {
  TempDir dir;
  Grid g(3, 1);
  const double depth[] = {0.001, 0.0011, 0.5};
  const double terrain[] = {10.0, 20.0, 30.0};
  const std::string root = dir.File("r");
  write_ascfile(root.c_str(), -1, ".elev", depth, terrain, OUT_ELEV, &g.states, &g.pars);
  write_binrasterfile(root.c_str(), -1, ".elevb", depth, terrain, OUT_ELEV, &g.states, &g.pars,
                      0.001);
  int ncols, nrows;
  std::vector<double> ascii;
  ASSERT_TRUE(testutil::ReadAsciiRaster(root + ".elev", &ncols, &nrows, &ascii));
  const outtest::BinRaster bin = DecodeBinary(root + ".elevb");
  ASSERT_TRUE(bin.ok);
  const double expected[] = {-9999.0, 20.0011, 30.5};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(ascii[k], expected[k], 5e-4);
    EXPECT_DOUBLE_EQ(bin.values[k], expected[k]);
  }
}

TEST(RasterWriters, HeaderVariants) {
  TempDir dir;
  Grid g(1, 1, 0.000833333333333, 12.123456789012, -3.5);
  const double grid[] = {1.0, 2.0, 3.0, 4.0};
  const std::string root = dir.File("r");

  // Geographic grids keep every digit of corner and cell size.
  g.states.latlong = 1;
  write_ascfile(root.c_str(), -1, ".ll", grid, grid, OUT_CELL, &g.states, &g.pars);
  const std::string ll = ReadFile(root + ".ll");
  EXPECT_NE(ll.find("xllcorner     12.123456789012000\n"), std::string::npos) << ll;
  EXPECT_NE(ll.find("yllcorner     -3.500000000000000\n"), std::string::npos) << ll;
  EXPECT_NE(ll.find("cellsize      0.000833333333333\n"), std::string::npos) << ll;
  EXPECT_NE(ll.find("NODATA_value  -9999.000000\n"), std::string::npos) << ll;
  g.states.latlong = 0;

  // The alternative header replaces the header of cell grids only.
  AscHeaderLine lines[6] = {"ncols 1\n",     "nrows 1\n",    "xllcorner 7\n",
                            "yllcorner 8\n", "cellsize 9\n", "NODATA_value -1\n"};
  g.pars.ascheader = lines;
  g.states.ascheader = 1;
  write_ascfile(root.c_str(), -1, ".alt", grid, grid, OUT_CELL, &g.states, &g.pars);
  EXPECT_EQ(ReadFile(root + ".alt"),
            "ncols 1\nnrows 1\nxllcorner 7\nyllcorner 8\ncellsize 9\nNODATA_value -1\n1.000\t\n");
  write_ascfile(root.c_str(), -1, ".altx", grid, grid, OUT_XFACE, &g.states, &g.pars);
  EXPECT_EQ(ReadFile(root + ".altx").rfind("ncols         2\nnrows         1\n", 0), 0u);
}

TEST(RasterWriters, UnwritableFolderReportsAndGoesOn) {
  Grid g(1, 1);
  const double grid[] = {1.0, 1.0, 1.0, 1.0};
  testing::internal::CaptureStdout();
  write_ascfile("/nonexistent-folder/r", 3, ".wd", grid, grid, OUT_CELL, &g.states, &g.pars);
  write_binrasterfile("/nonexistent-folder/r", 3, ".wdb", grid, grid, OUT_CELL, &g.states, &g.pars,
                      0.001);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problems writing to file /nonexistent-folder/r-0003.wd\n"
            "Problems writing to file /nonexistent-folder/r-0003.wdb\n");
}

// A root that looks like an option or holds shell syntax reaches gzip as one
// plain path.
TEST(RasterWriters, GzipTakesThePathAsOneArgument) {
  TempDir dir;
  Grid g(2, 2);
  g.states.gzip = 1;
  const double grid[] = {1.0, 2.0, 3.0, 4.0};
  const std::string sub = dir.File("-n; touch hacked");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string root = sub + "/$(touch hacked2) r";
  write_ascfile(root.c_str(), 7, ".wd", grid, grid, OUT_CELL, &g.states, &g.pars);
  EXPECT_FALSE(testutil::FileExists(root + "-0007.wd"));
  ASSERT_TRUE(testutil::FileExists(root + "-0007.wd.gz"));
  EXPECT_FALSE(testutil::FileExists(dir.File("hacked")));
  EXPECT_FALSE(testutil::FileExists("hacked2"));
  const testutil::RunResult r = testutil::Run("/bin/gzip", {"-dc", "--", root + "-0007.wd.gz"});
  const std::string values = "1.000\t2.000\t\n3.000\t4.000\t\n";
  ASSERT_GT(r.out.size(), values.size());
  EXPECT_EQ(r.out.substr(r.out.size() - values.size()), values);
}

}  // namespace
