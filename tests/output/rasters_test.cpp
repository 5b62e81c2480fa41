#include "output/rasters.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

#include "output/compress.h"
#include "output/output_util.h"
#include "output/status.h"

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

// Each file that cannot be opened gives its line and the run goes on; the
// first failure of the run is also an ERROR, and the run knows its results
// are incomplete.
TEST(RasterWriters, UnwritableFolderReportsAndGoesOn) {
  Grid g(1, 1);
  const double grid[] = {1.0, 1.0, 1.0, 1.0};
  ClearOutputFailure();
  testing::internal::CaptureStdout();
  write_ascfile("/nonexistent-folder/r", 3, ".wd", grid, grid, OUT_CELL, &g.states, &g.pars);
  write_binrasterfile("/nonexistent-folder/r", 3, ".wdb", grid, grid, OUT_CELL, &g.states, &g.pars,
                      0.001);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problems writing to file /nonexistent-folder/r-0003.wd\n"
            "ERROR: could not write file /nonexistent-folder/r-0003.wd; results are incomplete\n"
            "Problems writing to file /nonexistent-folder/r-0003.wdb\n");
  EXPECT_TRUE(OutputFailed());
  ClearOutputFailure();
}

// A device that accepts the open but no byte (a full disk): every writer
// finds the failed write, for small rasters and for ones of many blocks, and
// nothing is compressed.
TEST(RasterWriters, FullDeviceIsAFailure) {
  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const int32_t size : {2, 1200}) {
    SCOPED_TRACE(size);
    Grid g(size, size);
    g.states.gzip = 1;
    const std::vector<double> grid = Ramp(g.faces());
    const std::string failed = "Problems writing to file /dev/full\n";
    for (const int32_t kind : {OUT_CELL, OUT_YFACE, OUT_ELEV}) {
      ClearOutputFailure();
      testing::internal::CaptureStdout();
      write_ascfile("/dev/full", -1, "", grid.data(), grid.data(), kind, &g.states, &g.pars);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.substr(0, failed.size()), failed) << kind;
      EXPECT_TRUE(OutputFailed());
      ClearOutputFailure();
      testing::internal::CaptureStdout();
      write_binrasterfile("/dev/full", -1, "", grid.data(), grid.data(), kind, &g.states, &g.pars, 0.001);
      out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.substr(0, failed.size()), failed) << kind;
      EXPECT_TRUE(OutputFailed());
    }
  }
  ClearOutputFailure();
  EXPECT_FALSE(testutil::FileExists("/dev/full.gz"));
}

// The text of every value is printf's "%.3f", bit for bit: halfway cases
// round to even on the exact binary value, negative values that round to
// zero keep their sign, and values beyond the fast range are printed by
// printf itself.
TEST(FormatFixed3, SameAsPrintf) {
  std::vector<double> values = {0.0,    -0.0,       0.0005,    0.0015, 0.0025, -0.0005, 1.0625, 2.0625,
                                -1.0625, 0.0004999, -0.0001,  1e-300, 5e-324, -5e-324, -9999.0, 1e15,
                                -1e15,   999999999999999.9, 999999999999999.5, 1e300, -1.7976931348623157e308,
                                INFINITY, -INFINITY, NAN, -NAN, 123.4565, 0.1, 0.3, 2.675, 1.0005, 4503599627370495.5};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> spread(-1e4, 1e4);
  for (int k = 0; k < 100000; k++) {
    values.push_back(spread(rng));
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 2048.0);  // ties
    uint64_t bits = rng();
    double any;
    memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 100) - 100));
  }
  char expected[400], text[kFixed3Chars];
  for (const double v : values) {
    const int n = snprintf(expected, sizeof expected, "%.3lf", v);
    const char* end = FormatFixed3(v, text);
    ASSERT_EQ(std::string(static_cast<const char*>(text), end), std::string(expected, n)) << std::hexfloat << v;
  }
}

