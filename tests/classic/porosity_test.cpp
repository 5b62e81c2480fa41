// Porous face fluxes, storage areas and the level rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <unistd.h>

#include "classic/flux.h"
#include "classic/porosity.h"
#include "classic/rain.h"
#include "classic/update.h"
#include "run/checks.h"

namespace {

// A 2 x 2 grid of 10 m cells; the x face between (0,0) and (1,0) and the y
// face between (0,0) and (0,1) are the ones under test.
struct PorGrid {
  static constexpr int kN = 4;
  Pars pars{};
  Solver solver{};
  States states{};
  Arrays arrays{};
  std::vector<double> dem = std::vector<double>(kN, 0.0), h = std::vector<double>(kN, 0.0);
  std::vector<double> porosity, boundary;
  std::vector<int32_t> channel_mask = std::vector<int32_t>(kN, -1);
  std::vector<double> limited_x = std::vector<double>(9, -9999.0), limited_y = std::vector<double>(9, -9999.0);

  PorGrid(int method, int levels) {
    pars.xsz = pars.ysz = 2;
    pars.dx = pars.dy = 10.0;
    pars.sqrt_dx = std::sqrt(10.0);
    pars.cell_area = 100.0;
    pars.fpfric = 0.05;
    pars.porosity_method = method;
    pars.porosity_levels = levels;
    pars.porosity_step = 1.0;
    pars.porosity_max_height = levels - 1;
    solver.depththresh = 0.001;
    solver.max_flow_depth = 10.0;
    solver.dhlin = 0.01;
    solver.Tstep = 1.0;
    states.adaptive = 1;
    states.porfile = 1;
    porosity.assign(static_cast<size_t>(kN) * levels, 1.0);
    boundary.assign(static_cast<size_t>(kN) * (levels + 3), 1.0);
    arrays.DEM = dem.data();
    arrays.H = h.data();
    arrays.porosity = porosity.data();
    arrays.boundary_porosity = boundary.data();
    arrays.channel_mask = channel_mask.data();
    arrays.limited_qx = limited_x.data();
    arrays.limited_qy = limited_y.data();
  }
  double Qx(double* m) { return CalcFPQxPor(0, 0, &states, &pars, &solver, &arrays, m); }
  double Qy(double* m) { return CalcFPQyPor(0, 0, &states, &pars, &solver, &arrays, m); }
};

// Manning flux over a flat bed, depth ha upstream, hb downstream.
double ManningQ(double ha, double hb) {
  const double S = (ha - hb) / 10.0;
  return std::pow(ha, 5.0 / 3.0) * std::sqrt(S) * 10.0 / 0.05;
}

TEST(PorLevel, WholeMetreLevelsCappedAtTheTopZone) {
  PorGrid g(POR_PVAR, 4);  // zones = 3, levels 0..3
  const struct {
    double h;
    int level;
  } cases[] = {{0.0, 0}, {0.999, 0}, {1.0, 1}, {1.001, 1}, {2.5, 2}, {3.0, 3}, {7.5, 3}};
  for (const auto& c : cases) EXPECT_EQ(PorLevel(c.h, &g.pars), c.level) << "h = " << c.h;

  // A top zone beyond the levels the file holds uses the last level held.
  g.pars.porosity_max_height = 9.0;
  EXPECT_EQ(PorLevel(7.5, &g.pars), 3);
  // A 2 m step with the integer height 5: zones = 5 / 2 = 2.
  g.pars.porosity_step = 2.0;
  g.pars.porosity_max_height = 5.9;
  EXPECT_EQ(PorLevel(3.9, &g.pars), 1);
  EXPECT_EQ(PorLevel(4.0, &g.pars), 2);
  EXPECT_EQ(PorLevel(100.0, &g.pars), 2);
  // Fixed methods have one level.
  g.pars.porosity_method = POR_PFIX;
  EXPECT_EQ(PorLevel(3.0, &g.pars), 0);
}

TEST(CalcFPQxPor, FaceIsTheDiffusiveFluxTimesTheSmallerPorosity) {
  for (int method : {POR_PFIX, POR_PVAR}) {
    PorGrid g(method, 2);
    g.h = {1.5, 1.2, 1.2, 1.2};
    double m = 1e9;
    EXPECT_NEAR(g.Qx(&m), ManningQ(1.5, 1.2), 1e-9) << method;
    EXPECT_NEAR(g.Qy(&m), ManningQ(1.5, 1.2), 1e-9) << method;
    // Cell b stands at level 1 (depth 1.2) for PVAR, level 0 for PFIX.
    const int level_b = method == POR_PVAR ? 1 : 0;
    g.porosity[level_b * 4 + 1] = 0.4;
    g.porosity[level_b * 4 + 2] = 0.25;
    EXPECT_NEAR(g.Qx(&m), 0.4 * ManningQ(1.5, 1.2), 1e-9) << method;
    EXPECT_NEAR(g.Qy(&m), 0.25 * ManningQ(1.5, 1.2), 1e-9) << method;
    // Reverse flow keeps the sign.
    g.h = {1.2, 1.5, 1.5, 1.2};
    EXPECT_NEAR(g.Qx(&m), -0.4 * ManningQ(1.5, 1.2), 1e-9) << method;
  }
}

TEST(CalcFPQxPor, OpenPorosityGivesTheDiffusiveFluxAndStep) {
  const struct {
    double za, ha, zb, hb;
  } cases[] = {{0, 1.5, 0, 1.2}, {0, 1.2, 0, 1.5}, {0, 1.0, 0, 0.995}, {0.8, 0.3, 0, 0.05}, {0, 14, 0, 12}};
  for (int adaptive : {1, 0}) {
    for (const auto& c : cases) {
      PorGrid g(POR_PFIX, 1);
      g.states.adaptive = adaptive;
      g.solver.qlimfact = 1.0;
      g.dem = {c.za, c.zb, c.zb, 0};
      g.h = {c.ha, c.hb, c.hb, 0};
      double m_por = 1e9, m = 1e9;
      EXPECT_EQ(g.Qx(&m_por), CalcFPQx(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m)) << c.ha;
      EXPECT_EQ(g.Qy(&m_por), CalcFPQy(0, 0, &g.states, &g.pars, &g.solver, &g.arrays, &m)) << c.ha;
      EXPECT_EQ(m_por, m);
    }
  }
}

TEST(CalcFPQxPor, AdaptiveStepIgnoresPorosityAndGoesToTheRunningMinimum) {
  PorGrid g(POR_PFIX, 1);
  g.h = {1.5, 1.2, 1.2, 1.2};
  g.porosity = {0.5, 0.5, 0.5, 0.5};
  const double S = 0.03;
  const double expected = 100.0 / 4.0 * 2.0 * 0.05 * std::sqrt(S) / std::pow(1.5, 5.0 / 3.0);
  double m = 1e9;
  g.Qx(&m);
  EXPECT_NEAR(m, expected, 1e-9);
  double smaller = expected / 2;
  g.Qy(&smaller);
  EXPECT_EQ(smaller, expected / 2);  // never raised
  EXPECT_EQ(g.solver.Tstep, 1.0);    // the shared step is left to the caller's merge
}

TEST(CalcFPQxPor, NonAdaptiveLimiterWithoutQlimfact) {
  PorGrid g(POR_PFIX, 1);
  g.states.adaptive = 0;
  g.solver.qlimfact = 0.1;  // not used by the porous limiter
  g.solver.Tstep = 10.0;
  g.h = {3.0, 1.0, 1.0, 1.0};  // steep: unlimited flux far above the limit
  const double qlim = 100.0 * 2.0 / (8.0 * 10.0);
  double m = 1e9;
  EXPECT_NEAR(g.Qx(&m), qlim, 1e-12);
  EXPECT_NEAR(g.limited_x[1], qlim, 1e-12);
  EXPECT_EQ(m, 1e9);
  // A gentle slope is not limited and leaves the record alone.
  g.h = {1.0, 1.0, 1.002, 1.0};
  EXPECT_LT(std::fabs(g.Qy(&m)), qlim);
  EXPECT_EQ(g.limited_y[2], -9999.0);
}

TEST(CalcFPQxPor, BoundaryPorosityUsesTheGridsFacingEachFace) {
  for (int method : {POR_PBOUND, POR_PBVAR}) {
    PorGrid g(method, 2);
    g.h = {1.5, 1.2, 1.2, 1.2};  // cell a at level 1 for PBVAR
    const int lv = method == POR_PBVAR ? 1 : 0;
    auto at = [&](int grid, int cell) -> double& { return g.boundary[(lv + grid) * 4 + cell]; };
    double m = 1e9;
    // Grids 0 of a and 2 of b face away from both faces: no effect.
    at(0, 0) = 0.0;
    at(2, 1) = 0.0;
    EXPECT_NEAR(g.Qx(&m), ManningQ(1.5, 1.2), 1e-9) << method;
    at(0, 0) = 1.0;
    at(2, 1) = 1.0;
    at(1, 0) = 0.5;  // east side of a
    at(3, 1) = 0.0;  // west side of b: the zero side closes the x face
    EXPECT_EQ(g.Qx(&m), 0.0) << method;
    at(2, 0) = 0.3;  // south side of a
    at(0, 2) = 0.6;  // north side of the cell below
    EXPECT_NEAR(g.Qy(&m), 0.3 * ManningQ(1.5, 1.2), 1e-9) << method;
  }
}

TEST(CalcFPQxPor, CellWithoutStorageCarriesNoFlow) {
  PorGrid g(POR_PBOUND, 1);
  g.h = {1.5, 0.0, 1.2, 1.2};
  g.porosity[1] = 0.0;  // face porosities stay 1
  double m = 1e9;
  EXPECT_EQ(g.Qx(&m), 0.0);
  EXPECT_EQ(m, 1e9);
  EXPECT_GT(g.Qy(&m), 0.0);
}

TEST(PorArea, StorageAreaByMethodAndLevel) {
  PorGrid g(POR_PVAR, 3);
  g.porosity = {0.2, 1, 1, 1, 0.5, 1, 1, 1, 0.8, 1, 1, 1};
  const struct {
    double h, area;
  } cases[] = {{0.5, 20.0}, {0.999, 20.0}, {1.001, 50.0}, {2.0, 80.0}, {12.0, 80.0}};
  for (const auto& c : cases) {
    g.h[0] = c.h;
    EXPECT_DOUBLE_EQ(PorArea(0, 0, &g.pars, &g.arrays), c.area) << "h = " << c.h;
  }
  g.pars.porosity_method = POR_PFIX;
  EXPECT_DOUBLE_EQ(PorArea(0, 0, &g.pars, &g.arrays), 20.0);
  g.pars.porosity_method = 7;
  EXPECT_EQ(PorArea(0, 0, &g.pars, &g.arrays), 0.0);
}

TEST(PorDepthAfter, InverseOfTheStoredVolumeAcrossLevels) {
  PorGrid g(POR_PVAR, 4);
  g.porosity = {0.2, 1, 1, 1, 0.5, 1, 1, 1, 0.0, 1, 1, 1, 0.8, 1, 1, 1};
  // V(h) = 100 * (0.2 min(h,1) + 0.5 clamp(h-1,0,1) + 0 + 0.8 max(h-3,0)).
  EXPECT_NEAR(PorCellVolume(0, 0.5, &g.pars, &g.arrays), 10.0, 1e-12);
  EXPECT_NEAR(PorCellVolume(0, 1.5, &g.pars, &g.arrays), 45.0, 1e-12);
  EXPECT_NEAR(PorCellVolume(0, 4.0, &g.pars, &g.arrays), 150.0, 1e-12);

  // Within one level the update is h + dV / (A phi).
  EXPECT_DOUBLE_EQ(PorDepthAfter(0, 0.5, 3.0, &g.pars, &g.arrays), 0.5 + 3.0 / 20.0);
  // Rising from 0.5 m by 35 m3: 10 m3 fill level 0, 25 m3 rise 0.5 m in level 1.
  EXPECT_NEAR(PorDepthAfter(0, 0.5, 35.0, &g.pars, &g.arrays), 1.5, 1e-12);
  // The blocked level 2 stores nothing: the surface passes to level 3.
  EXPECT_NEAR(PorDepthAfter(0, 1.5, 25.0 + 40.0, &g.pars, &g.arrays), 3.5, 1e-12);
  EXPECT_NEAR(PorDepthAfter(0, 3.5, -40.0 - 25.0, &g.pars, &g.arrays), 1.5, 1e-12);
  // Draining more than the cell holds empties it.
  EXPECT_EQ(PorDepthAfter(0, 1.5, -100.0, &g.pars, &g.arrays), 0.0);

  // A long rising and falling sequence keeps V(h) + sum dV to round-off.
  double h = 0.0, expected = 0.0;
  for (int k = 0; k < 400; k++) {
    const double dV = 7.0 * std::sin(0.05 * k) + 0.3;
    h = PorDepthAfter(0, h, dV, &g.pars, &g.arrays);
    expected += dV;
    if (expected < 0) expected = 0;  // emptied
    ASSERT_NEAR(PorCellVolume(0, h, &g.pars, &g.arrays), expected, 1e-9) << k;
  }
}

TEST(PorDepthAfter, FixedPorosityAndZeroStorage) {
  PorGrid g(POR_PFIX, 1);
  g.porosity[0] = 0.25;
  EXPECT_DOUBLE_EQ(PorDepthAfter(0, 1.0, 5.0, &g.pars, &g.arrays), 1.0 + 5.0 / 25.0);
  EXPECT_DOUBLE_EQ(PorCellVolume(0, 1.2, &g.pars, &g.arrays), 30.0);
  g.porosity[0] = 0.0;
  EXPECT_EQ(PorDepthAfter(0, 1.0, 5.0, &g.pars, &g.arrays), 1.0);
}

TEST(DryCheck, ScalesOutflowsByThePorousVolume) {
  PorGrid g(POR_PFIX, 1);
  std::vector<double> qx(9, 0.0), qy(9, 0.0);
  g.arrays.Qx = qx.data();
  g.arrays.Qy = qy.data();
  g.porosity[0] = 0.5;
  g.h[0] = 0.1;           // holds 0.1 * 100 * 0.5 = 5 m3
  qx[1] = 6.0;            // east face of cell (0,0), out
  qy[3] = 2.0;            // south face, out: 8 m3 in a 1 s step
  DryCheck(&g.pars, &g.solver, &g.arrays);
  EXPECT_DOUBLE_EQ(qx[1], 6.0 * 5.0 / 8.0);
  EXPECT_DOUBLE_EQ(qy[3], 2.0 * 5.0 / 8.0);
  // The scaled step empties the cell exactly.
  const double dV = -(qx[1] + qy[3]) * g.solver.Tstep;
  EXPECT_NEAR(PorDepthAfter(0, g.h[0], dV, &g.pars, &g.arrays), 0.0, 1e-15);
}

// Face discharge grids and point boundaries (column, row, type, value) for
// the depth update of a PorGrid.
struct FacesAndPoints {
  std::vector<double> qx = std::vector<double>(9, 0.0), qy = std::vector<double>(9, 0.0);
  std::vector<int32_t> col, row, type;
  std::vector<double> value;
  BoundCs bc{};

