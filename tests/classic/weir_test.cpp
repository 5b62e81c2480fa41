// Weir discharges through the face functions, against the weir formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classic/weir.h"
#include "classic/weir_fixture.h"

namespace {

constexpr double kCd = 0.5, kWidth = 2.0, kCrest = 1.0, kModular = 0.75;

double Free(double hu) { return kCd * kWidth * std::pow(hu, 1.5); }
double Drowned(double hu, double hd) { return kCd * kWidth * hu * std::sqrt(hu - hd) / std::sqrt(kModular); }

// A 2 x 2 grid with one structure on the x face between (0,0) and (1,0) and
// on the y face between (0,0) and (0,1).
struct WeirGrid {
  Pars pars{};
  Solver solver{};
  States states{};
  SGCprams sgc{};
  Arrays arrays{};
  std::vector<double> dem = std::vector<double>(4, 0.0), h = std::vector<double>(4, 0.0);
  weirtest::OneStructure weir{kCrest, kCd, kModular, kWidth, 2, 2};

  WeirGrid() {
    pars.xsz = pars.ysz = 2;
    pars.dx = pars.dy = 10.0;
    states.weirs = 1;
    arrays.DEM = dem.data();
    arrays.H = h.data();
    weir.Attach(&arrays);
    weir.id_x[1] = 0;  // x face west of column 1, row 0
    weir.id_y[3] = 0;  // y face north of column 0, row 1
  }
  // Sets cell a = (0,0) and the other cell b of the face.
  void Cells(int b, double za, double ha, double zb, double hb) {
    dem[0] = za;
    h[0] = ha;
    dem[b] = zb;
    h[b] = hb;
  }
  double Qx() { return CalcWeirQx(0, 0, &pars, &arrays, &solver, &states, &sgc); }
  double Qy() { return CalcWeirQy(0, 0, &pars, &arrays, &solver, &states, &sgc); }
};

// One-way settings relative to the face: both ways, only from a to b, only
// from b to a, or a code naming the other axis (passes nothing on this face).
enum OneWay { kBoth, kAtoB, kBtoA, kCross };

int CodeX(OneWay w) {
  const int codes[] = {DIR_NONE, DIR_E, DIR_W, DIR_N};
  return codes[w];
}
int CodeY(OneWay w) {
  const int codes[] = {DIR_NONE, DIR_S, DIR_N, DIR_E};
  return codes[w];
}

struct WeirCase {
  const char* name;
  double za, ha, zb, hb;
  OneWay oneway;
  double expected;  // positive from a to b
};

TEST(CalcWeirQ, TableOfCasesOnBothFaceKinds) {
  const WeirCase cases[] = {
      {"free, downstream below crest", 0.0, 2.5, 0.0, 0.5, kBoth, Free(1.5)},
      {"free, downstream over crest below modular limit", 0.0, 2.0, 0.0, 1.5, kBoth, Free(1.0)},
      {"drowned above the modular limit", 0.0, 2.0, 0.0, 1.875, kBoth, Drowned(1.0, 0.875)},
      {"exactly at the modular limit: drowned", 0.0, 2.0, 0.0, 1.75, kBoth, Free(1.0) * std::sqrt(1.0 / 3.0)},
      {"reverse: free from b to a", 0.5, 0.25, 0.0, 3.0, kBoth, -Free(2.0)},
      {"reverse: drowned from b to a", 0.0, 1.875, 0.0, 2.0, kBoth, -Drowned(1.0, 0.875)},
      {"crest above both levels", 0.0, 0.9, 0.0, 0.5, kBoth, 0.0},
      {"equal levels", 0.0, 1.5, 0.5, 1.0, kBoth, 0.0},
      {"upstream cell empty above a higher bed", 3.0, 0.0, 0.0, 0.5, kBoth, 0.0},
      {"one-way a to b, flow a to b", 0.0, 2.0, 0.0, 0.5, kAtoB, Free(1.0)},
      {"one-way a to b, flow b to a", 0.0, 0.5, 0.0, 2.0, kAtoB, 0.0},
      {"one-way b to a, flow b to a", 0.0, 0.5, 0.0, 2.0, kBtoA, -Free(1.0)},
      {"one-way b to a, flow a to b", 0.0, 2.0, 0.0, 0.5, kBtoA, 0.0},
      {"code of the other axis, flow a to b", 0.0, 2.0, 0.0, 0.5, kCross, 0.0},
      {"code of the other axis, flow b to a", 0.0, 0.5, 0.0, 2.0, kCross, 0.0},
  };
  for (const WeirCase& c : cases) {
    WeirGrid g;
    g.weir.direction[0] = CodeX(c.oneway);
    g.Cells(1, c.za, c.ha, c.zb, c.hb);
    EXPECT_NEAR(g.Qx(), c.expected, 1e-12) << "x face: " << c.name;
    WeirGrid gy;
    gy.weir.direction[0] = CodeY(c.oneway);
    gy.Cells(2, c.za, c.ha, c.zb, c.hb);
    EXPECT_NEAR(gy.Qy(), c.expected, 1e-12) << "y face: " << c.name;
  }
}

TEST(CalcWeirQ, BridgeFaceIsClosedOnTheClassicFloodplain) {
  WeirGrid g;
  g.weir.kind[0] = WT_BRIDGE;
  g.Cells(1, 0.0, 3.0, 0.0, 0.1);
  EXPECT_EQ(g.Qx(), 0.0);
  g.Cells(2, 0.0, 3.0, 0.0, 0.1);
  EXPECT_EQ(g.Qy(), 0.0);
}

// Porosity narrows no weir, but a porous cell that stores nothing takes and
// gives no water over it either.
TEST(CalcWeirQ, PorousCellWithoutStorageClosesTheWeir) {
  for (const bool blocked_upstream : {false, true}) {
    WeirGrid g;
    std::vector<double> porosity(4, 0.5);
    g.states.porfile = 1;
    g.pars.porosity_method = POR_PFIX;
    g.arrays.porosity = porosity.data();
    g.Cells(1, 0.0, 2.0, 0.0, 0.5);
    g.Cells(2, 0.0, 2.0, 0.0, 0.5);
    EXPECT_NEAR(g.Qx(), Free(1.0), 1e-12);
    EXPECT_NEAR(g.Qy(), Free(1.0), 1e-12);
    if (blocked_upstream)
      porosity[0] = 0.0;
    else
      porosity[1] = porosity[2] = 0.0;
    EXPECT_EQ(g.Qx(), 0.0) << blocked_upstream;
    EXPECT_EQ(g.Qy(), 0.0) << blocked_upstream;
  }
}

TEST(WarnClassicBridges, NamesEachBridgeAndSkipsWeirs) {
  WeirGrid g;
  g.weir.kind = {WT_BRIDGE, WT_WEIR, WT_BRIDGE};
  g.weir.Attach(&g.arrays);
  g.weir.id_x[1] = 0;
  g.weir.id_y[3] = 1;
  g.weir.id_y[4] = 2;  // y face north of column 1, row 1
  testing::internal::CaptureStdout();
  WarnClassicBridges(&g.states, &g.pars, &g.arrays);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: bridge 0 on the x face west of column 1, row 0"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: bridge 2 on the y face north of column 1, row 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("bridge 1"), std::string::npos) << out;

  g.states.SGC = 1;  // the sub-grid path models bridges itself
  testing::internal::CaptureStdout();
  WarnClassicBridges(&g.states, &g.pars, &g.arrays);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
