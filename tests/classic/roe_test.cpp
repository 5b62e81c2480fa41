// Roe solver kernels: faces, wet/dry fronts, edges, time step and momentum
// update, and short runs of the whole step on small closed grids.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "classic/flux.h"
#include "classic/roe.h"
#include "classic/update.h"
#include "core/records.h"

namespace {

constexpr double kG = 9.80655;

// A small classic grid in Roe mode with closed edges.
struct RoeGrid {
  int xsz, ysz;
  States St{};
  Pars P{};
  Solver S{};
  Arrays A{};
  BoundCs B{};
  std::vector<std::vector<double>> store;
  std::vector<int32_t> mask;

  RoeGrid(int nx, int ny, double dx) : xsz(nx), ysz(ny) {
    St.Roe = 1;
    St.drycheck_on = 1;
    St.voutput = 1;
    P.xsz = nx;
    P.ysz = ny;
    P.dx = P.dy = dx;
    P.cell_area = dx * dx;
    P.fpfric = 0.0;
    S.g = kG;
    S.cfl = 0.7;
    S.initial_tstep = 10.0;
    S.depththresh = 0.001;
    S.momentumthresh = 0.01;
    S.max_flow_depth = 10.0;
    const size_t cells = static_cast<size_t>(nx) * ny;
    const size_t faces = static_cast<size_t>(nx + 1) * (ny + 1);
    for (double** g : {&A.H, &A.DEM, &A.roe_hu, &A.roe_hv, &A.roe_x1, &A.roe_x2, &A.roe_x3,
                       &A.roe_x4, &A.roe_y1, &A.roe_y2, &A.roe_y3, &A.roe_y4})
      *g = Grid(cells);
    for (double** g : {&A.Qx, &A.Qy, &A.Qx_old, &A.Qy_old, &A.roe_fx1, &A.roe_fx2, &A.roe_fx3,
                       &A.roe_fy1, &A.roe_fy2, &A.roe_fy3, &A.Vx, &A.Vy, &A.maxVx, &A.maxVy})
      *g = Grid(faces);
    mask.assign(cells, -1);
    A.channel_mask = mask.data();
  }
  double* Grid(size_t n) {
    store.emplace_back(n, 0.0);
    return store.back().data();
  }
  int C(int i, int j) const { return i + j * xsz; }
  int Fx(int i, int j) const { return i + j * (xsz + 1); }  // west face of cell (i, j)
  int Fy(int i, int j) const { return i + j * (xsz + 1); }  // north face of cell (i, j)

  double Volume() const {
    double v = 0.0;
    for (int c = 0; c < xsz * ysz; c++) v += A.H[c] * P.cell_area;
    return v;
  }
  double MaxSpeed() const {
    double m = 0.0;
    for (int c = 0; c < xsz * ysz; c++)
      if (A.H[c] > 0.0) m = std::max(m, std::hypot(A.roe_hu[c], A.roe_hv[c]) / A.H[c]);
    return m;
  }

  // Wall momentum fluxes on every closed edge (edge discharges stay 0).
  void Walls() {
    for (int i = 0; i < xsz; i++) {
      RoeWallEdge(1, C(i, 0), Fy(i, 0), &S, &A);
      RoeWallEdge(3, C(i, ysz - 1), Fy(i, ysz), &S, &A);
    }
    for (int j = 0; j < ysz; j++) {
      RoeWallEdge(4, C(0, j), Fx(0, j), &S, &A);
      RoeWallEdge(2, C(xsz - 1, j), Fx(xsz, j), &S, &A);
    }
  }
  void Step() {
    S.Tstep = S.initial_tstep;
    FloodplainQ(&St, &P, &S, &A, nullptr);
    Walls();
    DryCheck(&P, &S, &A);
    UpdateH(&St, &P, &S, &B, &A);
    UpdateQsRoe(&P, &S, &A);
    S.t += S.Tstep;
  }
};

// Runs the enclosed code on a fixed number of threads; the grids here are
// tiny, so a full team would only add waiting.
struct Threads {
  explicit Threads(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(saved); }
  int saved;
};

// One side of a face: bed, depth, normal and tangential unit discharge.
struct Side {
  double z, h, qn, qt;
};

void SetCell(RoeGrid* g, int c, const Side& s, bool y_normal) {
  g->A.DEM[c] = s.z;
  g->A.H[c] = s.h;
  g->A.roe_hu[c] = y_normal ? s.qt : s.qn;
  g->A.roe_hv[c] = y_normal ? s.qn : s.qt;
}

// The fluxes of one interior face in normal/tangential form.
struct FaceResult {
  double Q, mass, normal, tangential, source_first, source_second, velocity;
};

// The face between two cells in a row (x face) or, transposed, in a column
// (y face), read back in normal/tangential form.
FaceResult Face(const Side& a, const Side& b, bool y, int slow) {
  RoeGrid g(y ? 1 : 2, y ? 2 : 1, 10.0);
  g.St.Roe_slow = slow;
  SetCell(&g, 0, a, y);
  SetCell(&g, 1, b, y);
  const int f = y ? 2 : 1;
  if (y) {
    const double Q = CalcFPQyRoe(0, 0, &g.St, &g.P, &g.S, &g.A);
    return {Q, g.A.roe_fy1[f], g.A.roe_fy3[f], g.A.roe_fy2[f], g.A.roe_y3[0], g.A.roe_y4[1],
            g.A.Vy[f]};
  }
  const double Q = CalcFPQxRoe(0, 0, &g.St, &g.P, &g.S, &g.A);
  return {Q, g.A.roe_fx1[f], g.A.roe_fx2[f], g.A.roe_fx3[f], g.A.roe_x1[0], g.A.roe_x2[1],
          g.A.Vx[f]};
}

FaceResult XFace(const Side& a, const Side& b, int slow = 0) { return Face(a, b, false, slow); }
FaceResult YFace(const Side& a, const Side& b, int slow = 0) { return Face(a, b, true, slow); }

void ExpectSameFace(const FaceResult& x, const FaceResult& y) {
  EXPECT_DOUBLE_EQ(x.Q, y.Q);
  EXPECT_DOUBLE_EQ(x.mass, y.mass);
  EXPECT_DOUBLE_EQ(x.normal, y.normal);
  EXPECT_DOUBLE_EQ(x.tangential, y.tangential);
  EXPECT_DOUBLE_EQ(x.source_first, y.source_first);
  EXPECT_DOUBLE_EQ(x.source_second, y.source_second);
  EXPECT_DOUBLE_EQ(x.velocity, y.velocity);
}

struct FaceCase {
  const char* name;
  Side a, b;
};

const FaceCase kFaceCases[] = {
    {"wet both ways", {0.0, 2.0, 1.5, 0.3}, {0.1, 1.0, -0.4, 0.7}},
    {"supercritical", {0.0, 0.5, 4.0, 0.0}, {0.0, 0.4, 3.0, -0.2}},
    {"wet into dry", {0.5, 1.0, 0.8, 0.2}, {0.0, 0.0, 0.0, 0.0}},
    {"dry into wet", {0.0, 0.0, 0.0, 0.0}, {0.2, 1.2, -0.9, 0.1}},
    {"wall of higher dry bed", {0.0, 1.0, 0.5, 0.0}, {2.0, 0.0, 0.0, 0.0}},
};

}  // namespace

