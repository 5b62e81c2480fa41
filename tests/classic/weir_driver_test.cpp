// Structure and porous faces through the flux driver.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "classic/flux.h"
#include "classic/porosity.h"
#include "classic/setup.h"
#include "classic/weir_fixture.h"

namespace {

// A whole classic grid of 10 m cells with every face grid the driver touches.
struct Grid {
  int xsz, ysz;
  Pars pars{};
  Solver solver{};
  States states{};
  SGCprams sgc{};
  Arrays arrays{};
  std::vector<double> dem, h, qx, qy, vx, vy, lim_x, lim_y, porosity;
  std::vector<int32_t> mask;
  weirtest::OneStructure weir;

  // The weir gets crest 1 m, Cd 0.5, modular limit 0.75 and width 10 m, but lies on no face until
  // a test sets an id. The arrays record holds bare pointers into the vectors, so none may be
  // reallocated afterwards: a test may assign only as many values as the vector already has.
  Grid(int nx, int ny) : xsz(nx), ysz(ny), weir(1.0, 0.5, 0.75, 10.0, nx, ny) {
    const size_t n = static_cast<size_t>(nx) * ny, nf = static_cast<size_t>(nx + 1) * (ny + 1);
    dem.assign(n, 0.0);
    h.assign(n, 0.0);
    porosity.assign(n, 1.0);
    mask.assign(n, -1);
    for (auto* v : {&qx, &qy, &vx, &vy, &lim_x, &lim_y}) v->assign(nf, 0.0);
    pars.xsz = nx;
    pars.ysz = ny;
    pars.dx = pars.dy = 10.0;
    pars.sqrt_dx = std::sqrt(10.0);
    pars.cell_area = 100.0;
    pars.fpfric = 0.03;
    pars.porosity_method = POR_PFIX;
    solver.depththresh = 0.001;
    solver.max_flow_depth = 10.0;
    solver.dhlin = 0.01;
    solver.initial_tstep = solver.Tstep = 10.0;
    states.adaptive = 1;
    arrays.DEM = dem.data();
    arrays.H = h.data();
    arrays.Qx = qx.data();
    arrays.Qy = qy.data();
    arrays.Vx = vx.data();
    arrays.Vy = vy.data();
    arrays.limited_qx = lim_x.data();
    arrays.limited_qy = lim_y.data();
    arrays.channel_mask = mask.data();
    arrays.porosity = porosity.data();
    weir.Attach(&arrays);
  }
  void Step() {
    // A step shortened by an earlier call would otherwise carry over into this one.
    solver.Tstep = solver.initial_tstep;
    FloodplainQ(&states, &pars, &solver, &arrays, &sgc);
  }
};

TEST(FloodplainQ, StructureFacesTakeTheWeirRuleAndNeverShortenTheStep) {
  for (int porous : {0, 1}) {
    Grid g(3, 1);
    g.states.weirs = 1;
    g.states.porfile = porous;
    g.weir.id_x[1] = 0;  // between columns 0 and 1
    g.h = {3.0, 0.5, 0.5};
    g.Step();
    // Upstream the water stands 2 m over the crest, downstream it is below it, so the flow is
    // free: 0.5 * 10 * 2^1.5, about 14.1 m3/s.
    EXPECT_DOUBLE_EQ(g.qx[1], 0.5 * 10.0 * std::pow(2.0, 1.5)) << porous;
    EXPECT_EQ(g.qx[2], 0.0) << porous;  // equal levels
    EXPECT_EQ(g.solver.Tstep, 10.0) << porous;
    // With weirs off the face is an ordinary floodplain face and limits the step.
    g.states.weirs = 0;
    // SetUpFaces settles the face kinds, so it must run again for the changed switch to reach
    // them.
    SetUpFaces(&g.states, &g.pars, &g.solver, &g.arrays);
    g.Step();
    EXPECT_LT(g.solver.Tstep, 1.0) << porous;
  }
}

TEST(FloodplainQ, PorousStepIsTheSmallestFaceStepWithAnyThreadCount) {
  Grid g(17, 13);
  for (size_t c = 0; c < g.h.size(); c++) {
    // The remainders scatter depths over 0.2 to 1.3 m and porosities over 0.3 to 0.95, the same in
    // every run; cell 1 gets 0.2 + 0.05 * 7 = 0.55 m.
    g.h[c] = 0.2 + 0.05 * static_cast<double>((c * 7919) % 23);
    g.porosity[c] = 0.3 + 0.05 * static_cast<double>((c * 104729) % 14);
  }
  g.states.porfile = 1;
  // The smallest stable step of all faces, face by face.
  double expected = g.solver.initial_tstep;
  for (int j = 0; j < g.ysz; j++)
    for (int i = 0; i < g.xsz; i++) {
      if (i + 1 < g.xsz) CalcFPQxPor(i, j, &g.states, &g.pars, &g.solver, &g.arrays, &expected);
      if (j + 1 < g.ysz) CalcFPQyPor(i, j, &g.states, &g.pars, &g.solver, &g.arrays, &expected);
    }
  // Had no face shortened the step, expected would still be 10 s and the comparison below would
  // prove little.
  ASSERT_LT(expected, 1.0);
  const int threads = omp_get_max_threads();
  std::vector<double> qx_one;
  for (int t : {1, std::max(threads, 4)}) {
    omp_set_num_threads(t);
    g.Step();
    // Exact equality can be asked because a minimum does not depend on the order in which threads
    // combine it.
    EXPECT_EQ(g.solver.Tstep, expected) << t << " threads";
    if (qx_one.empty()) qx_one = g.qx;
    EXPECT_EQ(g.qx, qx_one);
  }
  omp_set_num_threads(threads);
}

}  // namespace
