// Sub-grid channel inputs through the program: the channel geometry the run
// builds (its debug rasters and terrain echo) and the inputs it rejects at
// load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::AsciiRaster;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

// A 4 x 3 grid of 10 m cells at elevation 10 with a straight channel 2 m
// wide along row 1, from the west edge to the east edge.
struct Channel {
  TempDir dir;
  std::vector<double> dem = std::vector<double>(12, 10.0);
  std::vector<double> width = {0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0};
  std::vector<double> bank = std::vector<double>(12, -9999.0);
  int width_cols = 4;

  void Raster(const std::string& name, const std::vector<double>& values, int ncols = 4, int nrows = 3) const {
    WriteFile(dir.File(name), AsciiRaster(ncols, nrows, 0, 0, 10, values));
  }
  RunResult Run(const std::string& extra) const {
    Raster("dem.asc", dem);
    Raster("width.asc", width, width_cols, 3);
    Raster("bank.asc", bank);
    WriteFile(dir.File("run.par"), "DEMfile dem.asc\nSGCwidth width.asc\nSGCbank bank.asc\nsim_time 1\n"
                                   "initial_tstep 1\nsaveint 10\nmassint 10\ndebug\nresroot out\n" + extra);
    return testutil::RunTidewell({"run.par"}, dir.path, kEnv);
  }
  std::vector<double> Read(const std::string& name) const {
    int ncols = 0, nrows = 0;
    std::vector<double> values;
    EXPECT_TRUE(testutil::ReadAsciiRaster(dir.File(name), &ncols, &nrows, &values)) << name;
    EXPECT_EQ(ncols, 4) << name;
    EXPECT_EQ(nrows, 3) << name;
    return values;
  }
};

// The rasters hold three decimals.
void ExpectRow(const std::vector<double>& grid, int row, const std::vector<double>& want, const std::string& what) {
  for (int i = 0; i < 4; i++) EXPECT_NEAR(grid[static_cast<size_t>(row * 4 + i)], want[static_cast<size_t>(i)], 5.1e-4)
      << what << " row " << row << " col " << i;
}

TEST(SubGridGeometryE2E, HydraulicGeometryChannel) {
  Channel c;
  const RunResult r = c.Run("");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Bank-full depth 0.12 x 2^0.78 = 0.20606 (banks at the terrain: no-data bank).
  const double d = 0.12 * std::pow(2.0, 0.78);
  for (const std::string& name : {std::string("out_SGC_bedZ.asc"), std::string("out.dem")}) {
    const std::vector<double> bed = c.Read(name);
    ExpectRow(bed, 0, {10, 10, 10, 10}, name);
    ExpectRow(bed, 1, {10 - d, 10 - d, 10 - d, 10 - d}, name);
    ExpectRow(bed, 2, {10, 10, 10, 10}, name);
  }
  const std::vector<double> depth = c.Read("out_SGC_bfdepth.asc");
  ExpectRow(depth, 0, {0, 0, 0, 0}, "bfdepth");
  ExpectRow(depth, 1, {d, d, d, d}, "bfdepth");
  const std::vector<double> width = c.Read("out_SGC_width.asc");
  ExpectRow(width, 1, {2, 2, 2, 2}, "width");
  ExpectRow(width, 2, {0, 0, 0, 0}, "width");
}