TEST(RoeFace, UniformStateGivesThePhysicalFlux) {
  // F(U) = (q, q^2/h + g h^2/2, q v) when both sides carry the same state.
  for (const Side s : {Side{0.0, 1.0, 0.6, -0.2}, Side{3.0, 0.3, 2.5, 0.4}, Side{0.0, 2.0, 0.0, 0.0}}) {
    const FaceResult r = XFace(s, s);
    EXPECT_NEAR(r.mass, s.qn, 1e-12);
    EXPECT_NEAR(r.normal, s.qn * s.qn / s.h + 0.5 * kG * s.h * s.h, 1e-12);
    EXPECT_NEAR(r.tangential, s.qn * s.qt / s.h, 1e-12);
    EXPECT_NEAR(r.Q, s.qn * 10.0, 1e-11);
    EXPECT_NEAR(r.velocity, s.qn / s.h, 1e-12);
  }
}

TEST(RoeFace, MirrorStatesCarryNoMass) {
  // Two equal columns meeting or parting at equal speed: the face is a
  // symmetry plane, so no water crosses it, with or without the slow wall.
  const double h = 1.3;
  for (const double u : {0.7, -0.7, 5.0, -5.0}) {
    for (const int slow : {0, 1}) {
      const FaceResult r = XFace({0.0, h, h * u, 0.2}, {0.0, h, -h * u, 0.2}, slow);
      EXPECT_NEAR(r.mass, 0.0, 1e-12) << u;
      EXPECT_NEAR(r.tangential, 0.0, 1e-12) << u;
    }
  }
}

TEST(RoeFace, XAndYFacesAgreeWhenTransposed) {
  for (const FaceCase& c : kFaceCases) {
    SCOPED_TRACE(c.name);
    for (const int slow : {0, 1}) ExpectSameFace(XFace(c.a, c.b, slow), YFace(c.a, c.b, slow));
  }
}

TEST(RoeFace, MirroredFaceReversesTheFlux) {
  // Swapping the sides and the sign of the normal discharge reverses the
  // mass flux and keeps the normal momentum flux.
  for (const FaceCase& c : kFaceCases) {
    SCOPED_TRACE(c.name);
    const FaceResult r = XFace(c.a, c.b);
    const FaceResult m = XFace({c.b.z, c.b.h, -c.b.qn, c.b.qt}, {c.a.z, c.a.h, -c.a.qn, c.a.qt});
    EXPECT_NEAR(m.mass, -r.mass, 1e-12);
    EXPECT_NEAR(m.normal, r.normal, 1e-12);
    EXPECT_NEAR(m.tangential, -r.tangential, 1e-12);
  }
}

// Mass flux of water of depth h moving at u towards a dry bed (u < 0: away
// from it) at the face: the state of the dry-bed rarefaction at x / t = 0,
// u = c = (2 sqrt(g h) + u) / 3, or the water itself once it outruns its own
// waves, or nothing once its dry front runs away from the face.
double DryBedMassFlux(double h, double u) {
  const double c = std::sqrt(kG * h);
  if (u >= c) return h * u;
  if (u + 2.0 * c <= 0.0) return 0.0;
  const double cf = (2.0 * c + u) / 3.0;
  return cf * cf * cf / kG;
}

