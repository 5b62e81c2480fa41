/*
 * Calls the three result drivers directly on a tiny grid and compares the files they leave with an
 * exact list of names, so an unwanted raster fails a test just as a missing one does.
 * ResultFixture owns the folder, the grids and the pointers into them; a test changes switches or
 * depths, runs one driver and lists the folder. Expected names must stand in the order ListDir
 * returns, since nothing here sorts them.
 */
#include "output/results.h"

#include <gtest/gtest.h>

#include <cstring>

#include "output/output_util.h"

namespace {

using outtest::Grid;
using outtest::ListDir;
using testutil::TempDir;
using Names = std::vector<std::string>;

// Every grid the result drivers may read, on a 3 x 2 grid.
struct ResultFixture {
  TempDir dir;
  Grid g{3, 2};
  Fnames fnames{};
  Solver solver{};
  Arrays arrays{};
  SGCprams sgc{};
  // Owns the grids behind the raw pointers in arrays. Growing the outer vector moves the inner
  // ones without moving their data, so pointers handed out earlier by Keep stay valid; resizing an
  // inner vector could break that.
  std::vector<std::vector<double>> store;
  std::vector<int32_t> chmask, segmask;

  double* Cells(double v) { return Keep(g.cells(), v); }
  double* Faces(double v) { return Keep(g.faces(), v); }
  double* Keep(size_t n, double v) {
    store.emplace_back(n, v);
    return store.back().data();
  }
  ResultFixture() {
    snprintf(fnames.output_root, sizeof fnames.output_root, "%s/res", dir.path.c_str());
    solver.depththresh = 0.001;
    arrays.H = Cells(0.5);
    arrays.DEM = Cells(10.0);
    for (double** f : {&arrays.Qx, &arrays.Qy, &arrays.Vx, &arrays.Vy, &arrays.limited_qx,
                       &arrays.limited_qy, &arrays.maxVx, &arrays.maxVy})
      *f = Faces(1.0);
    for (double** c : {&arrays.first_wet_time, &arrays.wet_duration, &arrays.max_depth,
                       &arrays.max_depth_time, &arrays.maxVc, &arrays.maxVcd, &arrays.maxHaz,
                       &arrays.sgc_bed, &arrays.SGCwidth, &arrays.sgc_bankfull})
      *c = Cells(2.0);
    chmask = {-1, 0, 0, -1, -1, 1};
    segmask = {-1, 3, 3, -1, -1, 4};
    // Taken after the two assignments above, which may allocate new storage.
    arrays.channel_mask = chmask.data();
    arrays.segment_mask = segmask.data();
  }
};

TEST(ResultRasters, SnapshotSets) {
  struct Case {
    const char* what;
    void (*set)(States*);
    Names expected;
  } cases[] = {
      {"defaults", [](States*) {}, {"res-0007.elev", "res-0007.wd"}},
      {"binary", [](States* s) { s->binary_out = 1; }, {"res-0007.elevb", "res-0007.wdb"}},
      {"all grids, no depth",
       [](States* s) {
         s->depthoff = 0;
         s->qoutput = s->voutput = s->qloutput = 1;
       },
       {"res-0007.QLx", "res-0007.QLy", "res-0007.Qx", "res-0007.Qy", "res-0007.Vx", "res-0007.Vy",
        "res-0007.elev"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResultFixture f;
    f.g.pars.save_number = 7;
    c.set(&f.g.states);
    write_regular_output(&f.fnames, &f.solver, &f.g.states, &f.g.pars, &f.arrays, &f.sgc);
    EXPECT_EQ(ListDir(f.dir.path), c.expected);
  }
}

// A depth equal to the run's threshold is dry in the water-surface raster.
TEST(ResultRasters, SnapshotWaterSurfaceUsesDepthThreshold) {
  ResultFixture f;
  // Ten times the fixture's 0.001: a raster still cut at 0.001 would show 10.01 in cell 0 instead
  // of -9999. Cell 1, just above the threshold at 0.0101, gives 10.0101, and cell 2 keeps the
  // fixture's 10.0 + 0.5.
  f.solver.depththresh = 0.01;
  f.arrays.H[0] = 0.01;
  f.arrays.H[1] = 0.0101;
  write_regular_output(&f.fnames, &f.solver, &f.g.states, &f.g.pars, &f.arrays, &f.sgc);
  int ncols, nrows;
  std::vector<double> v;
  ASSERT_TRUE(testutil::ReadAsciiRaster(f.dir.File("res-0000.elev"), &ncols, &nrows, &v));
  EXPECT_EQ(v[0], -9999.0);
  EXPECT_NEAR(v[1], 10.0101, 5e-4);
  EXPECT_NEAR(v[2], 10.5, 5e-4);
}

// The two cases split the optional rasters: hazard adds .maxHaz, .maxVc and .maxVcd, voutput adds
// .maxVx and .maxVy, and the other four come in both.
TEST(ResultRasters, EndOfRunSets) {
  struct Case {
    const char* what;
    void (*set)(States*);
    Names expected;
  } cases[] = {
      {"hazard without velocities",
       [](States* s) { s->hazard = 1; },
       {"res.inittm", "res.max", "res.maxHaz", "res.maxVc", "res.maxVcd", "res.maxtm",
        "res.totaltm"}},
      {"binary with velocities",
       [](States* s) {
         s->binary_out = 1;
         s->voutput = 1;
       },
       {"res.inittmb", "res.maxVxb", "res.maxVyb", "res.maxb", "res.maxtmb", "res.totaltmb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResultFixture f;
    c.set(&f.g.states);
    fileoutput(&f.fnames, &f.g.states, &f.g.pars, &f.arrays);
    EXPECT_EQ(ListDir(f.dir.path), c.expected);
  }
}

// Debug rasters stay ASCII under binary output and are compressed with gzip.
TEST(ResultRasters, DebugRasters) {
  ResultFixture f;
  f.g.states.channels = 1;
  f.g.states.SGC = 1;
  f.g.states.binary_out = 1;
  debugfileoutput(&f.fnames, &f.g.states, &f.g.pars, &f.arrays);
  EXPECT_EQ(ListDir(f.dir.path), (Names{"res.chmask", "res.segmask", "res_SGC_bedZ.asc",
                                        "res_SGC_bfdepth.asc", "res_SGC_width.asc"}));
  int ncols, nrows;
  std::vector<double> v;
  // Reading the file as text shows that binary_out did not apply to it; the integer mask comes
  // back exactly, cell by cell.
  ASSERT_TRUE(testutil::ReadAsciiRaster(f.dir.File("res.segmask"), &ncols, &nrows, &v));
  EXPECT_EQ(v, (std::vector<double>{-1, 3, 3, -1, -1, 4}));

  // With channels alone the three SGC rasters stay away, and each .gz takes the place of its plain
  // file.
  ResultFixture z;
  z.g.states.channels = 1;
  z.g.states.gzip = 1;
  debugfileoutput(&z.fnames, &z.g.states, &z.g.pars, &z.arrays);
  EXPECT_EQ(ListDir(z.dir.path), (Names{"res.chmask.gz", "res.segmask.gz"}));
}

}  // namespace