TEST(SubGridGeometryE2E, TriangleClassWidenedToTheTerrain) {
  // Banks 0.5 m below the terrain, bank-full depth 1.5 below the bank: the
  // bed lies at 8, the channel is 2 m deep to the terrain, and its sides run
  // on to a width of 2 x 2 / 1.5 at the terrain.  Cells of class 0 keep a
  // rectangle 1 m deep below their bank.
  Channel c;
  c.bank = std::vector<double>(12, 9.5);
  c.Raster("group.asc", {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0});
  WriteFile(c.dir.File("classes.txt"), "2\n0 1 1.0\n1 4 1.5\n");
  const RunResult r = c.Run("SGCchangroup group.asc\nSGCchanprams classes.txt\nSGCbfh_mode\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ExpectRow(c.Read("out_SGC_bedZ.asc"), 1, {8.0, 8.0, 8.5, 8.5}, "bed");
  ExpectRow(c.Read("out_SGC_bfdepth.asc"), 1, {2.0, 2.0, 1.5, 1.5}, "bfdepth");
  ExpectRow(c.Read("out_SGC_width.asc"), 1, {8.0 / 3, 8.0 / 3, 2, 2}, "width");
}

// Inputs that the geometry cannot use end the run at load with a message on
// both streams and status -1.
TEST(SubGridInputsE2E, BadInputsEndTheRun) {
  struct Case {
    const char* name;
    void (*setup)(Channel*);
    std::string extra;
    const char* message;
  } cases[] = {
      {"group beyond the class count",
       [](Channel* c) {
         c->Raster("group.asc", {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0});
         WriteFile(c->dir.File("classes.txt"), "2\n0 1\n1 1\n");
       },
       "SGCchangroup group.asc\nSGCchanprams classes.txt\n", "ERROR: channel group 3 of cell (1,1) is not below the 2 classes"},
      {"group raster without a parameter file",
       [](Channel* c) { c->Raster("group.asc", std::vector<double>(12, 0.0)); }, "SGCchangroup group.asc\n",
       "ERROR: a channel-group raster needs a channel parameter file"},
      {"class count 0", [](Channel* c) { WriteFile(c->dir.File("classes.txt"), "0\n"); },
       "SGCchanprams classes.txt\n", "ERROR: the channel parameter file gives 0 channel classes"},
      {"class count unreadable", [](Channel* c) { WriteFile(c->dir.File("classes.txt"), "many\n0 1\n"); },
       "SGCchanprams classes.txt\n", "ERROR: the channel class count of the channel parameter file is unreadable"},
      {"missing parameter file", [](Channel*) {}, "SGCchanprams none.txt\n",
       "ERROR: Loading SGC channel parameter information. Aborting.\tnone.txt"},
      {"type 7", [](Channel*) {}, "SGCchan 7\n", "ERROR: channel class 0 has shape type 7; the types are 1 to 6"},
      {"type 0 in the file",
       [](Channel* c) {
         c->Raster("group.asc", std::vector<double>(12, 0.0));
         WriteFile(c->dir.File("classes.txt"), "1\n0 0\n");
       },
       "SGCchangroup group.asc\nSGCchanprams classes.txt\n", "ERROR: channel class 0 has shape type 0"},
      {"exponent channel with sl 0", [](Channel*) {}, "SGCchan 2\nSGCs 0\n", "shape exponent sl = 0; it must be"},
      {"meander coefficient 0", [](Channel*) {}, "SGCm 0\n", "ERROR: SGCm must be at least 0.001 (given 0)"},
      {"meander coefficient -0.5 in the file",
       [](Channel* c) {
         c->Raster("group.asc", std::vector<double>(12, 0.0));
         WriteFile(c->dir.File("classes.txt"), "1\n0 1 0.78 0.12 2 0.035 -0.5\n");
       },
       "SGCchangroup group.asc\nSGCchanprams classes.txt\n", "meander coefficient m = -0.5; it must be greater"},
      {"width raster of another size",
       [](Channel* c) {
         c->width = std::vector<double>(15, 2.0);
         c->width_cols = 5;
       },
       "", "ERROR: raster is 5x3 but the terrain is 4x3. Aborting.\twidth.asc"},
      {"group raster of another size",
       [](Channel* c) {
         c->Raster("group.asc", std::vector<double>(15, 0.0), 5, 3);
         WriteFile(c->dir.File("classes.txt"), "1\n0 1\n");
       },
       "SGCchangroup group.asc\nSGCchanprams classes.txt\n", "ERROR: raster is 5x3 but the terrain is 4x3"},
      {"mask of another size", [](Channel* c) { c->Raster("mask.asc", std::vector<double>(8, 1.0), 4, 2); },
       "chan_mask mask.asc\n", "ERROR: raster is 4x2 but the terrain is 4x3"},
      {"bed raster of another size", [](Channel* c) { c->Raster("bed.asc", std::vector<double>(4, 1.0), 2, 2); },
       "SGCbed bed.asc\n", "ERROR: raster is 2x2 but the terrain is 4x3"},
      {"catchment raster of another size",
       [](Channel* c) { c->Raster("cat.asc", std::vector<double>(3, 1.0), 3, 1); }, "SGCcat_area cat.asc\n",
       "ERROR: raster is 3x1 but the terrain is 4x3"},
      {"triangle with its bed above its bank",
       [](Channel* c) {
         c->bank = std::vector<double>(12, 9.0);
         c->Raster("bed.asc", std::vector<double>(12, 9.5));
       },
       "SGCchan 4\nSGCbed bed.asc\n", "ERROR: the channel of cell (0,1) has its bank 9 not above its bed 9.5"},
  };
  for (const Case& k : cases) {
    Channel c;
    k.setup(&c);
    const std::string message = k.message;
    const RunResult r = c.Run(k.extra);
    EXPECT_EQ(r.status, 255) << k.name << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << k.name << "\n" << r.out;
    EXPECT_NE(r.err.find(message), std::string::npos) << k.name << "\n" << r.err;
  }
}

}  // namespace

