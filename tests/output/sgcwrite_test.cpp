// Rasters of the sub-grid path: the strided grid writer and its file names,
// and the snapshot and end-of-run rasters built from the row arrays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "output/output_util.h"
#include "output/rasters.h"
#include "output/sgcresults.h"
#include "output/sgcwrite.h"
#include "output/status.h"

using outtest::BinRaster;
using outtest::DecodeBinary;
using outtest::ListDir;
using testutil::ReadFile;
using testutil::TempDir;

namespace {

OutputParams Output(int binary, int ascii, int standard, int netcdf = 0, int gzip = 0) {
  OutputParams o{};
  o.binary = binary;
  o.ascii = ascii;
  o.standard_extensions = standard;
  o.netcdf = netcdf;
  o.gzip = gzip;
  return o;
}

TEST(SubGridWriteGrid, FileNames) {
  struct Case {
    const char* name;
    OutputParams output;
    int32_t number;
    std::vector<std::string> files;
  } cases[] = {
      {"both, plain endings", Output(1, 1, 0), 3, {"r-0003.wd", "r-0003.wdb"}},
      {"both, standard endings", Output(1, 1, 1), 3, {"r-0003.wd.asc", "r-0003.wd.bin"}},
      {"NetCDF only: one ASCII file, no ending", Output(0, 0, 1, 1), 3, {"r-0003.wd"}},
      {"NetCDF with binary: ASCII and binary", Output(1, 0, 1, 1), 3, {"r-0003.wd", "r-0003.wd.bin"}},
      {"no number", Output(0, 1, 1), -1, {"r.wd.asc"}},
      {"five digits", Output(1, 0, 0), 12345, {"r-12345.wdb"}},
      {"9999 still four digits", Output(0, 1, 0), 9999, {"r-9999.wd"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const double grid[] = {1.0};
    write_grid(dir.File("r").c_str(), c.number, ".wd", grid, 1, 1, 0, 0, 1, 1, &c.output);
    EXPECT_EQ(ListDir(dir.path), c.files) << c.name;
  }
  const OutputParams o = Output(1, 1, 1);
  EXPECT_EQ(make_filename("a/b", 7, ".Qx", &o, true), "a/b-0007.Qx.bin");
  EXPECT_EQ(make_filename("a/b", 7, ".Qx", &o, false), "a/b-0007.Qx.asc");
}

TEST(SubGridWriteGrid, StridedRowsAndLayouts) {
  TempDir dir;
  // 3 columns of 2 rows stored with stride 16; the rest of each row is pad.
  std::vector<double> grid(32, 77.0);
  const double values[2][3] = {{1.25, -2.5, 3.0}, {4.0, 5.5, -9999.0}};
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) grid[r * 16 + c] = values[r][c];
  const OutputParams o = Output(1, 1, 1);
  const std::string root = dir.File("g");
  write_grid(root.c_str(), -1, ".wd", grid.data(), 3, 2, 995.5, 1995.25, 10.0, 16, &o);
  const BinRaster b = DecodeBinary(root + ".wd.bin");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(ReadFile(root + ".wd.bin").size(), 40u + 8u * 6u);
  EXPECT_EQ(b.ncols, 3);
  EXPECT_EQ(b.nrows, 2);
  EXPECT_EQ(b.xll, 995.5);
  EXPECT_EQ(b.yll, 1995.25);
  EXPECT_EQ(b.cellsize, 10.0);
  EXPECT_EQ(b.nodata, -9999.0);
  EXPECT_EQ(b.values, (std::vector<double>{1.25, -2.5, 3.0, 4.0, 5.5, -9999.0}));
  EXPECT_EQ(ReadFile(root + ".wd.asc"),
            "ncols         3\n"
            "nrows         2\n"
            "xllcorner     995.500000000000000\n"
            "yllcorner     1995.250000000000000\n"
            "cellsize      10.000000000000000\n"
            "NODATA_value  -9999.000000\n"
            "1.250\t-2.500\t3.000\t\n"
            "4.000\t5.500\t-9999.000\t\n");
}

// A grid large enough for the rows to be formatted by several threads, in a
// padded row array: every value is printf's "%.3f" of the value, rows in
// order, pads left out.
TEST(SubGridWriteGrid, LargeStridedGridMatchesPrintf) {
  TempDir dir;
  const int32_t ncols = 301, nrows = 250, stride = 320;
  std::vector<double> grid(static_cast<size_t>(stride) * nrows, 5e20);
  std::string text;
  char value[64];
  for (int32_t r = 0; r < nrows; r++) {
    for (int32_t c = 0; c < ncols; c++) {
      const double v = (r - 100) * 0.0625 + c * 1.0005e-3 - (c % 7 == 0 ? 1e-4 : 0.0);
      grid[static_cast<size_t>(r) * stride + c] = v;
      snprintf(value, sizeof value, "%.3f\t", v);
      text += value;
    }
    text += '\n';
  }
  const OutputParams o = Output(1, 1, 1);
  const std::string root = dir.File("g");
  write_grid(root.c_str(), -1, ".wd", grid.data(), ncols, nrows, 0.0, 0.0, 1.0, stride, &o);
  const std::string asc = ReadFile(root + ".wd.asc");
  const size_t body = asc.find("NODATA_value  -9999.000000\n") + 27;
  ASSERT_LT(body, asc.size());
  EXPECT_TRUE(asc.substr(body) == text) << "ASCII values differ from printf";
  const BinRaster b = DecodeBinary(root + ".wd.bin");
  ASSERT_TRUE(b.ok);
  for (int32_t r = 0; r < nrows; r++)
    for (int32_t c = 0; c < ncols; c++)
      ASSERT_EQ(b.values[static_cast<size_t>(r) * ncols + c], grid[static_cast<size_t>(r) * stride + c]);
}

// Each file that cannot be opened gives its line and the writer goes on;
// the first failure of the run is also an ERROR, and the run knows its
// results are incomplete.
TEST(SubGridWriteGrid, UnwritableFileIsReportedAndSkipped) {
  const double grid[] = {1.0};
  const OutputParams o = Output(1, 1, 0);
  ClearOutputFailure();
  testing::internal::CaptureStdout();
  write_grid("/nonexistent-folder/r", 2, ".wd", grid, 1, 1, 0, 0, 1, 1, &o);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Problems writing to file /nonexistent-folder/r-0002.wdb\n"
            "ERROR: could not write file /nonexistent-folder/r-0002.wdb; results are incomplete\n"
            "Problems writing to file /nonexistent-folder/r-0002.wd\n");
  EXPECT_TRUE(OutputFailed());
  ClearOutputFailure();
}

// A full disk: the open succeeds but no byte goes out.  Both files of a
// small grid and of one of many write blocks are failures, the run knows
// its results are incomplete, and nothing is compressed.
TEST(SubGridWriteGrid, FullDeviceIsAFailure) {
  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const OutputParams o = Output(1, 1, 0, 0, 1);
  for (const int32_t size : {2, 1200}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string root = dir.File("r");
    for (const char* ending : {".wd", ".wdb"}) ASSERT_EQ(symlink("/dev/full", (root + ending).c_str()), 0);
    // Stride one more than the columns: rows are gathered before they go out.
    std::vector<double> grid(static_cast<size_t>(size + 1) * size);
    for (size_t k = 0; k < grid.size(); k++) grid[k] = 0.001 * static_cast<double>(k);
    ClearOutputFailure();
    testing::internal::CaptureStdout();
    write_grid(root.c_str(), -1, ".wd", grid.data(), size, size, 0, 0, 1, size + 1, &o);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Problems writing to file " + root + ".wdb\n"
              "ERROR: could not write file " + root + ".wdb; results are incomplete\n"
              "Problems writing to file " + root + ".wd\n");
    EXPECT_TRUE(OutputFailed());
    EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"r.wd", "r.wdb"}));
  }
  ClearOutputFailure();
}

