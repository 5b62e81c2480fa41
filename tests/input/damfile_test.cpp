// Inputs of the dams: the dam parameter file and the dam mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/memory.h"
#include "input/damfile.h"
#include "input/grid_fixtures.h"

using gridtest::Put;
using gridtest::SetName;
using testutil::AsciiRaster;

namespace {

// A 4 x 3 grid of 10 m cells with its south-west corner at (1000, 2000),
// flat at 5 m, and the dams read into a record.
struct Dams : gridtest::Records {
  DamData d{};
  std::vector<double> dem;
  std::string out;
  Dams() {
    p.xsz = 4;
    p.ysz = 3;
    p.dx = p.dy = 10.0;
    p.xllcorner = 1000.0;
    p.yllcorner = 2000.0;
    dem.assign(12, 5.0);
    a.DEM = dem.data();
  }
  void Load(const testutil::TempDir& dir, const std::string& dams, const std::string& mask,
            int verbose = 0) {
    SetName(f.damfile, Put(dir, "run.dam", dams));
    SetName(f.dammask, Put(dir, "mask.asc", mask));
    testing::internal::CaptureStdout();
    LoadDamPrams(&f, &s, &p, &d, verbose);
    LoadDamMask(&f, &p, &a, &d, verbose);
    out = testing::internal::GetCapturedStdout();
  }
};

std::string Mask(const std::vector<double>& cells) {
  return AsciiRaster(4, 3, 1000, 2000, 10, cells);
}

TEST(LoadDamPrams, DamsInLineOrderWithTheirOutputCells) {
  testutil::TempDir dir;
  Dams r;
  // Dam numbers in the first column are ignored; output points on the west
  // and south borders of a cell belong to it.
  r.Load(dir,
         "2 dams\n"
         "7 1000 50 95 10 2 1.7 100 3 5.5 1020 2010\n"
         "1 4000 80 8.5 4 1 1.5 12 7 0.25 1039.9 2029.9\n",
         Mask({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const DamData& d = r.d;
  ASSERT_EQ(d.dam_count, 2);
  const double want[2][9] = {{1000, 50, 95, 10, 2, 1.7, 100, 5.5, 0},
                             {4000, 80, 8.5, 4, 1, 1.5, 12, 0.25, 0}};
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(d.Vol[k], want[k][0]);
    EXPECT_EQ(d.Area[k], want[k][1]);
    EXPECT_EQ(d.Initial_H[k], want[k][2]);
    EXPECT_EQ(d.Dam_H[k], want[k][3]);
    EXPECT_EQ(d.Spill_Width[k], want[k][4]);
    EXPECT_EQ(d.Spill_Cd[k], want[k][5]);
    EXPECT_EQ(d.Spill_Height[k], want[k][6]);
    EXPECT_EQ(d.Dam_Op_Q[k], want[k][7]);
    // The running values start at 0.
    EXPECT_EQ(d.volume[k], 0.0);
    EXPECT_EQ(d.Vin[k], 0.0);
    EXPECT_EQ(d.release_coef[k], 0.0);
    EXPECT_EQ(d.next_update[k], 0.0);
  }
  EXPECT_EQ(d.operation_code[0], 3);
  EXPECT_EQ(d.operation_code[1], 7);
  // (1020, 2010): column 2, the second row from the south; (1039.9, 2029.9):
  // column 3, the top row.
  EXPECT_EQ(d.Output_X[0], 2.0);
  EXPECT_EQ(d.Output_Y[0], 1.0);
  EXPECT_EQ(d.Output_X[1], 3.0);
  EXPECT_EQ(d.Output_Y[1], 0.0);
  EXPECT_EQ(d.depth_bound, 0.0);
  EXPECT_EQ(d.volume_balance, 0.0);
  EXPECT_EQ(r.out, "");
}

TEST(LoadDamPrams, VerboseEchoNumbersTheDamsFromZero) {
  testutil::TempDir dir;
  Dams r;
  r.Load(dir, "1\n5 1000 50 95 10 2 1.7 100 3 5.5 1020 2010\n",
         Mask({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}), 1);
  EXPECT_EQ(
      r.out,
      "Loading Dam parameter information"
      "Num   Vol\tArea\tInitial_H\tDam_H     Spill_Width     Spill_Cd    Spill_Height     Dam_Op_Q "
      "    "
      "Output_X\tOutput_Y    \n"
      "0     1000.000 50.000 95.000 10.000 2.000 1.700 100.000 5.500  1020.000000  2010.000000\n"
      "Done.\n\n");
}

TEST(LoadDamMask, WallsDamCellsAndOrdinaryCells) {
  testutil::TempDir dir;
  Dams r;
  // Row 0: dam 1, a wall, 1.5 (no dam, no wall), dam 2; row 1: dam 1,
  // no-data (a wall), 0, 0; row 2: -3 (a wall), 0, dam 2, 0.
  r.Load(
      dir,
      "2\n1 1000 50 95 10 2 1.7 100 3 5.5 1025 2015\n2 1000 50 95 10 2 1.7 100 3 5.5 1015 2005\n",
      Mask({1, -1, 1.5, 2, 1, -9999, 0, 0, -3, 0, 2, 0}));
  EXPECT_EQ(r.d.cell_count[0], 2);
  EXPECT_EQ(r.d.cell_count[1], 2);
  const bool wall[12] = {false, true,  false, false, false, true,
                         false, false, true,  false, false, false};
  for (int c = 0; c < 12; c++)
    EXPECT_EQ(r.dem[static_cast<size_t>(c)], wall[c] ? kWallElevation : 5.0) << c;
  ASSERT_NE(r.a.dam_mask, nullptr);
  EXPECT_EQ(r.a.dam_mask[2], 1.5);
  EXPECT_EQ(r.a.dam_mask[5], kNoData);
}

TEST(DamOfMaskValue, WholeDamNumbersOnly) {
  const struct {
    double value;
    int32_t dam;
  } cases[] = {{1.0, 1},  {3.0, 3},   {0.0, 0},
               {1.5, 0},  {-1.0, 0},  {kNoData, 0},
               {4.0, 0},  {0.999, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
               {1e300, 0}};
  for (const auto& c : cases) EXPECT_EQ(DamOfMaskValue(c.value, 3), c.dam) << c.value;
}

}  // namespace