namespace {

// Start water levels over the channel of Channel (4 channel cells, each
// with Lc = 10 m, in 100 m2 cells): the first .mass volume is the water the
// cross-sections hold, and the depths of the rasters after the steps of a
// lake at rest are the start depths.
TEST(SubGridStartE2E, StartLevelsGiveTheVolumesOfTheCrossSections) {
  const double d_hg = 0.12 * std::pow(2.0, 0.78);
  struct Case {
    const char* name;
    std::string classes;  // keywords of the class
    double level;         // start water surface
    double volume;        // whole domain
    double channel_depth; // depth above the bed in the channel cells
  } cases[] = {
      {"rectangle by hydraulic geometry, full to the bank", "", 10.0, 4 * 2 * d_hg * 10, d_hg},
      {"rectangle half full", "SGCbfh_mode\nSGCp 1.5\n", 9.25, 4 * 2 * 0.75 * 10, 0.75},
      {"rectangle 0.5 m above its bank: every cell fills", "SGCbfh_mode\nSGCp 1.5\n", 10.5,
       4 * 2 * 1.5 * 10 + 12 * 0.5 * 100, 2.0},
      // Width 2 sqrt(y / 1.5): area 2/3 W y^1.5 / d^0.5.
      {"exponent sl 2 full", "SGCchan 2\nSGCs 2\nSGCbfh_mode\nSGCp 1.5\n", 10.0, 4 * 2.0 / 3 * 2 * 1.5 * 10, 1.5},
      {"exponent sl 2 half full", "SGCchan 2\nSGCs 2\nSGCbfh_mode\nSGCp 1.5\n", 9.25,
       4 * 2.0 / 3 * 2 * std::pow(0.75, 1.5) / std::sqrt(1.5) * 10, 0.75},
      {"parabola half full", "SGCchan 5\nSGCbfh_mode\nSGCp 1.5\n", 9.25,
       4 * 2.0 / 3 * 2 * std::pow(0.75, 1.5) / std::sqrt(1.5) * 10, 0.75},
      {"triangle full", "SGCchan 4\nSGCbfh_mode\nSGCp 1.5\n", 10.0, 4 * 0.5 * 2 * 1.5 * 10, 1.5},
  };
  for (const Case& k : cases) {
    Channel c;
    c.Raster("start.asc", std::vector<double>(12, k.level));
    const RunResult r = c.Run("startfile start.asc\nstartelev\nsim_time 20\n" + k.classes);
    ASSERT_EQ(r.status, 0) << k.name << r.out << r.err;
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(c.dir.File("out.mass"));
    ASSERT_FALSE(mass.empty()) << k.name;
    for (const testutil::MassLine& m : mass) EXPECT_NEAR(m.volume, k.volume, 1e-4 * k.volume) << k.name;
    const std::vector<double> wd = c.Read("out-0002.wd");
    const double floodplain = k.level > 10.0 ? k.level - 10.0 : 0.0;
    ExpectRow(wd, 0, {floodplain, floodplain, floodplain, floodplain}, k.name);
    ExpectRow(wd, 1, {k.channel_depth, k.channel_depth, k.channel_depth, k.channel_depth}, k.name);
    const std::vector<double> elev = c.Read("out-0002.elev");
    ExpectRow(elev, 1, {k.level, k.level, k.level, k.level}, k.name);
  }
}

}  // namespace