// Compression replaces each file by its gzip form, the bytes inside being
// those written without it.
TEST(SubGridWriteGrid, GzipCompressesEachFile) {
  TempDir dir;
  const double grid[] = {1.0, 2.0, 7.0, -0.0004, 0.0005, 99.0};
  const OutputParams o = Output(1, 1, 1, 0, 1);
  write_grid(dir.File("-z r").c_str(), 1, ".wd", grid, 2, 2, 10, 20, 5, 3, &o);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"-z r-0001.wd.asc.gz", "-z r-0001.wd.bin.gz"}));
  const OutputParams plain = Output(1, 1, 1);
  write_grid(dir.File("p").c_str(), 1, ".wd", grid, 2, 2, 10, 20, 5, 3, &plain);
  for (const char* ending : {".wd.asc", ".wd.bin"}) {
    ASSERT_TRUE(gunzip_file(dir.File(std::string("-z r-0001") + ending + ".gz").c_str())) << ending;
    EXPECT_EQ(ReadFile(dir.File(std::string("-z r-0001") + ending)), ReadFile(dir.File(std::string("p-0001") + ending)))
        << ending;
  }
  EXPECT_EQ(ReadFile(dir.File("p-0001.wd.asc")).substr(ReadFile(dir.File("p-0001.wd.asc")).find("-9999.000000\n") + 13),
            "1.000\t2.000\t\n-0.000\t0.001\t\n");
}

