// Channel geometry of the sub-grid cells: bed, bank-full depth, widened
// widths, volume laws and bank-full volumes of every shape type, channel
// lengths, the class checks, the volume/depth pair and the start volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "subgrid/geometry.h"
#include "subgrid/geometry_fixture.h"

using sgtest::GeometryGrid;

namespace {

// Centre cell of the 3 x 3 grids of 10 m cells below: no channel
// neighbour, so its channel length is min(dx, dy) = 10 m (times m = 1).
constexpr int32_t kC = 4;
constexpr double kLc = 10.0;

enum BedMode { HYDRAULIC, BANKFULL_DEPTH, BANKFULL_AREA, BED_RASTER };

struct ShapeCase {
  const char* name;
  int32_t type;
  double p, r, sl, a;  // class coefficients
  BedMode mode;
  double bank, z, W;   // bank elevation, terrain, width as loaded
  double raster;       // bed raster (BED_RASTER) or catchment raster (> 0) value
  // Expected from the cross-section: bed, bank-full depth, final width,
  // volume coefficient and bank-full volume.
  double bed, d, width, c, Vb;
};

// Hydraulic geometry d = r X^p.
double Hg(double r, double X, double p) { return r * std::pow(X, p); }

const double kDw = Hg(0.12, 2.0, 0.78);  // 0.2060557..., X = width 2 m
const double kDa = Hg(0.12, 4.0, 0.78);  // X = catchment area 4

const ShapeCase kShapes[] = {
    // Rectangles: area W d, volume W d Lc; c = W Lc.
    {"rect, hydraulic geometry of the width", 1, 0.78, 0.12, 2, -1, HYDRAULIC, 10, 10, 2, 0,
     10 - kDw, kDw, 2, 20, 20 * kDw},
    {"rect, hydraulic geometry of the class catchment area", 1, 0.78, 0.12, 2, 4, HYDRAULIC, 10, 10, 2, 0,
     10 - kDa, kDa, 2, 20, 20 * kDa},
    {"rect, hydraulic geometry of the catchment raster", 1, 0.78, 0.12, 2, -1, HYDRAULIC, 10, 10, 2, 4,
     10 - kDa, kDa, 2, 20, 20 * kDa},
    {"rect, bank-full depth 1.5", 1, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2, 20, 30},
    {"rect, bank-full area 3 over width 2", 1, 3.0, 0.12, 2, -1, BANKFULL_AREA, 10, 10, 2, 0, 8.5, 1.5, 2, 20, 30},
    {"rect, bed raster 7", 1, 0.78, 0.12, 2, -1, BED_RASTER, 10, 10, 2, 7, 7, 3, 2, 20, 60},
    {"rect, bed raster above the terrain sits 1 cm below it", 1, 0.78, 0.12, 2, -1, BED_RASTER, 10, 10, 2, 12,
     9.99, 0.01, 2, 20, 0.2},
    {"rect, bed raster no-data falls back to the bank-full depth", 1, 1.5, 0.12, 2, -1, BED_RASTER, 10, 10, 2,
     -9999, 8.5, 1.5, 2, 20, 30},
    {"rect, bank above the terrain: bed 1 cm below the terrain", 1, 0.78, 0.12, 2, -1, HYDRAULIC, 11, 10, 2, 0,
     9.99, 0.01, 2, 20, 0.2},
    {"rect, bank below the terrain: depth to the terrain", 1, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 9.5, 10, 2, 0,
     8.0, 2.0, 2, 20, 40},
    // Exponent channel, width W (y/d)^(1/s): area s/(s+1) W d.
    {"exponent sl 2", 2, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2,
     2 * 2 * kLc / (3 * std::sqrt(1.5)), 20},
    {"exponent sl 0.5", 2, 1.5, 0.12, 0.5, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2,
     0.5 * 2 * kLc / (1.5 * 1.5 * 1.5), 10},
    // Triangles: area W d / 2; with the terrain above the bank the banks run
    // on at their slope up to the terrain, width W (z - b) / (e - b).
    {"right triangle", 3, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2, 10, 15},
    {"right triangle widened to the terrain", 3, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 9.5, 10, 2, 0, 8.0, 2.0,
     8.0 / 3, 40.0 / 3, 80.0 / 3},
    {"triangle", 4, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2, 10, 15},
    {"triangle widened to the terrain", 4, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 9.5, 10, 2, 0, 8.0, 2.0, 8.0 / 3,
     40.0 / 3, 80.0 / 3},
    {"triangle by hydraulic geometry", 4, 0.78, 0.12, 2, -1, HYDRAULIC, 10, 10, 2, 0, 10 - kDw, kDw, 2, 10,
     10 * kDw},
    // Parabola, width W sqrt(y/d): area 2/3 W d.
    {"parabola", 5, 1.5, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 2, 0, 8.5, 1.5, 2, 2 * 2 * kLc / (3 * std::sqrt(1.5)),
     20},
    {"parabola by bank-full area", 5, 3.0, 0.12, 2, -1, BANKFULL_AREA, 10, 10, 2, 0, 8.5, 1.5, 2,
     2 * 2 * kLc / (3 * std::sqrt(1.5)), 20},
    // Wide rectangle: a channel as wide as the cell is not shortened.
    {"wide", 6, 1.0, 0.12, 2, -1, BANKFULL_DEPTH, 10, 10, 12, 0, 9.0, 1.0, 12, 120, 120},
    {"wide by bed raster", 6, 1.0, 0.12, 2, -1, BED_RASTER, 10, 10, 12, 9.5, 9.5, 0.5, 12, 120, 60},
};

void RunShape(const ShapeCase& k, GeometryGrid* g, std::vector<double>* raster) {
  g->p.SGCchan = k.type;
  g->p.SGCp = k.p;
  g->p.SGCr = k.r;
  g->p.SGCs = k.sl;
  g->p.SGCa = k.a;
  g->s.SGCbfh_mode = k.mode == BANKFULL_DEPTH ? 1 : 0;
  g->s.SGCA_mode = k.mode == BANKFULL_AREA ? 1 : 0;
  g->dem[kC] = k.z;
  g->bed[kC] = k.bank;
  g->width[kC] = k.W;
  raster->assign(9, -9999.0);
  (*raster)[kC] = k.raster;
  if (k.mode == BED_RASTER) {
    // No-data falls back to the bank-full depth rule.
    g->s.SGCbed = 1;
    g->s.SGCbfh_mode = 1;
    g->optional.bed = raster->data();
  } else if (k.raster > 0) {
    g->s.SGCcat_area = 1;
    g->optional.cat_area = raster->data();
  }
  CalcSGCz(&g->f, &g->s, &g->p, &g->a, &g->sgc, &g->optional, 0);
}

TEST(CalcSGCz, BankFullGeometryOfEveryShape) {
  for (const ShapeCase& k : kShapes) {
    GeometryGrid g(3, 3, 10.0, 10.0);
    std::vector<double> raster;
    RunShape(k, &g, &raster);
    const double tol = 1e-12;
    EXPECT_NEAR(g.bed[kC], k.bed, tol) << k.name;
    EXPECT_NEAR(g.bankfull[kC], k.d, tol) << k.name;
    EXPECT_NEAR(g.width[kC], k.width, tol) << k.name;
    EXPECT_NEAR(g.coef[kC], k.c, tol) << k.name;
    EXPECT_NEAR(g.bankfull_volume[kC], k.Vb, 1e-11) << k.name;
    // The bank-full volume is the volume law at the bank-full depth.
    const double e = VolumeExponent(k.type, k.sl);
    EXPECT_NEAR(g.bankfull_volume[kC], g.coef[kC] * std::pow(g.bankfull[kC], e), 1e-11) << k.name;
    // Cells without a channel: bed at the terrain, no depth, no volume law.
    for (int32_t c = 0; c < 9; c++) {
      if (c == kC) continue;
      EXPECT_EQ(g.bed[c], 10.0) << k.name << c;
      EXPECT_EQ(g.bankfull[c], 0.0) << k.name << c;
      EXPECT_EQ(g.coef[c], 0.0) << k.name << c;
      EXPECT_EQ(g.bankfull_volume[c], 0.0) << k.name << c;
    }
  }
}

TEST(CalcSGCz, HydraulicGeometryOfATwoMetreChannel) {
  // 0.12 x 2^0.78 worked out by hand: 2^0.78 = e^(0.78 ln 2) = 1.71713.
  GeometryGrid g(3, 3, 10.0, 10.0);
  std::vector<double> raster;
  RunShape(kShapes[0], &g, &raster);
  EXPECT_NEAR(g.bankfull[kC], 0.206056, 1e-6);
}

TEST(CalcSGCz, ChannelLengthFromTheNeighbours) {
  struct Case {
    const char* name;
    int32_t nx, ny;
    std::vector<int32_t> channel;  // cells with a channel; the first is the one checked
    double W, m;
    double Lc;
  } cases[] = {
      {"isolated cell: min(dx, dy)", 3, 3, {4}, 2, 1, 10},
      {"east and west neighbours: G = 10", 3, 3, {4, 3, 5}, 2, 1, 10},
      {"four neighbours: G = 20", 3, 3, {4, 1, 3, 5, 7}, 2, 1, 20},
      {"left edge with an east neighbour: G = 10", 3, 3, {3, 4}, 2, 1, 10},
      {"corner, no neighbour: two edges, G = 10", 3, 3, {0}, 2, 1, 10},
      {"one-cell grid: four edges, G = 20", 1, 1, {0}, 2, 1, 20},
      {"meander 1.5: 15 m", 3, 3, {4, 3, 5}, 2, 1.5, 15},
      {"meandering channel longer than the cell holds: area / W", 3, 3, {4, 3, 5}, 8, 1.5, 12.5},
      {"channel as wide as the cell is not shortened", 3, 3, {4, 1, 3, 5, 7}, 12, 1, 20},
  };
  for (const Case& k : cases) {
    GeometryGrid g(k.nx, k.ny, 10.0, 10.0);
    g.p.SGCm = k.m;
    g.s.SGCbfh_mode = 1;
    g.p.SGCp = 1.0;
    for (const int32_t c : k.channel) g.width[static_cast<size_t>(c)] = k.W;
    CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0);
    const size_t c = static_cast<size_t>(k.channel[0]);
    EXPECT_NEAR(g.coef[c] / k.W, k.Lc, 1e-12) << k.name;
    EXPECT_NEAR(g.bankfull_volume[c], k.W * k.Lc, 1e-12) << k.name;
  }
}