// A raster of many rows and blocks holds exactly the bytes printf and fwrite
// give, for each kind, with one thread and with several.
TEST(RasterWriters, LargeRastersExactBytesAnyThreadCount) {
  TempDir dir;
  Grid g(301, 3100, 2.0, 0.0, 0.0);
  std::vector<double> grid(g.faces()), terrain(g.faces());
  for (size_t k = 0; k < grid.size(); k++) {
    grid[k] = std::sin(0.001 * k) * 3.0 + (k % 7 == 0 ? -5e-4 : 0.0);  // some depths at or below the threshold
    terrain[k] = 100.0 + 0.01 * (k % 1000);
  }
  const int threads = omp_get_max_threads();
  for (const int32_t kind : {OUT_CELL, OUT_XFACE, OUT_YFACE, OUT_ELEV}) {
    SCOPED_TRACE(kind);
    const int32_t ncols = kind == OUT_XFACE ? 302 : 301;
    const int32_t nrows = kind == OUT_YFACE ? 3101 : 3100;
    const int32_t stride = kind == OUT_CELL || kind == OUT_ELEV ? 301 : 302;
    std::string text, binary(40, '\0');
    char number[64];
    for (int32_t j = 0; j < nrows; j++) {
      for (int32_t i = 0; i < ncols; i++) {
        const size_t k = static_cast<size_t>(j) * stride + i;
        const double v = kind == OUT_ELEV ? (grid[k] <= 0.001 ? -9999.0 : grid[k] + terrain[k]) : grid[k];
        text.append(number, snprintf(number, sizeof number, "%.3lf\t", v));
        binary.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
      text += '\n';
    }
    for (const int t : {1, 4}) {
      omp_set_num_threads(t);
      const std::string root = dir.File("r" + std::to_string(t));
      write_ascfile(root.c_str(), -1, ".asc", grid.data(), terrain.data(), kind, &g.states, &g.pars);
      write_binrasterfile(root.c_str(), -1, ".bin", grid.data(), terrain.data(), kind, &g.states, &g.pars, 0.001);
      const std::string ascii = ReadFile(root + ".asc");
      const size_t header = ascii.find("NODATA_value  -9999.000000\n") + 27;
      ASSERT_EQ(ascii.size() - header, text.size()) << t << " threads";
      EXPECT_TRUE(ascii.compare(header, std::string::npos, text) == 0) << t << " threads";
      const std::string bin = ReadFile(root + ".bin");
      ASSERT_EQ(bin.size(), binary.size()) << t << " threads";
      EXPECT_TRUE(bin.compare(40, std::string::npos, binary, 40, std::string::npos) == 0) << t << " threads";
    }
  }
  omp_set_num_threads(threads);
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

// The writers' pieces on a grid with a row stride of its own: only the
// first ncols values of each row are written, as text or as doubles, and a
// device that takes no byte is a failure reported at the close.
TEST(RasterWriters, StridedGridPieces) {
  TempDir dir;
  std::vector<double> grid(16 * 2, 99.0);
  const double first[3] = {1.0, -0.25, 1e16}, second[3] = {4.0005, 5.5, -9999.0};
  std::copy(first, first + 3, grid.begin());
  std::copy(second, second + 3, grid.begin() + 16);
  const std::string text = dir.File("t"), doubles = dir.File("d");
  FILE* fp = OpenRasterFile(text);
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(CloseRasterFile(fp, text, WriteRasterText(fp, grid.data(), 3, 2, 16)));
  EXPECT_EQ(ReadFile(text), "1.000\t-0.250\t10000000000000000.000\t\n4.000\t5.500\t-9999.000\t\n");
  fp = OpenRasterFile(doubles);
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(CloseRasterFile(fp, doubles, WriteRasterDoubles(fp, grid.data(), 3, 2, 16)));
  const std::string bytes = ReadFile(doubles);
  ASSERT_EQ(bytes.size(), 6 * sizeof(double));
  const double expected[6] = {1.0, -0.25, 1e16, 4.0005, 5.5, -9999.0};
  EXPECT_EQ(memcmp(bytes.data(), expected, sizeof expected), 0);

  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ClearOutputFailure();
  testing::internal::CaptureStdout();
  fp = OpenRasterFile("/dev/full");
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(CloseRasterFile(fp, "/dev/full", WriteRasterText(fp, grid.data(), 3, 2, 16)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problems writing to file /dev/full\n"
            "ERROR: could not write file /dev/full; results are incomplete\n");
  EXPECT_TRUE(OutputFailed());
  ClearOutputFailure();
}

// A gzip that fails leaves the raster whole and uncompressed: the run's
// results are complete, and the failed compression is noted for the warning.
TEST(RasterWriters, FailingGzipLeavesTheRasterWhole) {
  TempDir dir;
  const std::string tools = dir.File("tools");
  ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
  testutil::WriteFile(tools + "/gzip", "#!/bin/sh\nexit 1\n");
  ASSERT_EQ(chmod((tools + "/gzip").c_str(), 0755), 0);
  const char* path = getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", tools.c_str(), 1);
  Grid g(2, 1, 5.0, 0.0, 0.0);
  g.states.gzip = 1;
  const double grid[] = {1.5, -2.0};
  const std::string root = dir.File("r");
  ClearOutputFailure();
  write_ascfile(root.c_str(), -1, ".wd", grid, grid, OUT_CELL, &g.states, &g.pars);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(testutil::FileExists(root + ".wd.gz"));
  EXPECT_EQ(ReadFile(root + ".wd"),
            "ncols         2\nnrows         1\nxllcorner     0.000000\nyllcorner     0.000000\n"
            "cellsize      5.000000\nNODATA_value  -9999.000000\n1.500\t-2.000\t\n");
  EXPECT_TRUE(CompressionFailed());
  EXPECT_FALSE(OutputFailed());
}

}  // namespace