// A 3 x 2 grid of 10 m cells (corner 1000, 2000) in row arrays of pitch 16,
// pads filled with 99 so that a raster that reads them shows it:
//   row 0: A channel (w 2, bank 1, h -0.3), B wide channel (w 12, bank 0.5,
//          h 0.2), floodplain h 0.5
//   row 1: C empty channel (w 3, bank 2, h -2), dry cell, film h 0.0005
// Flows: A -> B (x, q 1.5, v 0.8) and A -> C (y, q -0.25, v -0.6).
struct Scenario {
  static constexpr int32_t kPitch = 16;
  outtest::Grid g{3, 2};
  std::vector<double> h, dem, bank, qx, qy, vx, vy, max_h, zeros, timing;
  std::vector<double> s0, s1, s2;
  double* scratch[3];
  SubGridRasterGrids grids{};
  // Sub-grid lists, row stride 8.
  std::vector<int32_t> cell_count{2, 1}, cell_index, cell_wide, flow_count{2, 0}, flow_index;
  std::vector<double> cell_width, cell_bank, flow_q, flow_v, edge_q;
  SubGridChannelArrays channels{};

  static std::vector<double> Cells(const std::vector<double>& v) {
    std::vector<double> out(3 * kPitch, 99.0);
    for (int r = 0; r < 2; r++)
      for (int c = 0; c < 3; c++) out[r * kPitch + c] = v[r * 3 + c];
    return out;
  }
  // Face grid of nrows rows of ncols values, value k at its place.
  static std::vector<double> Faces(int ncols, int nrows, double base) {
    std::vector<double> out(3 * kPitch, 99.0);
    for (int r = 0; r < nrows; r++)
      for (int c = 0; c < ncols; c++) out[r * kPitch + c] = base + r * 10 + c;
    return out;
  }

  Scenario() {
    g.states.output = Output(1, 0, 0);
    g.states.qoutput = 1;
    g.states.voutput = 1;
    g.states.SGCvoutput = 1;
    g.pars.save_number = 1;
    h = Cells({-0.3, 0.2, 0.5, -2.0, 0.0, 0.0005});
    dem = Cells({5, 5, 6, 4, 7, 7});
    bank = Cells({1.0, 0.5, 0, 2.0, 0, 0});
    max_h = Cells({0.9, 0.7, 0.6, 0.0, 0.0, 0.0005});
    timing = Cells({1, 2, 3, 4, 5, 6});
    zeros = Cells({0, 0, 0, 0, 0, 0});
    qx = Faces(4, 2, 100);
    qy = Faces(3, 3, 200);
    vx = Faces(4, 2, 300);
    vy = Faces(3, 3, 400);
    for (auto* s : {&s0, &s1, &s2}) s->assign(3 * kPitch, -1.0);
    scratch[0] = s0.data();
    scratch[1] = s1.data();
    scratch[2] = s2.data();
    grids = SubGridRasterGrids{3, 2, kPitch, 0.001, h.data(), dem.data(), qx.data(), qy.data(), vx.data(),
                               vy.data(), bank.data(), max_h.data(), timing.data(), timing.data(), zeros.data(),
                               zeros.data(), zeros.data(), zeros.data(), zeros.data(), zeros.data()};
    cell_index.assign(16, -1);
    cell_wide.assign(16, 0);
    cell_width.assign(16, 0.0);
    cell_bank.assign(16, 0.0);
    const int32_t A = 0, B = 1, C = kPitch;
    cell_index[0] = A, cell_width[0] = 2, cell_bank[0] = 1.0;
    cell_index[1] = B, cell_width[1] = 12, cell_bank[1] = 0.5, cell_wide[1] = 1;
    cell_index[8] = C, cell_width[8] = 3, cell_bank[8] = 2.0;
    flow_index.assign(32, -1);
    flow_q.assign(16, 0.0);
    flow_v.assign(16, 0.0);
    flow_index[0] = A, flow_index[1] = B, flow_q[0] = 1.5, flow_v[0] = 0.8;
    flow_index[2] = A, flow_index[3] = C, flow_q[1] = -0.25, flow_v[1] = -0.6;
    // Edge ring: north 0-2, east 3-4, south 5-7 (east to west), west 8-9 (bottom up).
    edge_q.assign(10, 0.0);
    edge_q[0] = 0.1;   // north, column 0
    edge_q[4] = -0.2;  // east, row 1
    edge_q[7] = 0.3;   // south, column 0
    edge_q[9] = 0.4;   // west, row 0
    channels = SubGridChannelArrays{8,           cell_count.data(), cell_index.data(), cell_wide.data(),
                                    cell_width.data(), cell_bank.data(), flow_count.data(), flow_index.data(),
                                    flow_q.data(), flow_v.data(), edge_q.data()};
  }
  void Save(const std::string& root) {
    write_regular_output(root.c_str(), &grids, &channels, scratch, &g.states, &g.pars);
  }
  void End(const std::string& root) { WriteOutput(root.c_str(), &grids, scratch[0], &g.states, &g.pars); }
};