TEST(CalcSGCz, MeanderCoefficientAndFriction) {
  struct Case {
    const char* name;
    bool groups;
    std::vector<double> class_m;
    std::vector<int32_t> cell_groups;
    double SGCm, expected;
  } cases[] = {
      {"classes 0.8 and 1.2 in use", true, {0.8, 1.2}, {0, 1}, 1.0, 0.8},
      {"only the class with 1.2 in use", true, {0.8, 1.2}, {1, 1}, 1.0, 1.0},
      {"no group raster, SGCm 1.5: never above 1", false, {}, {}, 1.5, 1.0},
      {"no group raster, SGCm 0.7", false, {}, {}, 0.7, 0.7},
  };
  for (const Case& k : cases) {
    GeometryGrid g(2, 1, 10.0, 10.0);
    g.p.SGCm = k.SGCm;
    g.p.SGCn = 0.03;
    if (k.groups) {
      std::vector<GeometryGrid::Class> classes;
      for (const double m : k.class_m) classes.push_back({1, 0.78, 0.12, 2.0, 0.05, m, -1});
      g.SetClasses(classes);
      for (size_t c = 0; c < k.cell_groups.size(); c++) g.group[c] = k.cell_groups[c];
    }
    CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0);
    EXPECT_DOUBLE_EQ(g.p.SGCm, k.expected) << k.name;
    // n is held squared from here on.
    const double n = k.groups ? 0.05 : 0.03;
    for (int32_t c = 0; c < g.sgc.count; c++) EXPECT_DOUBLE_EQ(g.sgc.n[c], n * n) << k.name;
  }
}