  FacesAndPoints(PorGrid* g, std::vector<int32_t> cols, std::vector<int32_t> rows, std::vector<int32_t> types,
                 std::vector<double> values)
      : col(std::move(cols)), row(std::move(rows)), type(std::move(types)), value(std::move(values)) {
    g->arrays.Qx = qx.data();
    g->arrays.Qy = qy.data();
    bc.point_count = static_cast<int32_t>(col.size());
    bc.point_col = col.data();
    bc.point_row = row.data();
    bc.point_type = type.data();
    bc.point_value = value.data();
  }
};

TEST(UpdateH, PorousCellsStoreFacesAndPointsInTheirPorousVolume) {
  PorGrid g(POR_PVAR, 2);
  g.porosity = {0.5, 0.5, 0.5, 0.5, 0.25, 0.25, 0.25, 0.25};
  // Point 0: QFIX 1 m2/s into cell (0,0) (10 m3 in the 1 s step); point 1:
  // HFIX level 1.5 m on cell (1,1) at depth 0.5 m.
  FacesAndPoints f(&g, {0, 1}, {0, 1}, {BC_QFIX, BC_HFIX}, {1.0, 1.5});
  std::vector<double>& qy = f.qy;
  BoundCs& bc = f.bc;
  g.h = {0.9, 0.0, 0.0, 0.5};
  qy[4] = -4.0;  // 4 m3/s from cell (1,1) north into cell (1,0)
  const double before = PorCellVolume(0, 0.9, &g.pars, &g.arrays) + PorCellVolume(3, 0.5, &g.pars, &g.arrays);
  UpdateH(&g.states, &g.pars, &g.solver, &bc, &g.arrays);
  // Cell (0,0): 5 m3 fill level 0 to 1 m, 5 m3 more rise 0.2 m at porosity 0.25.
  EXPECT_NEAR(g.h[0], 1.2, 1e-12);
  // Cell (1,0) takes 4 m3 at porosity 0.5.
  EXPECT_NEAR(g.h[1], 4.0 / 50.0, 1e-12);
  // Cell (1,1) is held at 1.5 m; its booked inflow is the porous volume it took.
  EXPECT_EQ(g.h[3], 1.5);
  EXPECT_NEAR(bc.point_Qin, 10.0 + (PorCellVolume(3, 1.5, &g.pars, &g.arrays) - (25.0 - 4.0)), 1e-9);
  const double after = PorCellVolume(0, g.h[0], &g.pars, &g.arrays) + PorCellVolume(1, g.h[1], &g.pars, &g.arrays) +
                       PorCellVolume(3, g.h[3], &g.pars, &g.arrays);
  EXPECT_NEAR(after - before, bc.point_Qin * g.solver.Tstep, 1e-9);
}

// A point that draws more than its porous cell holds leaves a deficit that
// the face inflow of the same step makes up, as in a plain cell; a point on
// a cell that stores nothing moves no water and books none.
TEST(UpdateH, PorousPointDeficitIsMadeUpByInflowAndSolidCellsTakeNoPoint) {
  PorGrid g(POR_PVAR, 2);
  g.porosity = {0.5, 0.5, 0.0, 0.5, 0.25, 0.25, 0.0, 0.25};
  // 70 m3 out of cell 0 in the 1 s step; 10 m3 into the solid cell 2.
  FacesAndPoints f(&g, {0, 0}, {0, 1}, {BC_QFIX, BC_QFIX}, {-7.0, 1.0});
  std::vector<double>& qx = f.qx;
  BoundCs& bc = f.bc;
  g.h = {1.2, 1.0, 0.0, 0.0};  // cell 0 holds 50 + 0.2 * 25 = 55 m3
  qx[1] = -10.0;                // 10 m3 from cell 1 into cell 0
  UpdateH(&g.states, &g.pars, &g.solver, &bc, &g.arrays);
  // 55 - 70 + 10 = -5 m3: empty.  With 20 m3 of inflow: 5 m3 at porosity 0.5.
  EXPECT_EQ(g.h[0], 0.0);
  g.h = {1.2, 1.0, 0.0, 0.0};
  qx[1] = -20.0;
  UpdateH(&g.states, &g.pars, &g.solver, &bc, &g.arrays);
  EXPECT_NEAR(g.h[0], 5.0 / 50.0, 1e-12);
  EXPECT_EQ(g.h[2], 0.0);
  EXPECT_DOUBLE_EQ(bc.point_Qout, -70.0);
  EXPECT_EQ(bc.point_Qin, 0.0);
}

// Rain, infiltration and evaporation change the depth of a porous cell as of
// any other; what they book is the volume the porous cell gains or loses.
TEST(PorousSources, BookedVolumesEqualTheChangeOfStoredWater) {
  PorGrid g(POR_PVAR, 2);
  g.porosity = {0.5, 0.2, 0.8, 1.0, 0.25, 0.6, 0.4, 1.0};
  g.h = {0.995, 0.3, 1.5, 0.0};  // cell 0 crosses into level 1
  double times[] = {0.0}, rate[] = {1e-3};
  TimeSeries series{times, rate, 1};
  g.arrays.rain_series = &series;
  g.arrays.evap_series = &series;
  g.solver.Tstep = 10.0;  // 0.01 m per step
  g.pars.infiltration_rate = 2e-3;
  const std::vector<double> start = g.h;
  auto volume = [&]() { return DomainVol(&g.states, &g.pars, nullptr, &g.arrays, nullptr); };

  double before = volume();
  Rainfall(&g.pars, &g.solver, &g.arrays);
  for (int c = 0; c < 4; c++) EXPECT_DOUBLE_EQ(g.h[c], start[c] + 0.01) << c;
  // Cell 0: 0.005 m at 0.5 and 0.005 m at 0.25; the others within one level.
  const double rain = 100.0 * (0.005 * 0.5 + 0.005 * 0.25 + 0.01 * 0.2 + 0.01 * 0.4 + 0.01 * 1.0);
  EXPECT_NEAR(g.pars.rain_total, rain, 1e-12);
  EXPECT_NEAR(volume() - before, g.pars.rain_total, 1e-12);

  before = volume();
  Infiltration(&g.pars, &g.solver, &g.arrays);  // 0.02 m: empties cell 3
  EXPECT_NEAR(before - volume(), g.pars.infiltration_total, 1e-12);
  EXPECT_EQ(g.h[3], 0.0);
  before = volume();
  Evaporation(&g.pars, &g.solver, &g.arrays);
  EXPECT_NEAR(before - volume(), g.pars.evaporation_total, 1e-12);
  EXPECT_GT(g.pars.evaporation_total, 0.0);
}

TEST(CheckParams, PorosityWithTheRoeSolverIsRejected) {
  States s{};
  s.output.ascii = 1;
  s.porfile = 1;
  CheckParams(&s, 0);  // porosity with the default scheme is fine
  s.Roe = 1;
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to standard output
        CheckParams(&s, 0);
      },
      testing::ExitedWithCode(1), "porfile and Roe");
}

}  // namespace