std::vector<double> Values(const std::string& path) {
  const BinRaster b = DecodeBinary(path);
  EXPECT_TRUE(b.ok) << path;
  return b.values;
}

TEST(SubGridResults, DepthsSurfacesAndChannelRasters) {
  TempDir dir;
  Scenario s;
  const std::string root = dir.File("r");
  s.Save(root);
  const std::string n = root + "-0001";
  // Total depth where wet; a channel below its bank shows its channel depth.
  EXPECT_EQ(Values(n + ".wdb"), (std::vector<double>{-0.3 + 1.0, 0.2 + 0.5, 0.5, 0, 0, 0}));
  EXPECT_EQ(Values(n + ".wdfpb"), (std::vector<double>{0, 0.2, 0.5, 0, 0, 0}));
  EXPECT_EQ(Values(n + ".elevb"), (std::vector<double>{-0.3 + 5, 0.2 + 5, 0.5 + 6, -9999, -9999, -9999}));
  // Discharges straight from the row arrays, pads left out.
  EXPECT_EQ(Values(n + ".Qxb"), (std::vector<double>{100, 101, 102, 103, 110, 111, 112, 113}));
  EXPECT_EQ(Values(n + ".Qyb"), (std::vector<double>{200, 201, 202, 210, 211, 212, 220, 221, 222}));
  // Channel width where the channel holds water.
  EXPECT_EQ(Values(n + ".Fwidthb"), (std::vector<double>{2, 12, 0, 0, 0, 0}));
  // Channel flows on the face towards their second cell, edge flows on the edge faces.
  EXPECT_EQ(Values(n + ".Qcxb"), (std::vector<double>{0.4, 1.5, 0, 0, 0, 0, 0, -0.2}));
  EXPECT_EQ(Values(n + ".Qcyb"), (std::vector<double>{0.1, 0, 0, -0.25, 0, 0, 0.3, 0, 0}));
  // Face velocities; the wide cell B shows 0 on its west and north faces.
  EXPECT_EQ(Values(n + ".Vxb"), (std::vector<double>{300, 0, 302, 303, 310, 311, 312, 313}));
  EXPECT_EQ(Values(n + ".Vyb"), (std::vector<double>{400, 0, 402, 410, 411, 412, 420, 421, 422}));
  EXPECT_EQ(Values(n + ".SGCVxb"), (std::vector<double>{0, 0.8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Values(n + ".SGCVyb"), (std::vector<double>{0, 0, 0, -0.6, 0, 0, 0, 0, 0}));
  // Only wide cells take the largest channel speed of their faces.
  EXPECT_EQ(Values(n + ".SGCVcb"), (std::vector<double>{0, 0.8, 0, 0, 0, 0}));
}

TEST(SubGridResults, ShapesAndCornersOfCellAndFaceGrids) {
  TempDir dir;
  Scenario s;
  const std::string root = dir.File("r");
  s.Save(root);
  struct Case {
    const char* suffix;
    int32_t ncols, nrows;
    double xll, yll;
  } cases[] = {{".wdb", 3, 2, 1000, 2000},  {".Qxb", 4, 2, 995, 2000},   {".Qyb", 3, 3, 1000, 1995},
               {".Qcxb", 4, 2, 995, 2000},  {".Qcyb", 3, 3, 1000, 1995}, {".Vxb", 4, 2, 995, 2000},
               {".SGCVyb", 3, 3, 1000, 1995}, {".SGCVcb", 3, 2, 1000, 2000}};
  for (const Case& c : cases) {
    const BinRaster b = DecodeBinary(root + "-0001" + c.suffix);
    ASSERT_TRUE(b.ok) << c.suffix;
    EXPECT_EQ(b.ncols, c.ncols) << c.suffix;
    EXPECT_EQ(b.nrows, c.nrows) << c.suffix;
    EXPECT_EQ(b.xll, c.xll) << c.suffix;
    EXPECT_EQ(b.yll, c.yll) << c.suffix;
    EXPECT_EQ(b.cellsize, 10.0) << c.suffix;
  }
}

TEST(SubGridResults, MaximaOfTheSaveInterval) {
  // max_h holds the total depth in channel cells: the largest total depth
  // is max_h itself, the floodplain part lies bank_depth below it.
  TempDir dir;
  Scenario s;
  s.g.states.saveint_max = 1;
  s.g.states.qoutput = s.g.states.voutput = s.g.states.SGCvoutput = 0;
  const std::string root = dir.File("r");
  s.Save(root);
  EXPECT_EQ(Values(root + "-0001.wd_maxb"), (std::vector<double>{0.9, 0.7, 0.6, 0, 0, 0}));
  EXPECT_EQ(Values(root + "-0001.wdfp_maxb"), (std::vector<double>{0, 0.7 - 0.5, 0.6, 0, 0, 0}));
}

TEST(SubGridResults, EndOfRunRasters) {
  TempDir dir;
  Scenario s;
  const std::string root = dir.File("r");
  s.End(root);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"r.inittmb", "r.maxVxb", "r.maxVyb", "r.maxb", "r.maxtmb",
                                                          "r.mxeb", "r.totaltmb"}));
  EXPECT_EQ(Values(root + ".maxb"), (std::vector<double>{0.9, 0.7, 0.6, 0, 0, 0.0005}));
  // Highest water surface: the total depth above the bed, bed = terrain - bank depth.
  EXPECT_EQ(Values(root + ".mxeb"), (std::vector<double>{0.9 + 5 - 1, 0.7 + 5 - 0.5, 0.6 + 6 - 0.0, -9999, -9999, -9999}));
  EXPECT_EQ(Values(root + ".inittmb"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(DecodeBinary(root + ".maxVxb").ncols, 4);
  EXPECT_EQ(DecodeBinary(root + ".maxVyb").nrows, 3);
}

TEST(SubGridResults, SwitchesDecideWhatIsWritten) {
  struct Case {
    const char* name;
    void (*setup)(Scenario*);
    bool end;
    std::vector<std::string> files;
  } cases[] = {
      {"max depth only: a save writes nothing", [](Scenario* s) { s->g.states.maxdepthonly = 1; }, false, {}},
      {"max depth only: the end writes .max", [](Scenario* s) { s->g.states.maxdepthonly = 1; }, true, {"r.maxb"}},
      {"no sub-grid cells: no channel rasters",
       [](Scenario* s) { s->channels.row_stride = 0; s->g.states.voutput = 0; }, false,
       {"r-0001.Qxb", "r-0001.Qyb", "r-0001.elevb", "r-0001.wdb", "r-0001.wdfpb"}},
      {"depth and elevation off, velocities only",
       [](Scenario* s) { s->g.states.depthoff = s->g.states.elevoff = s->g.states.qoutput = 0;
                         s->g.states.SGCvoutput = 0; }, false,
       {"r-0001.Vxb", "r-0001.Vyb"}},
      {"channel velocities only", [](Scenario* s) { s->g.states.depthoff = s->g.states.elevoff = 0;
                                                    s->g.states.qoutput = s->g.states.voutput = 0; }, false,
       {"r-0001.SGCVcb", "r-0001.SGCVxb", "r-0001.SGCVyb"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Scenario s;
    c.setup(&s);
    if (c.end) s.End(dir.File("r")); else s.Save(dir.File("r"));
    EXPECT_EQ(ListDir(dir.path), c.files) << c.name;
  }
}

TEST(SubGridResults, NetCdfFallsBackToAsciiWithAWarningAtEverySave) {
  TempDir dir;
  Scenario s;
  s.g.states.output = Output(0, 0, 0, 1);
  s.g.states.qoutput = s.g.states.voutput = s.g.states.SGCvoutput = 0;
  testing::internal::CaptureStdout();
  s.Save(dir.File("r"));
  s.g.pars.save_number = 2;
  s.Save(dir.File("r"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: NetCDF selected but not enabled in this build\n"
            "WARNING: NetCDF selected but not enabled in this build\n");
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"r-0001.elev", "r-0001.wd", "r-0001.wdfp", "r-0002.elev",
                                                          "r-0002.wd", "r-0002.wdfp"}));
  EXPECT_EQ(ReadFile(dir.File("r-0001.wd")).substr(ReadFile(dir.File("r-0001.wd")).find("0.700")),
            "0.700\t0.700\t0.500\t\n0.000\t0.000\t0.000\t\n");
}

}  // namespace