TEST(CalcSGCz, GroupRasterPicksTheClassOfEachCell) {
  // Two rectangular classes with different bank-full depths side by side.
  GeometryGrid g(2, 1, 10.0, 10.0);
  g.s.SGCbfh_mode = 1;
  g.SetClasses({{1, 1.0, 0.12, 2, 0.03, 1, -1}, {5, 2.0, 0.12, 2, 0.03, 1, -1}});
  g.width = {2.0, 2.0};
  g.group = {1, 0};
  CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0);
  EXPECT_DOUBLE_EQ(g.bankfull[0], 2.0);
  EXPECT_DOUBLE_EQ(g.bankfull[1], 1.0);
  // Parabola 2/3 W d Lc and rectangle W d Lc.  Each cell touches the north
  // and south edges, the edge on its outer side and its neighbour: G = 20.
  EXPECT_NEAR(g.bankfull_volume[0], 2.0 / 3 * 2 * 2 * 20, 1e-12);
  EXPECT_NEAR(g.bankfull_volume[1], 2.0 * 1 * 20, 1e-12);
}

TEST(CalcSGCz, WallCellsHoldNoChannel) {
  GeometryGrid g(3, 1, 10.0, 10.0);
  g.dem[1] = kWallElevation;
  g.width = {2.0, 2.0, 2.0};
  g.s.SGCbfh_mode = 1;
  g.p.SGCp = 1.0;
  CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0);
  EXPECT_EQ(g.bed[1], kWallElevation);
  EXPECT_EQ(g.bankfull[1], 0.0);
  EXPECT_EQ(g.bankfull_volume[1], 0.0);
  EXPECT_DOUBLE_EQ(g.bankfull[0], 1.0);
}