// Depth at the brink of the same dry-bed fan: the water's own depth once it
// outruns its waves, c^2 / g of the fan, or none once it runs away.
double BrinkDepth(double h, double u) {
  const double c = std::sqrt(kG * h);
  if (u >= c) return h;
  if (u + 2.0 * c <= 0.0) return 0.0;
  const double cf = (2.0 * c + u) / 3.0;
  return cf * cf / kG;
}

TEST(RoeWetDry, FrontCases) {
  // A wet cell beside a dry or nearly dry one.  Over a bed at or above its
  // own, the water that stands above the face bed spreads as over a dry bed.
  // Over a step down (the other side's bed and surface below its bed) it
  // falls: it leaves with its own discharge towards the fall, none while
  // still or moving away, and its momentum flux is that discharge times its
  // velocity plus the pressure (g/2) hf^2 at the brink of the dry-bed fan.
  // The wet side's momentum takes the pressure of the water held back,
  // (g/2)(h^2 - h*^2), or the weight of its fall, g h (z - zf); nothing is
  // raised.
  const double h = 1.0, c = std::sqrt(kG * h), dx = 10.0;
  struct Case {
    const char* name;
    Side wet, dry;
    double lowered;  // depth above the face bed
    double source;   // expected momentum source of the wet side
    bool falls;
  } cases[] = {
      {"still water above a lower film", {1.0, h, 0.0, 0.0}, {0.0, 0.0005, 0.0, 0.0}, h,
       kG * h * (1.0 - 0.0005) / dx, true},
      {"flowing onto a lower dry cell", {1.0, h, 0.5 * c, 0.1}, {0.0, 0.0, 0.0, 0.0}, h,
       kG * h * 1.0 / dx, true},
      {"supercritical onto a lower dry cell", {1.0, h, 3.0 * c, 0.1}, {0.0, 0.0, 0.0, 0.0}, h,
       kG * h * 1.0 / dx, true},
      {"supercritical onto a flat dry bed", {0.0, h, 3.0 * c * h, 0.0}, {0.0, 0.0, 0.0, 0.0}, h,
       0.0, false},
      {"still water beside a flat dry bed", {0.0, h, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, h, 0.0,
       false},
      {"flow towards a small step", {0.0, h, 0.5 * c * h, 0.0}, {0.7, 0.0, 0.0, 0.0}, 0.3,
       -0.5 * kG * (h * h - 0.3 * 0.3) / dx, false},
      // still spills over the step: its dry front moves at u + 2c > 0
      {"flow away from a small step", {0.0, h, -0.5 * c * h, 0.0}, {0.7, 0.0, 0.0, 0.0}, 0.3,
       -0.5 * kG * (h * h - 0.3 * 0.3) / dx, false},
      {"supercritical flow leaving a drop", {0.0, h, -1.5 * c * h, 0.0}, {-1.0, 0.0, 0.0, 0.0}, h,
       kG * h * 1.0 / dx, true},
      {"flow running away from a drop", {0.0, h, -2.5 * c * h, 0.0}, {-1.0, 0.0, 0.0, 0.0}, h,
       kG * h * 1.0 / dx, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const FaceResult r = XFace(k.wet, k.dry);
    const double u = k.wet.qn / k.wet.h;
    const double mass = k.falls ? std::max(0.0, k.wet.qn) : DryBedMassFlux(k.lowered, u);
    EXPECT_NEAR(r.mass, mass, 1e-12);
    EXPECT_NEAR(r.tangential, mass * k.wet.qt / k.wet.h, 1e-12);
    EXPECT_NEAR(r.source_first, k.source, 1e-12);
    EXPECT_GE(r.mass, 0.0);  // never out of the dry side
    if (k.falls) {
      const double hf = BrinkDepth(h, u);
      EXPECT_NEAR(r.normal, mass * u + 0.5 * kG * hf * hf, 1e-12);
    }
    EXPECT_TRUE(std::isfinite(r.normal));
  }
}

TEST(RoeWetDry, WallOfADryBedAboveTheSurface) {
  // No water stands above the face bed: the wet side meets a wall (pressure
  // plus the reflection q (u + c) of water moving towards it), no mass
  // crosses, and the dry side feels nothing of the wall.
  const double h = 1.0, c = std::sqrt(kG * h);
  for (const double q : {0.0, 0.3, -0.3}) {
    const Side wet{0.0, h, q, 0.0}, bank{1.5, 0.0, 0.0, 0.0};
    const FaceResult r = XFace(wet, bank);
    EXPECT_EQ(r.mass, 0.0);
    EXPECT_EQ(r.source_first, 0.0);
    EXPECT_NEAR(r.normal, 0.5 * kG * h * h + q * (q / h + c), 1e-12);
    // the bank's momentum sees F + dx * source = 0
    EXPECT_NEAR(r.normal + 10.0 * r.source_second, 0.0, 1e-12);
  }
}

TEST(RoeWetDry, NoWaterIsDrawnOutOfADryCell) {
  // Wet water moving away from a lower film: it does not pour down against
  // its motion, and none is drawn up out of the film.
  const FaceResult r = XFace({1.0, 1.0, -0.8, 0.0}, {0.0, 0.0002, 0.0, 0.0});
  EXPECT_EQ(r.mass, 0.0);
  const FaceResult m = XFace({0.0, 0.0002, 0.0, 0.0}, {1.0, 1.0, 0.8, 0.0});
  EXPECT_NEAR(m.mass, -r.mass, 1e-12);
}

TEST(RoeWetDry, StillWaterStaysStillWhereverItMeetsTheBed) {
  // Water at one level on both sides of a face: no mass crosses, and each
  // side's momentum sees exactly its own hydrostatic pressure (g/2) h^2,
  // F - dx * source for the first side and F + dx * source for the second,
  // so that its faces balance: over a step higher than the shallower
  // depth, beside shore films thinner than the depth threshold, beside a
  // dry bank and beside a dry cell exactly at the level.
  const double level = 10.0, dx = 10.0;
  struct Case {
    const char* name;
    double za, zb;
  } cases[] = {
      {"10 m step under water", -3.0, 7.0},
      {"25 m step under water, higher than a cell is wide", -20.0, 5.0},
      {"film of 0.2 mm", 4.0, level - 0.0002},
      {"film of 0.65 mm", 4.0, level - 0.00065},
      {"film of 0.99 mm", 4.0, level - 0.00099},
      {"film of 1.5 mm", 4.0, level - 0.0015},
      {"dry bank above the level", 4.0, 12.0},
      {"dry cell at the level", 4.0, level},
  };
  for (const Case& k : cases) {
    for (const bool swap : {false, true}) {
      for (const int slow : {0, 1}) {
        SCOPED_TRACE(std::string(k.name) + (swap ? " swapped" : "") + (slow ? " slow" : ""));
        Side a{k.za, std::max(0.0, level - k.za), 0.0, 0.0};
        Side b{k.zb, std::max(0.0, level - k.zb), 0.0, 0.0};
        if (swap) std::swap(a, b);
        for (const bool y : {false, true}) {
          const FaceResult r = Face(a, b, y, slow);
          const double tol = 1e-12 * 0.5 * kG * 30.0 * 30.0;
          EXPECT_NEAR(r.mass, 0.0, 1e-13);
          EXPECT_EQ(r.tangential, 0.0);
          EXPECT_NEAR(r.normal - dx * r.source_first, 0.5 * kG * a.h * a.h, tol);
          EXPECT_NEAR(r.normal + dx * r.source_second, 0.5 * kG * b.h * b.h, tol);
        }
      }
    }
  }
}

TEST(RoeWetDry, WaterFallingOverAStepFeelsItsFall) {
  // Water 0.1 m deep on a ledge 5 m above a pool whose surface lies 4.5 m
  // below the ledge: pushed by its weight over the whole fall,
  // g h (z_ledge - eta_pool) / dx, it pours out with its own discharge (none
  // yet while still); the pool feels its own pressure against the cliff as
  // its source.
  const double dx = 10.0;
  const Side pool{0.0, 0.5, 0.0, 0.0};
  for (const double q : {0.0, 0.04}) {
    SCOPED_TRACE(q);
    const FaceResult r = XFace({5.0, 0.1, q, 0.0}, pool);
    EXPECT_EQ(r.mass, q);
    EXPECT_NEAR(r.source_first, kG * 0.1 * (5.0 - 0.5) / dx, 1e-12);
    EXPECT_NEAR(r.source_second, 0.5 * kG * 0.5 * 0.5 / dx, 1e-12);
    // Off a cliff 100 m high the push is that of a 1 : 1 slope, g h: never
    // more than gravity itself.
    const FaceResult cliff = XFace({100.0, 0.1, q, 0.0}, pool);
    EXPECT_EQ(cliff.mass, q);
    EXPECT_NEAR(cliff.source_first, kG * 0.1, 1e-12);
    EXPECT_NEAR(cliff.source_second, 0.5 * kG * 0.5 * 0.5 / dx, 1e-12);
  }
}

TEST(RoeWetDry, FacesOfWellWetCellsKeepTheRoeFlux) {
  // Beds that differ by no more than the shallower depth: the Roe flux,
  // whose still-water fluxes are those of the mean pressure and whose bed
  // sources are g hbar (z1 - z2) / (2 dx).
  const double dx = 10.0;
  const Side a{0.0, 1.0, 0.0, 0.0}, b{0.4, 0.6, 0.0, 0.0};
  const FaceResult r = XFace(a, b);
  EXPECT_NEAR(r.normal, 0.25 * kG * (1.0 + 0.36), 1e-12);
  EXPECT_NEAR(r.source_first, 0.5 * kG * (0.0 - 0.4) / dx * 0.8, 1e-12);
  EXPECT_EQ(r.source_first, r.source_second);
}

TEST(RoeWetDry, SlowWallMirrorsTheCell) {
  // Supercritical flow away from a wall: the mirrored Riemann problem gives
  // the bare hydrostatic pressure; the simple wall, (g/2) h^2 + q (u + c)
  // while the water leaves slower than c / 2, keeps its least pressure
  // g h^2 / 4 beyond, so it never pushes water leaving it harder the faster
  // the water goes (which would run a film away from a closed edge).
  const double h = 1.0, c = std::sqrt(kG * h), q = -2.0 * c;
  const Side wet{0.0, h, q, 0.0}, wall{3.0, 0.0, 0.0, 0.0};
  EXPECT_NEAR(XFace(wet, wall, 1).normal, 0.5 * kG * h * h, 1e-12);
  EXPECT_NEAR(XFace(wet, wall, 0).normal, 0.25 * kG * h * h, 1e-12);
  double last = XFace({0.0, h, 0.0, 0.0}, wall, 0).normal;
  for (const double leaving : {0.1, 0.25, 0.5, 0.6, 1.0, 2.0, 10.0}) {
    SCOPED_TRACE(leaving);
    const double qa = -leaving * c * h;
    const double f = XFace({0.0, h, qa, 0.0}, wall, 0).normal;
    if (leaving <= 0.5) {
      EXPECT_NEAR(f, 0.5 * kG * h * h + qa * (qa / h + c), 1e-12);
    }
    EXPECT_LE(f, last + 1e-12);
    last = f;
  }
  // Subcritical flow towards the wall: both forms agree.
  const Side towards{0.0, h, 0.4 * c, 0.0};
  EXPECT_NEAR(XFace(towards, wall, 1).normal, XFace(towards, wall, 0).normal, 1e-12);
}

TEST(RoeWetDry, FeedsDryCellsThroughTheFacesAlone) {
  const Threads threads(1);
  // A wet cell in the middle of four dry cells on its bed feeds all four:
  // each face carries the dry-bed flux of the still water, no depth is
  // raised, the dry check limits what the wet cell pays, and the depth
  // update conserves the volume without clipping any depth.
  for (const double hc : {0.5, 0.0015}) {
    RoeGrid g(3, 3, 1.0);
    for (int c = 0; c < 9; c++) g.A.DEM[c] = 5.0;  // wall-high corners
    const int mid = g.C(1, 1);
    g.A.DEM[mid] = 1.0;
    g.A.H[mid] = hc;
    const int fed[] = {g.C(1, 0), g.C(0, 1), g.C(2, 1), g.C(1, 2)};
    for (int c : fed) g.A.DEM[c] = 1.0;
    const double before = g.Volume();
    FloodplainQ(&g.St, &g.P, &g.S, &g.A, nullptr);
    EXPECT_EQ(g.A.H[mid], hc);
    for (int c : fed) EXPECT_EQ(g.A.H[c], 0.0);
    const double Q = DryBedMassFlux(hc, 0.0) * g.P.dx;
    EXPECT_NEAR(g.A.Qx[g.Fx(2, 1)], Q, 1e-14);
    EXPECT_NEAR(g.A.Qx[g.Fx(1, 1)], -Q, 1e-14);
    EXPECT_NEAR(g.A.Qy[g.Fy(1, 2)], Q, 1e-14);
    EXPECT_NEAR(g.A.Qy[g.Fy(1, 1)], -Q, 1e-14);
    DryCheck(&g.P, &g.S, &g.A);
    const double lost = (g.A.Qx[g.Fx(2, 1)] - g.A.Qx[g.Fx(1, 1)] + g.A.Qy[g.Fy(1, 2)] -
                         g.A.Qy[g.Fy(1, 1)]) * g.S.Tstep;
    EXPECT_LE(lost, hc * g.P.cell_area * (1.0 + 1e-14));
    UpdateH(&g.St, &g.P, &g.S, &g.B, &g.A);
    for (int c : fed) EXPECT_GT(g.A.H[c], 0.0);
    EXPECT_GE(g.A.H[mid], 0.0);
    EXPECT_NEAR(g.Volume(), before, 1e-15);
  }
}

TEST(RoeWetDry, DriedGroundKeepsNoMomentumFromItsWetPast) {
  const Threads threads(1);
  // A strip of four cells on a sloping bed: one grid was under 1 m of moving
  // water a step ago and its eastern half has dried since, the other was
  // never wet there.  A step later a bore fills cell 2 to 0.5 m in both; its
  // momentum comes from its wet western face alone, so both grids agree.
  RoeGrid past(4, 1, 1.0), fresh(4, 1, 1.0);
  for (RoeGrid* g : {&past, &fresh})
    for (int i = 0; i < 4; i++) g->A.DEM[i] = -0.1 * i;
  for (int i = 0; i < 4; i++) {
    past.A.H[i] = 1.0;
    past.A.roe_hu[i] = 0.5;
  }
  past.Step();
  for (RoeGrid* g : {&past, &fresh}) {
    for (int i = 0; i < 4; i++) {
      g->A.H[i] = i < 2 ? 1.0 : 0.0;
      g->A.roe_hu[i] = i < 2 ? 0.3 : 0.0;
    }
    g->S.Tstep = g->S.initial_tstep;
    FloodplainQ(&g->St, &g->P, &g->S, &g->A, nullptr);
    g->Walls();
    g->A.H[2] = 0.5;
    UpdateQsRoe(&g->P, &g->S, &g->A);
  }
  EXPECT_GT(fresh.A.roe_hu[2], 0.0);
  EXPECT_EQ(past.A.roe_hu[2], fresh.A.roe_hu[2]);
}

TEST(RoeStep, TimeStepFromTheFastestWave) {
  // The x and y Courant numbers of the fastest cell add up to cfl.
  struct Case {
    double h, hu, hv, expected;
  } cases[] = {
      {2.0, 0.0, 0.0, 0.7 * 10.0 / (2.0 * std::sqrt(kG * 2.0))},
      {1.0, 3.0, -1.0, 0.7 * 10.0 / (4.0 + 2.0 * std::sqrt(kG))},
      {1.0, 0.5, -4.0, 0.7 * 10.0 / (4.5 + 2.0 * std::sqrt(kG))},
      {0.0005, 0.0, 0.0, 10.0},      // dry: the initial step
      {1e-3 * 1.5, 0.0, 0.0, 10.0},  // shallow: capped by the initial step
      // a film below the momentum threshold moves at 2 h q / (h^2 + kappa^2)
      {0.002, 0.0, 0.05,
       0.7 * 10.0 / (2.0 * 0.002 * 0.05 / (0.002 * 0.002 + 1e-4) + 2.0 * std::sqrt(kG * 0.002))},
  };
  for (const Case& k : cases) {
    RoeGrid g(2, 2, 10.0);
    g.A.H[3] = k.h;
    g.A.H[0] = std::min(k.h, 0.1);
    g.A.roe_hu[3] = k.hu;
    g.A.roe_hv[3] = k.hv;
    CalcTRoe(&g.P, &g.S, &g.A);
    EXPECT_NEAR(g.S.Tstep, k.expected, 1e-12) << k.h << " " << k.hu;
  }
}

TEST(RoeMomentum, FrictionAndThreshold) {
  // Uniform flow on a flat bed: the flux differences vanish, so m is the old
  // discharge, and Manning friction taken at the new discharge gives
  // q (1 + a |q|) = |m| along m, a = dt g n^2 w^2 / h^(1/3) with w the
  // velocity per unit discharge: 1 / h down to the momentum threshold, that
  // of the desingularised film velocity 2 h q / (h^2 + kappa^2) below it.  A
  // cell at or below the depth threshold loses its momentum.
  RoeGrid g(5, 1, 10.0);
  g.P.fpfric = 0.03;
  g.S.Tstep = 2.0;
  const double q = 1.2, kappa = g.S.momentumthresh;
  const double depths[] = {0.8, 0.8, kappa, 0.004, g.S.depththresh};
  for (int c = 0; c < 5; c++) {
    g.A.H[c] = depths[c];
    g.A.roe_hu[c] = q;
  }
  g.A.roe_hv[1] = -0.9;  // m of length 1.5 in cell 1
  for (int f = 0; f < 6; f++) g.A.roe_fx2[f] = 7.0;
  UpdateQsRoe(&g.P, &g.S, &g.A);
  for (int c = 0; c < 4; c++) {
    SCOPED_TRACE(c);
    const double h = depths[c];
    const double w = h < kappa ? 2.0 * h / (h * h + kappa * kappa) : 1.0 / h;
    const double a = 2.0 * kG * 0.03 * 0.03 * w * w / std::cbrt(h);
    const double m = c == 1 ? 1.5 : q;
    const double speed = std::hypot(g.A.roe_hu[c], g.A.roe_hv[c]);
    EXPECT_NEAR(speed, (std::sqrt(1.0 + 4.0 * a * m) - 1.0) / (2.0 * a), 1e-12 * m);
    EXPECT_NEAR(speed * (1.0 + a * speed), m, 1e-12 * m);
    EXPECT_GT(g.A.roe_hu[c], 0.0);  // slowed, never reversed
  }
  EXPECT_NEAR(g.A.roe_hv[1] / g.A.roe_hu[1], -0.9 / q, 1e-15);
  EXPECT_EQ(g.A.roe_hu[4], 0.0);
  EXPECT_EQ(g.A.roe_hv[4], 0.0);
  // Without friction, and for a vanishing a |m|, q stays m to the last bit.
  RoeGrid f(2, 1, 10.0);
  f.P.fpfric = 0.0;
  f.S.Tstep = 2.0;
  f.A.H[0] = f.A.H[1] = 0.5;
  f.A.roe_hu[0] = 0.37;
  f.A.roe_hu[1] = 1e-300;
  UpdateQsRoe(&f.P, &f.S, &f.A);
  EXPECT_EQ(f.A.roe_hu[0], 0.37);
  f.P.fpfric = 0.03;
  UpdateQsRoe(&f.P, &f.S, &f.A);
  EXPECT_EQ(f.A.roe_hu[1], 1e-300);
}

TEST(RoeMomentum, FilmVelocityStaysBounded) {
  // The cell velocity is q / h from the momentum threshold up, joins it
  // there, and below it never exceeds |q| / kappa, falling to 0 with h.
  const double kappa = 0.01, q = 0.3;
  EXPECT_EQ(RoeVelocity(0.5, q, kappa), q / 0.5);
  EXPECT_EQ(RoeVelocity(kappa, q, kappa), q / kappa);
  EXPECT_NEAR(RoeVelocity(kappa * (1.0 - 1e-12), q, kappa), q / kappa, 1e-9);
  for (const double h : {0.009, 0.005, 0.002, 0.0011, 1e-6, 1e-12}) {
    EXPECT_LE(std::fabs(RoeVelocity(h, q, kappa)), q / kappa) << h;
    EXPECT_LE(std::fabs(RoeVelocity(h, -q, kappa)), q / kappa) << h;
    EXPECT_LT(RoeVelocity(h, q, kappa), q / h) << h;
  }
  EXPECT_LT(RoeVelocity(1e-9, q, kappa), 1e-4);
  EXPECT_EQ(RoeVelocity(0.0, q, kappa), 0.0);
  EXPECT_EQ(RoeVelocity(0.0, q, 0.0), 0.0);
}

TEST(RoeEdges, GhostsOfUniformFlowGiveThePhysicalFlux) {
  // A cell in uniform flow on a flat bed: an HVAR level at its surface and a
  // QVAR discharge equal to its own (Q = q dx) both give a ghost equal to the
  // cell, so the edge flux is the physical flux of that flow.
  const double h = 0.9, q = 0.6, dx = 10.0;
  for (const int edge : {1, 2, 3, 4}) {
    SCOPED_TRACE(edge);
    RoeGrid g(3, 3, dx);
    for (int c = 0; c < 9; c++) g.A.DEM[c] = 2.0;
    const bool x = edge == 2 || edge == 4;
    const int cell = edge == 1 ? g.C(1, 0) : edge == 2 ? g.C(2, 1) : edge == 3 ? g.C(1, 2) : g.C(0, 1);
    const int nb = g.C(1, 1);
    const int face = edge == 1 ? g.Fy(1, 0) : edge == 2 ? g.Fx(3, 1) : edge == 3 ? g.Fy(1, 3) : g.Fx(0, 1);
    g.A.H[cell] = h;
    (x ? g.A.roe_hu : g.A.roe_hv)[cell] = q;
    const double* mass = x ? g.A.roe_fx1 : g.A.roe_fy1;
    const double* normal = x ? g.A.roe_fx2 : g.A.roe_fy3;
    const double physical = q * q / h + 0.5 * kG * h * h;

    const double Q = RoeHvarEdge(edge, cell, nb, face, 2.0 + h, &g.St, &g.P, &g.S, &g.A);
    EXPECT_NEAR(Q, q * dx, 1e-12);
    EXPECT_NEAR((x ? g.A.Qx : g.A.Qy)[face], q * dx, 1e-12);
    EXPECT_NEAR((x ? g.A.Qx_old : g.A.Qy_old)[face], q, 1e-13);
    EXPECT_NEAR(normal[face], physical, 1e-12);

    g.A.roe_fx2[face] = g.A.roe_fy3[face] = 0.0;
    RoeQvarEdge(edge, cell, nb, face, q * dx, &g.St, &g.P, &g.S, &g.A);
    EXPECT_NEAR(mass[face], q, 1e-12);
    EXPECT_NEAR(normal[face], physical, 1e-12);
  }
}

TEST(RoeEdges, HvarLevelBelowTheGhostBed) {
  // The ghost is dry; its depth is clipped at 0 and the face stays finite:
  // water at rest in the cell does not leave through the face.
  RoeGrid g(3, 1, 10.0);
  g.A.DEM[1] = 0.0;
  g.A.DEM[2] = 1.0;
  g.A.H[2] = 0.5;
  const double Q = RoeHvarEdge(2, 2, 1, 3, 0.5, &g.St, &g.P, &g.S, &g.A);
  EXPECT_TRUE(std::isfinite(g.A.roe_fx2[3]));
  EXPECT_EQ(Q, 0.0);
}

TEST(RoeEdges, ClosedEdgePressure) {
  // Water moving towards a closed edge presses harder than at rest, water
  // moving away less; at rest the pressure is hydrostatic.
  const double h = 1.0, hydrostatic = 0.5 * kG * h * h;
  for (const int edge : {1, 2, 3, 4}) {
    for (const double speed : {0.0, 0.5, -0.5}) {
      RoeGrid g(1, 1, 10.0);
      g.A.H[0] = h;
      const bool x = edge == 2 || edge == 4;
      const double outward = (edge == 2 || edge == 3) ? 1.0 : -1.0;
      (x ? g.A.roe_hu : g.A.roe_hv)[0] = outward * speed * h;
      const int face = edge == 1 ? 0 : edge == 2 ? 1 : edge == 3 ? 2 : 0;
      RoeWallEdge(edge, 0, face, &g.S, &g.A);
      const double F = x ? g.A.roe_fx2[face] : g.A.roe_fy3[face];
      if (speed == 0.0) {
        EXPECT_DOUBLE_EQ(F, hydrostatic) << edge;
      } else if (speed > 0.0) {
        EXPECT_GT(F, hydrostatic) << edge;
      } else {
        EXPECT_LT(F, hydrostatic) << edge;
      }
    }
  }
}

TEST(RoeEdges, ClosedEdgeIsRewrittenAtAnyDepth) {
  // A film at a closed edge gets this step's wall, its hydrostatic
  // pressure and no bed source, whatever an earlier step left there.
  for (const int edge : {1, 2, 3, 4}) {
    SCOPED_TRACE(edge);
    RoeGrid g(1, 1, 10.0);
    const double h = 0.0005;
    g.A.H[0] = h;
    const bool x = edge == 2 || edge == 4;
    const int face = edge == 1 ? 0 : edge == 2 ? 1 : edge == 3 ? 2 : 0;
    double* normal = x ? g.A.roe_fx2 : g.A.roe_fy3;
    double* tangential = x ? g.A.roe_fx3 : g.A.roe_fy2;
    normal[face] = tangential[face] = 7.0;
    for (double* source : {g.A.roe_x1, g.A.roe_x2, g.A.roe_y3, g.A.roe_y4}) source[0] = 3.0;
    RoeWallEdge(edge, 0, face, &g.S, &g.A);
    EXPECT_DOUBLE_EQ(normal[face], 0.5 * kG * h * h);
    EXPECT_EQ(tangential[face], 0.0);
    const double* source = edge == 1 ? g.A.roe_y4 : edge == 2 ? g.A.roe_x1
                         : edge == 3 ? g.A.roe_y3 : g.A.roe_x2;
    EXPECT_EQ(source[0], 0.0);
  }
}

TEST(RoeEdges, InflowGhostBesideABedStep) {
  // A QFIX edge cell whose neighbour lies 98 m above or below it: the ghost
  // takes the cell's own bed rather than a mirrored cliff or pit, so the
  // still cell with no inflow feels only its own pressure, and a cell moving
  // with the inflow's discharge gets the physical flux of that flow.
  const double h = 0.5, dx = 10.0;
  for (const double step : {98.0, -98.0}) {
    for (const double q : {0.0, 0.4}) {
      SCOPED_TRACE(step + q);
      RoeGrid g(3, 1, dx);
      g.A.DEM[0] = 2.0;
      g.A.DEM[1] = 2.0 + step;
      g.A.H[0] = h;
      g.A.roe_hu[0] = q;
      RoeQvarEdge(4, 0, 1, 0, q * dx, &g.St, &g.P, &g.S, &g.A);
      EXPECT_NEAR(g.A.roe_fx2[0], q * q / h + 0.5 * kG * h * h, 1e-12);
      EXPECT_NEAR(g.A.roe_fx1[0], q, 1e-12);
      EXPECT_EQ(g.A.roe_x2[0], 0.0);
    }
  }
}

TEST(RoeRun, StillWaterStaysStill) {
  struct Bed {
    const char* name;
    double (*z)(int i, int j);
  } beds[] = {
      {"flat", [](int, int) { return 0.0; }},
      {"slope along x", [](int i, int) { return 0.01 * i; }},
      {"slope along y", [](int, int j) { return -0.02 * j; }},
      {"oblique slope", [](int i, int j) { return 0.01 * i + 0.015 * j; }},
      {"shore on a slope", [](int i, int) { return 0.15 * i; }},
      {"uneven bed", [](int i, int j) { return 0.3 * std::sin(1.7 * i) * std::cos(0.9 * j + 0.4); }},
  };
  const Threads threads(1);
  for (const Bed& bed : beds) {
    SCOPED_TRACE(bed.name);
    RoeGrid g(12, 10, 10.0);
    const double level = 1.0;
    for (int j = 0; j < g.ysz; j++) {
      for (int i = 0; i < g.xsz; i++) {
        double z = bed.z(i, j);
        if (level - z > 0.0 && level - z < 0.02) z = level + 0.05;  // no films
        g.A.DEM[g.C(i, j)] = z;
        g.A.H[g.C(i, j)] = std::max(0.0, level - z);
      }
    }
    const std::vector<double> h0(g.A.H, g.A.H + 120);
    for (int n = 0; n < 300; n++) g.Step();
    EXPECT_LT(g.MaxSpeed(), 1e-8);
    for (int c = 0; c < 120; c++) EXPECT_NEAR(g.A.H[c], h0[c], 1e-12);
  }
}

namespace {

// Dam break onto a dry, uneven bed in a closed box.
void DamBreakBox(RoeGrid* g) {
  for (int j = 0; j < g->ysz; j++) {
    for (int i = 0; i < g->xsz; i++) {
      const int c = g->C(i, j);
      g->A.DEM[c] = 0.05 * std::sin(0.8 * i + 0.3 * j) + 0.01 * j;
      g->A.H[c] = (i < 5 && j < 6) ? 1.0 - g->A.DEM[c] : 0.0;
    }
  }
}

}  // namespace

TEST(RoeRun, ClosedBoxKeepsItsWater) {
  // The front wets dry cells through the faces, reaches the walls and
  // sloshes back; the volume stays the same to round-off.
  const Threads threads(2);
  RoeGrid g(20, 12, 2.0);
  DamBreakBox(&g);
  const double v0 = g.Volume();
  for (int n = 0; n < 400; n++) g.Step();
  EXPECT_NEAR(g.Volume(), v0, 1e-12 * v0);
  EXPECT_GT(g.MaxSpeed(), 0.01);  // the water really moved
}

TEST(RoeRun, SameResultsOnAnyNumberOfThreads) {
  auto run = [](int n_threads) {
    const Threads threads(n_threads);
    RoeGrid g(17, 23, 2.0);
    DamBreakBox(&g);
    for (int n = 0; n < 80; n++) g.Step();
    std::vector<double> out(g.A.H, g.A.H + 17 * 23);
    out.insert(out.end(), g.A.roe_hu, g.A.roe_hu + 17 * 23);
    out.insert(out.end(), g.A.roe_hv, g.A.roe_hv + 17 * 23);
    return out;
  };
  const std::vector<double> one = run(1);
  const std::vector<double> many = run(3);  // rows split unevenly
  ASSERT_EQ(one.size(), many.size());
  for (size_t k = 0; k < one.size(); k++) ASSERT_EQ(one[k], many[k]) << k;
}
