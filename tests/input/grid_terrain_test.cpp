// Terrain loader and cell sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "core/model_grids.h"
#include "input/grid_fixtures.h"
#include "input/terrain.h"

using gridtest::Put;
using testutil::AsciiRaster;

namespace {

TEST(LoadDEM, GeometryAndWalls) {
  testutil::TempDir dir;
  gridtest::Records r;
  // Three columns and two rows in row order from the north, so k = 3 is the first cell of the
  // southern row.
  gridtest::SetName(r.f.DEMfile, Put(dir, "dem.asc", AsciiRaster(3, 2, 1000.0, 2000.0, 4.0,
                                                                  {1, -9999, 3, -9999.5, 5, -9999.000001})));
  // Set before the load, so the null checks at the end cover runs that ask for these solvers and
  // outputs.
  r.s.Roe = r.s.voutput = r.s.SGC = r.s.routing = 1;
  LoadDEM(&r.f, &r.s, &r.p, &r.a, 0);
  EXPECT_EQ(r.p.xsz, 3);
  EXPECT_EQ(r.p.ysz, 2);
  EXPECT_EQ(r.p.dx, 4.0);
  EXPECT_EQ(r.p.dy, 4.0);
  EXPECT_EQ(r.p.sqrt_dx, 2.0);
  EXPECT_EQ(r.p.cell_area, 16.0);
  EXPECT_EQ(r.p.xllcorner, 1000.0);
  EXPECT_EQ(r.p.top_x, 1000.0);
  // The corner in the file is the lower left one: 2000 + 2 rows x 4 m = 2008.
  EXPECT_EQ(r.p.top_y, 2008.0);
  // No-data (within 1e-5) becomes a wall; -9999.5 is a real elevation.
  const double dem[] = {1, 1e10, 3, -9999.5, 5, 1e10};
  for (int k = 0; k < 6; k++) EXPECT_EQ(r.a.DEM[k], dem[k]) << k;
  // The loader reads the terrain only: no solver grid, whatever the switches.
  const void* others[] = {r.a.H, r.a.Qx, r.a.roe_hu, r.a.Vx, r.a.SGCwidth, r.a.route_target, r.a.cell_dx};
  for (const void* p : others) EXPECT_EQ(p, nullptr);
}

TEST(LoadDEM, VerboseReportsTheGrid) {
  testutil::TempDir dir;
  gridtest::Records r;
  gridtest::SetName(r.f.DEMfile, Put(dir, "dem.asc", AsciiRaster(3, 2, 1.5, -2, 4.0, {1, 2, 3, 4, 5, 6}, -1)));
  testing::internal::CaptureStdout();
  LoadDEM(&r.f, &r.s, &r.p, &r.a, 1);
  // The whole text is compared, so any change of wording, spacing or number format in the loader's
  // report fails here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Loading DEM3x2\nBL corner\t(1.500000,-2.000000)\nNODATA_value\t-1.000000\nDone.\n\n");
}

TEST(LoadDEMDeathTest, BadTerrainFiles) {
  testutil::TempDir dir;
  // The first text is cut after 70 characters, so it ends before the four values its header
  // states; the second has no columns.
  const gridtest::BadFile cases[] = {
      {"short.asc", AsciiRaster(2, 2, 0, 0, 1, {1, 2, 3, 4}).substr(0, 70), "fewer values"},
      {"zero.asc", AsciiRaster(0, 3, 0, 0, 1, {}), "must be positive"},
  };
  for (const gridtest::BadFile& c : cases) {
    gridtest::Records r;
    gridtest::SetName(r.f.DEMfile, Put(dir, c.name, c.content));
    EXPECT_EXIT(LoadDEM(&r.f, &r.s, &r.p, &r.a, 0), ::testing::ExitedWithCode(255), c.message) << c.name;
  }
  gridtest::Records r;
  // Only the path is made and no file is written, so opening it must fail.
  gridtest::SetName(r.f.DEMfile, dir.File("none.asc"));
  EXPECT_EXIT(LoadDEM(&r.f, &r.s, &r.p, &r.a, 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading DEM. Aborting.\t.*none.asc");
}

TEST(CalcArrayDims, ProjectedCellsAreTheCellSize) {
  testutil::TempDir dir;
  gridtest::Records r;
  gridtest::SetName(r.f.DEMfile, Put(dir, "dem.asc", AsciiRaster(2, 3, 0, 0, 2.5, {1, 2, 3, 4, 5, 6})));
  LoadDEM(&r.f, &r.s, &r.p, &r.a, 0);
  // A classic run keeps no cell-size grids; the sub-grid path does.
  for (const int32_t subgrid : {0, 1}) {
    Arrays a{};
    // Each pass starts from null grids and borrows the loaded terrain, so grids of the classic
    // pass cannot show up in the sub-grid one.
    a.DEM = r.a.DEM;
    r.s.SGC = subgrid;
    // Cleared so that the second pass cannot succeed on the minima left by the first.
    r.p.smallest_dx = r.p.smallest_dy = r.p.smallest_cell = 0.0;
    // Allocation comes first: it decides by the switches which grids exist, and CalcArrayDims then
    // fills those.
    AllocateModelGrids(&r.s, &r.p, &a);
    CalcArrayDims(&r.s, &r.p, &a);
    if (subgrid == 0) {
      EXPECT_EQ(a.cell_dx, nullptr);
      EXPECT_EQ(a.cell_areas, nullptr);
    }
    // The subgrid test in the loop condition keeps the classic pass from reading null grids.
    for (int k = 0; subgrid == 1 && k < 6; k++) {
      EXPECT_EQ(a.cell_dx[k], 2.5);
      EXPECT_EQ(a.cell_dy[k], 2.5);
      EXPECT_EQ(a.cell_areas[k], 6.25);
    }
    EXPECT_EQ(r.p.smallest_dx, 2.5);
    EXPECT_EQ(r.p.smallest_dy, 2.5);
    EXPECT_EQ(r.p.smallest_cell, 2.5);
  }
}

TEST(CalcArrayDims, GeographicCellsFollowTheSphere) {
  // A 1-degree grid from 0 to 89 degrees north, straddling the date line.
  testutil::TempDir dir;
  gridtest::Records r;
  const int ncols = 3, nrows = 89;
  r.s.latlong = 1;
  gridtest::SetName(r.f.DEMfile, Put(dir, "dem.asc", AsciiRaster(ncols, nrows, 179.0, 0.0, 1.0,
                                                                  std::vector<double>(ncols * nrows, 1.0))));
  LoadDEM(&r.f, &r.s, &r.p, &r.a, 0);
  AllocateModelGrids(&r.s, &r.p, &r.a);
  CalcArrayDims(&r.s, &r.p, &r.a);
  const double R = 6371009.0, half = 0.5 * M_PI / 180.0;
  // A meridian arc of one degree; a parallel arc along the southern edge.
  const double dy = 2.0 * atan2(sin(half), cos(half)) * R;
  // Checks the expected value itself: R x pi / 180 is about 111195 m.
  EXPECT_NEAR(dy, 111195.0, 1.0);
  double smallest_dx = 1e30;
  for (int j = 0; j < nrows; j++) {
    // Southern edge of row j, with row 0 the northernmost: j = 0 gives 88 degrees, j = 88 the
    // equator.
    const double lat = (nrows - 1 - j) * M_PI / 180.0;
    // Great-circle distance between two points one degree apart on that parallel; at 60 degrees
    // about half of dy.
    const double dx = 2.0 * asin(cos(lat) * sin(half)) * R;
    for (int i = 0; i < ncols; i++) {
      const int k = i + j * ncols;
      EXPECT_NEAR(r.a.cell_dy[k], dy, 1e-6) << j;
      EXPECT_NEAR(r.a.cell_dx[k], dx, 1e-6) << i << "," << j;
      // Areas reach about 1.2e10 m2, where doubles lie some 2e-6 apart, hence the wider tolerance.
      EXPECT_NEAR(r.a.cell_areas[k], dx * dy, 1e-3);
    }
    if (j > 0) {
      EXPECT_GT(r.a.cell_dx[j * ncols], r.a.cell_dx[(j - 1) * ncols]);  // narrower towards the pole
    }
    smallest_dx = fmin(smallest_dx, dx);
  }
  EXPECT_NEAR(r.p.smallest_dx, smallest_dx, 1e-6);
  EXPECT_NEAR(r.p.smallest_dy, dy, 1e-6);
  // The top row is only about 3.9 km wide against 111 km in height, so the width sets the smallest
  // cell.
  EXPECT_NEAR(r.p.smallest_cell, smallest_dx, 1e-6);
}

TEST(CalcArrayDimsDeathTest, GeographicRowsBeyondThePolesAreRejected) {
  // 85 + 6 rows ends at 91 degrees, and -91 starts below the pole. The third grid stays within the
  // range, but its lowest edge is the pole itself, where a parallel has no length.
  struct Case {
    double yll;
    int nrows;
  } cases[] = {{85.0, 6}, {-91.0, 2}, {-90.0, 3}};
  for (const Case& c : cases) {
    gridtest::Records r;
    r.s.latlong = 1;
    r.p.xsz = 1;
    r.p.ysz = c.nrows;
    r.p.dx = 1.0;
    r.p.yllcorner = c.yll;
    // Room for one column of up to eight rows; the longest case has six.
    double dx[8], dy[8], area[8];
    r.a.cell_dx = dx;
    r.a.cell_dy = dy;
    r.a.cell_areas = area;
    EXPECT_EXIT(CalcArrayDims(&r.s, &r.p, &r.a), ::testing::ExitedWithCode(255), "ERROR: latitude-longitude")
        << c.yll;
  }
}

}  // namespace