TEST(CalcSGCz, VerboseReportsTheEnd) {
  GeometryGrid g(1, 1, 10.0, 10.0);
  testing::internal::CaptureStdout();
  CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SGC calc z done.\n");
}

// Classes and cells that the geometry cannot build end the run at load.
TEST(CalcSGCzDeathTest, BadClassesAndCells) {
  struct Case {
    const char* name;
    void (*setup)(GeometryGrid*);
    const char* message;
  } cases[] = {
      {"type 0", [](GeometryGrid* g) { g->p.SGCchan = 0; }, "channel class 0 has shape type 0; the types are 1 to 6"},
      {"type 7", [](GeometryGrid* g) { g->p.SGCchan = 7; }, "has shape type 7; the types are 1 to 6 \\(type 7"},
      {"type 8 from the file",
       [](GeometryGrid* g) { g->SetClasses({{1, 0.78, 0.12, 2, 0.03, 1, -1}, {8, 0.78, 0.12, 2, 0.03, 1, -1}}); },
       "channel class 1 has shape type 8"},
      {"exponent 0", [](GeometryGrid* g) { g->p.SGCchan = 2; g->p.SGCs = 0.0; }, "shape exponent sl = 0; it must"},
      {"exponent -1", [](GeometryGrid* g) { g->p.SGCchan = 2; g->p.SGCs = -1.0; }, "shape exponent sl = -1"},
      {"meander 0", [](GeometryGrid* g) { g->p.SGCm = 0.0; }, "meander coefficient m = 0; it must be greater"},
      {"meander -0.5 in the file",
       [](GeometryGrid* g) { g->SetClasses({{1, 0.78, 0.12, 2, 0.03, -0.5, -1}}); },
       "channel class 0 has the meander coefficient m = -0.5"},
      {"SGCm 0 with a group raster",
       [](GeometryGrid* g) { g->SetClasses({{1, 0.78, 0.12, 2, 0.03, 1, -1}}); g->p.SGCm = 0.0; },
       "the meander coefficient SGCm = 0 must be greater than 0"},
      {"not a number", [](GeometryGrid* g) { g->p.SGCp = std::nan(""); }, "coefficient that is not a finite number"},
      {"group beyond the classes",
       [](GeometryGrid* g) { g->SetClasses({{1, 0.78, 0.12, 2, 0.03, 1, -1}, {1, 0.78, 0.12, 2, 0.03, 1, -1}});
                             g->group[1] = 2; },
       "channel group 2 of cell \\(1,0\\) is not below the 2 classes"},
      {"group raster without a parameter file",
       [](GeometryGrid* g) { g->s.SGCchangroup = 1; }, "a channel-group raster needs a channel parameter file"},
      {"triangle whose bank lies below its bed",
       [](GeometryGrid* g) { g->p.SGCchan = 4; g->s.SGCbed = 1; g->bed[1] = 9.5; g->width[1] = 2.0;
                             static double beds[3] = {-9999, 9.8, -9999}; g->optional.bed = beds; },
       "the channel of cell \\(1,0\\) has its bank 9.5 not above its bed 9.8"},
  };
  for (const Case& k : cases) {
    GeometryGrid g(3, 1, 10.0, 10.0);
    g.width[1] = 2.0;
    k.setup(&g);
    EXPECT_EXIT(CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0), testing::ExitedWithCode(255),
                std::string("ERROR: ") + ".*" + k.message)
        << k.name;
  }
}

// Volume laws of the shapes: V = c y^e up to the bank-full depth d, then
// the whole cell area A fills.
struct Law {
  const char* name;
  int32_t type;
  double sl, c, d, A;
  int wide;
};

const Law kLaws[] = {
    {"rectangle", 1, 2, 20, 1.5, 100, 0},       {"exponent sl 2", 2, 2, 10.9, 1.5, 100, 0},
    {"exponent sl 0.5", 2, 0.5, 2.96, 1.5, 100, 0}, {"exponent sl 25", 2, 25, 19.3, 0.7, 100, 0},
    {"right triangle", 3, 2, 10, 1.5, 100, 0},  {"triangle", 4, 2, 13.3, 2.0, 100, 0},
    {"parabola", 5, 2, 10.9, 1.5, 100, 0},      {"wide", 6, 2, 120, 1.0, 100, 1},
    {"wide parabola", 5, 2, 98, 1.0, 100, 1},   {"deep exponent", 2, 1.3, 0.37, 30, 2500, 0},
};

TEST(ChannelVolumeDepth, DepthIsTheExactInverseOfVolume) {
  for (const Law& k : kLaws) {
    const double e = VolumeExponent(k.type, k.sl);
    const double Vb = ChannelVolume(k.d, k.c, e, k.d, 0.0, k.A, 1);
    for (const double f : {0.0, 1e-9, 0.01, 0.5, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.5, 40.0}) {
      const double y = f * k.d;
      const double V = ChannelVolume(y, k.c, e, k.d, Vb, k.A, k.wide);
      const double back = ChannelDepth(V, k.c, e, k.d, Vb, k.A, k.wide);
      EXPECT_NEAR(back, y, 1e-14 * y) << k.name << " y " << y;
    }
  }
}

TEST(ChannelVolumeDepth, ContinuousAtTheBankAndGrowing) {
  for (const Law& k : kLaws) {
    const double e = VolumeExponent(k.type, k.sl);
    const double Vb = k.c * std::pow(k.d, e);
    EXPECT_DOUBLE_EQ(ChannelVolume(k.d, k.c, e, k.d, Vb, k.A, k.wide), Vb) << k.name;
    EXPECT_DOUBLE_EQ(ChannelDepth(Vb, k.c, e, k.d, Vb, k.A, k.wide), k.d) << k.name;
    // Just below and above the bank the depth moves by as little as the volume.
    const double below = ChannelDepth(Vb * (1 - 1e-9), k.c, e, k.d, Vb, k.A, k.wide);
    const double above = ChannelDepth(Vb * (1 + 1e-9), k.c, e, k.d, Vb, k.A, k.wide);
    EXPECT_LT(below, k.d) << k.name;
    EXPECT_GT(above, k.d) << k.name;
    EXPECT_LT(above - below, 1e-6 * k.d) << k.name;
    double last = -1.0;
    for (double y = 0.0; y < 3 * k.d; y += k.d / 16) {
      const double V = ChannelVolume(y, k.c, e, k.d, Vb, k.A, k.wide);
      EXPECT_GT(V, last) << k.name << " y " << y;
      last = V;
    }
  }
  // Empty or negative volumes and depths are a dry cell.
  EXPECT_EQ(ChannelVolume(-0.5, 20, 1, 1.5, 30, 100, 0), 0.0);
  EXPECT_EQ(ChannelDepth(-3.0, 20, 1, 1.5, 30, 100, 0), 0.0);
  EXPECT_EQ(ChannelDepth(0.0, 20, 1.5, 1.5, 30, 100, 0), 0.0);
}

TEST(ChannelVolumeDepth, ExponentsOfTheShapes) {
  EXPECT_EQ(VolumeExponent(1, 2.0), 1.0);
  EXPECT_EQ(VolumeExponent(2, 2.0), 1.5);
  EXPECT_EQ(VolumeExponent(2, 0.5), 3.0);
  EXPECT_EQ(VolumeExponent(3, 2.0), 1.0);
  EXPECT_EQ(VolumeExponent(4, 2.0), 1.0);
  EXPECT_EQ(VolumeExponent(5, 7.0), 1.5);
  EXPECT_EQ(VolumeExponent(6, 2.0), 1.0);
}

TEST(SubGridStartVolumes, VolumesOfTheStartDepths) {
  // One channel cell per case in the middle of a 3 x 3 grid of 10 m cells
  // (Lc = 10), bank-full depth from SGCbfh_mode; H is the depth above the
  // channel bed.
  struct Case {
    const char* name;
    int32_t type;
    double sl, p, W, H;
    double V;
  } cases[] = {
      {"rectangle half full: W Lc H", 1, 2, 1.5, 2, 0.75, 15},
      {"rectangle bank-full", 1, 2, 1.5, 2, 1.5, 30},
      {"rectangle above the bank: the cell fills", 1, 2, 1.5, 2, 2.0, 30 + 0.5 * 100},
      {"rectangle dry", 1, 2, 1.5, 2, 0.0, 0},
      {"exponent sl 2 at d/4: (1/4)^1.5 of bank-full", 2, 2, 1.5, 2, 0.375, 20.0 / 8},
      {"exponent sl 2 above the bank", 2, 2, 1.5, 2, 2.5, 20 + 100},
      {"parabola at d/4", 5, 2, 1.5, 2, 0.375, 20.0 / 8},
      {"triangle half full (linear law)", 4, 2, 1.5, 2, 0.75, 7.5},
      {"wide channel above its bank keeps the channel law", 6, 2, 1.0, 12, 2.0, 240},
  };
  for (const Case& k : cases) {
    GeometryGrid g(3, 3, 10.0, 10.0);
    g.p.SGCchan = k.type;
    g.p.SGCs = k.sl;
    g.p.SGCp = k.p;
    g.s.SGCbfh_mode = 1;
    g.width[kC] = k.W;
    CalcSGCz(&g.f, &g.s, &g.p, &g.a, &g.sgc, &g.optional, 0);
    g.H.assign(9, 0.4);
    g.H[kC] = k.H;
    SubGridStartVolumes(&g.s, &g.p, &g.a, &g.sgc);
    EXPECT_NEAR(g.volume[kC], k.V, 1e-12) << k.name;
    // Cells without a channel hold their depth over the whole cell.
    EXPECT_NEAR(g.volume[0], 40.0, 1e-12) << k.name;
    // The depth read back from the volume is the start depth.
    const double e = VolumeExponent(k.type, k.sl);
    const int wide = k.W >= 10.0 ? 1 : 0;
    EXPECT_NEAR(ChannelDepth(g.volume[kC], g.coef[kC], e, g.bankfull[kC], g.bankfull_volume[kC], 100.0, wide), k.H,
                1e-13)
        << k.name;
  }
}

}  // namespace
