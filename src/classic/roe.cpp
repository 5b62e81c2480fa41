#include "classic/roe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classic/faces.h"
#include "core/memory.h"
#include "core/threads.h"

namespace {

// One side of a face in normal / tangential form.
struct RoeSide {
  double z;   // bed elevation
  double h;   // depth
  double qn;  // unit discharge normal to the face, positive from side 1 to side 2
  double qt;  // unit discharge along the face
};

// Fluxes of one face (per unit width) and the bed-slope sources of its sides.
struct RoeFlux {
  double mass;
  double normal;      // flux of normal momentum
  double tangential;  // flux of tangential momentum
  double source1;     // normal-momentum source of side 1 from this face
  double source2;     // the same for side 2
};

// The grids of one face axis, seen in normal / tangential form.  A face
// gives no tangential source, so the tangential source grids (roe_x3,
// roe_x4, roe_y1, roe_y2) stay 0 and neither the faces nor the momentum
// update touch them.
struct RoeGrids {
  const double* qn;
  const double* qt;
  double* mass;  // null on interior faces of a run without checkpoints
  double* normal;
  double* tangential;
  double* source_first;   // normal source of the first side
  double* source_second;  // normal source of the second side
  double* velocity;
  double* max_velocity;
  // Set on the x faces of the sweep of a run without checkpoints or weirs:
  // the two x sources of a cell off the west and east edges are summed into
  // source_first (see StoreSources), so that no step writes and reads
  // source_second there.
  bool sum_x = false;
  int last_column = 0;
};

// Whether the sweep sums the x sources of the inner cells (see RoeGrids):
// every interior x face then runs a Roe kernel in row order, and no
// checkpoint keeps the two entries.  Fixed for a step.
bool SumsXSources(const States* St) { return St->checkpoint != 1 && St->weirs != 1; }

RoeGrids XGrids(Arrays* A) {
  return {A->roe_hu, A->roe_hv, A->roe_fx1, A->roe_fx2, A->roe_fx3,
          A->roe_x1, A->roe_x2, A->Vx,      A->maxVx};
}

RoeGrids YGrids(Arrays* A) {
  return {A->roe_hv, A->roe_hu, A->roe_fy1, A->roe_fy3, A->roe_fy2,
          A->roe_y3, A->roe_y4, A->Vy,      A->maxVy};
}

// Both sides wet.  F = (F(U1) + F(U2)) / 2 - sum_k |lambda_k| alpha_k r_k / 2 with
// Roe averages, the entropy fix of the acoustic waves and the sources
// S = g hbar (z1 - z2) / (2 dx) of each side.  The acoustic wave strengths take
// the jump of the water surface, and the sources the face-mean depth hbar, so
// that water at rest stays at rest over any bed.
RoeFlux WetWet(const RoeSide& a, const RoeSide& b, double g, double dx) {
  const double sa = sqrt(a.h), sb = sqrt(b.h);
  const double ua = a.qn / a.h, ub = b.qn / b.h;
  const double va = a.qt / a.h, vb = b.qt / b.h;
  const double ca = sqrt(g * a.h), cb = sqrt(g * b.h);
  const double u = (sa * ua + sb * ub) / (sa + sb);
  const double v = (sa * va + sb * vb) / (sa + sb);
  const double c = sqrt(g * (a.h + b.h) / 2.0);
  const double l1 = u - c, l3 = u + c;

  const double dh = b.h - a.h;
  const double deta = (b.z + b.h) - (a.z + a.h);
  const double beta = ((b.qn - a.qn) - u * dh) / (2.0 * c);
  const double alpha1 = deta / 2.0 - beta;
  const double alpha3 = deta / 2.0 + beta;
  const double alpha2 = (b.qt - a.qt) - v * dh;

  const double abs1 = std::max(fabs(l1), std::max(0.0, std::max(l1 - (ua - ca), (ub - cb) - l1)));
  const double abs3 = std::max(fabs(l3), std::max(0.0, std::max(l3 - (ua + ca), (ub + cb) - l3)));
  const double a1 = abs1 * alpha1, a3 = abs3 * alpha3;

  RoeFlux r;
  r.mass = 0.5 * (a.qn + b.qn - a1 - a3);
  r.normal = 0.5 * (a.qn * ua + b.qn * ub + 0.5 * g * (a.h * a.h + b.h * b.h) - a1 * l1 - a3 * l3);
  r.tangential = 0.5 * (a.qn * va + b.qn * vb - (a1 + a3) * v - fabs(u) * alpha2);
  const double s = 0.5 * g * (a.z - b.z) / dx * (0.5 * (a.h + b.h));
  r.source1 = s;
  r.source2 = s;
  return r;
}

// Velocity of a side whose discharges are already those of its velocity.
double SideVelocity(double h, double q) { return h > 0.0 ? q / h : 0.0; }

// Simple wall flux of normal momentum: (g/2) h^2 + qn (u + c) with the wet side
// first, (g/2) h^2 + qn (u - c) with it second; that is (g/2) h^2 + h w (w + c)
// with w the speed towards the wall.  Water leaving the wall faster than c / 2
// feels the least pressure of that form, g h^2 / 4: beyond it the form would
// grow with the speed again and push a film ever faster away from the wall.
double SimpleWallFlux(const RoeSide& w, bool w_first, double g) {
  const double u = SideVelocity(w.h, w.qn), c = sqrt(g * w.h);
  const double towards = w_first ? u : -u;
  // (g/2)(h h) rounds as the interior pressure term, so a wall presses on
  // still water exactly as a neighbour of equal depth would.
  if (!(towards < -0.5 * c)) return 0.5 * g * (w.h * w.h) + w.qn * (w_first ? u + c : u - c);
  return 0.25 * g * (w.h * w.h);
}

// Wall on the far side of wet side w; no mass and no source.  Slow form: the
// Roe flux between w and its mirror state (normal discharge negated).
RoeFlux Wall(const RoeSide& w, bool w_first, int slow, double g, double dx) {
  RoeFlux r;
  if (slow) {
    const RoeSide mirror{w.z, w.h, -w.qn, w.qt};
    r = w_first ? WetWet(w, mirror, g, dx) : WetWet(mirror, w, g, dx);
  } else {
    r.normal = SimpleWallFlux(w, w_first, g);
    r.tangential = 0.0;
  }
  r.mass = 0.0;
  r.source1 = 0.0;
  r.source2 = 0.0;
  return r;
}

// One side of a face lowered to the water it holds above the face bed.
struct LoweredSide {
  double h;  // depth above the face bed, at most the cell's depth
  double u;  // velocity normal to the face, that of the cell
  double v;  // velocity along the face
  double q;  // h u
};

LoweredSide Lowered(const RoeSide& s, double bed) {
  // Taken from the surface, so that two sides at one level get one depth.
  const double h = std::min(s.h, std::max(0.0, (s.z + s.h) - bed));
  const double u = SideVelocity(s.h, s.qn);
  return {h, u, SideVelocity(s.h, s.qt), h * u};
}

// Exact Godunov flux of water of depth h, velocity u, beside a dry bed, seen
// from the face with the water on side 1 when w_first.  The water spreads in
// a rarefaction whose dry front moves at u + 2c (side 1) or u - 2c (side 2);
// the face holds the state of the fan at x / t = 0, where u = +c (resp. -c)
// and c = (2 c_w + u_w) / 3 (resp. (2 c_w - u_w) / 3), or the water's own
// state when the whole fan lies on the dry side, or nothing when the water
// runs away from the face.
RoeFlux DryFront(const LoweredSide& w, bool w_first, double g) {
  const double c = sqrt(g * w.h);
  const double s = w_first ? 1.0 : -1.0;  // +1 when the dry bed lies ahead in +x
  RoeFlux r{};
  if (s * w.u - c >= 0.0) {
    r.mass = w.q;
    r.normal = w.q * w.u + 0.5 * g * (w.h * w.h);
  } else if (s * w.u + 2.0 * c > 0.0) {
    const double cf = (2.0 * c + s * w.u) / 3.0;
    const double hf = cf * cf / g, uf = s * cf;
    r.mass = hf * uf;
    r.normal = hf * uf * uf + 0.5 * g * (hf * hf);
  } else {
    return r;
  }
  r.tangential = r.mass * w.v;
  return r;
}

// HLL flux between two lowered states that both hold water:
//   F = (sR F(a) - sL F(b) + sL sR (U(b) - U(a))) / (sR - sL),  F(U) = (q, q u + g h^2 / 2),
// with the wave speeds of Einfeldt (Roe averages bounded by the sides' own
// speeds); beside a dry side the exact dry-front flux.  The tangential flux
// carries the velocity of the upwind side.
RoeFlux Hll(const LoweredSide& a, const LoweredSide& b, double g) {
  if (b.h == 0.0) return DryFront(a, true, g);
  if (a.h == 0.0) return DryFront(b, false, g);
  const double ca = sqrt(g * a.h), cb = sqrt(g * b.h);
  const double ra = sqrt(a.h), rb = sqrt(b.h);
  const double u = (ra * a.u + rb * b.u) / (ra + rb);
  const double c = sqrt(g * (a.h + b.h) / 2.0);
  const double sl = std::min(a.u - ca, u - c);
  const double sr = std::max(b.u + cb, u + c);
  const double fa = a.q * a.u + 0.5 * g * (a.h * a.h);
  const double fb = b.q * b.u + 0.5 * g * (b.h * b.h);
  RoeFlux r{};
  if (sl >= 0.0) {
    r.mass = a.q;
    r.normal = fa;
  } else if (sr <= 0.0) {
    r.mass = b.q;
    r.normal = fb;
  } else {
    const double w = 1.0 / (sr - sl);
    r.mass = (sr * a.q - sl * b.q + sl * sr * (b.h - a.h)) * w;
    r.normal = (sr * fa - sl * fb + sl * sr * (b.q - a.q)) * w;
  }
  r.tangential = r.mass * (r.mass >= 0.0 ? a.v : b.v);
  return r;
}

// The face bed as the bed source of a side at bed z sees it.  Below z the
// side's water falls towards the other side's surface; the push of that fall
// is g times its slope, and it is credited at most as a 1 : 1 slope (a fall
// of dx), so that water on a cliff top is never pushed harder than gravity
// itself pulls it.  Above z (the still-water pressure) it is taken whole.
double FallBed(double bed, double z, double dx) { return std::max(bed, z - dx); }

// Water of the upper side w pours over the edge of its bed, which lies above
// the other side's bed and surface (w_first: w is side 1).  It leaves with its
// own discharge towards the fall, m = max(0, q) (none while it is still or
// moving away), so that a film on a slope sampled by cells carries what its
// momentum gives rather than the critical discharge of a free overfall at
// every face.  The momentum flux is m u + (g/2) hf^2, hf the depth at the
// brink of the dry-bed fan of DryFront: the still water starts moving from
// the pressure it loses there.
RoeFlux Fall(const LoweredSide& w, bool w_first, double g) {
  const double s = w_first ? 1.0 : -1.0;  // direction of the fall
  const double c = sqrt(g * w.h), towards = s * w.u;
  double hf = 0.0;
  if (towards >= c) {
    hf = w.h;
  } else if (towards + 2.0 * c > 0.0) {
    const double cf = (2.0 * c + towards) / 3.0;
    hf = cf * cf / g;
  }
  RoeFlux r{};
  r.mass = s * std::max(0.0, s * w.q);
  r.normal = r.mass * w.u + 0.5 * g * (hf * hf);
  r.tangential = r.mass * w.v;
  return r;
}

// Hydrostatic reconstruction: zf = min(max(z1, z2), min(eta1, eta2)),
// h* = min(h, eta - zf), F = HLL(lowered states), bed source of each side
// -(g/2)(h + h*)(zf - z) / dx, signed as a flux from the face.
// It serves the faces where one side is at or below the depth threshold or
// the beds differ by more than the shallower depth, where the Roe
// linearisation is neither positive nor balanced (it gives films and the
// water of pits the push of the whole bed step).  At rest the lowered depths
// are equal and each source is the pressure (g/2)(h^2 - h*^2) of the part
// the side lost, so still water stays still over any bed and at any depth, a
// film included; water moves only when the surfaces differ, and no depth is
// raised: a dry cell fills through the face alone.  Capping the face bed at
// the lower surface lets water that falls over a step feel its fall,
// g h (z - eta_low) / dx (up to a fall of dx, see FallBed), rather than only
// its own pressure, so films are not held back on steep ground; water that
// falls over a step down leaves with its own discharge (see Fall).  When
// neither side holds water above the face bed, the wet side meets a wall
// (the wall flux of the formulation, which reflects moving water), and the
// dry side feels nothing of it.
// Kept out of line: inlined into FaceFlux it slows the common well-wet faces.
[[gnu::noinline]] RoeFlux Reconstructed(const RoeSide& a, const RoeSide& b, bool wet_a, int slow,
                                        double g, double dx) {
  const double bed = std::min(std::max(a.z, b.z), std::min(a.z + a.h, b.z + b.h));
  const LoweredSide la = Lowered(a, bed), lb = Lowered(b, bed);
  RoeFlux r;
  if (la.h == 0.0 && lb.h == 0.0) {
    // Only the lower side can hold water here, and one side is wet.
    r = Wall(wet_a ? a : b, wet_a, slow, g, dx);
    if (wet_a)
      r.source2 = -r.normal / dx;
    else
      r.source1 = r.normal / dx;
    return r;
  }
  // Water above the face bed on one side only, whose bed is the higher: a fall.
  if (lb.h == 0.0 && b.z < a.z)
    r = Fall(la, true, g);
  else if (la.h == 0.0 && a.z < b.z)
    r = Fall(lb, false, g);
  else
    r = Hll(la, lb, g);
  r.source1 = -0.5 * g * (a.h + la.h) * (FallBed(bed, a.z, dx) - a.z) / dx;
  r.source2 = 0.5 * g * (b.h + lb.h) * (FallBed(bed, b.z, dx) - b.z) / dx;
  return r;
}

// A film (a side below the momentum threshold kappa) moves its water with the
// desingularised velocity u_f of RoeVelocity, while it holds the momentum
// q = h u_s of its own velocity u_s = u_f (h^2 + kappa^2) / (2 h^2) per unit of
// water.  The water it gives away through the face, m, takes all of that
// along: the face hands the other side m u_f, as its flux says, and the film
// loses m (u_s - u_f) more, so that the water staying behind keeps its speed
// instead of gaining what the leaving water left behind (a draining film
// would otherwise run ever faster and show that speed once it fills again).
void TakeFilmMomentumAlong(const RoeSide& a, const RoeSide& b, double kappa, double dx,
                           RoeFlux* r) {
  if (r->mass == 0.0) return;
  const RoeSide& w = r->mass > 0.0 ? a : b;
  if (!(w.h < kappa) || !(w.h > 0.0)) return;
  const double film = w.qn / w.h;
  const double held = film * (w.h * w.h + kappa * kappa) / (2.0 * (w.h * w.h));
  const double extra = r->mass * (held - film) / dx;
  if (r->mass > 0.0)
    r->source1 -= extra;
  else
    r->source2 += extra;
}

// Both sides wet over beds that differ by no more than the shallower depth:
// the Roe flux.  Otherwise the hydrostatic reconstruction; a face whose two
// sides are at or below the depth threshold carries nothing.
[[gnu::always_inline]] inline RoeFlux FaceFlux(const RoeSide& a, const RoeSide& b, int slow, const Solver* S,
                                                double dx) {
  const double eps = S->depththresh, g = S->g;
  const bool wet_a = a.h > eps && a.h > 0.0;
  const bool wet_b = b.h > eps && b.h > 0.0;
  if (!wet_a && !wet_b) return RoeFlux{0.0, 0.0, 0.0, 0.0, 0.0};
  const double kappa = S->momentumthresh;
  if (wet_a && wet_b && fabs(a.z - b.z) <= std::min(a.h, b.h)) {
    RoeFlux r = WetWet(a, b, g, dx);
    if (a.h < kappa || b.h < kappa) TakeFilmMomentumAlong(a, b, kappa, dx, &r);
    return r;
  }
  RoeFlux r = Reconstructed(a, b, wet_a, slow, g, dx);
  TakeFilmMomentumAlong(a, b, kappa, dx, &r);
  return r;
}

// Face velocity F1 / hflow, hflow the water above the higher bed (capped); 0
// without flow or without flow depth.
void FaceVelocity(const RoeSide& a, const RoeSide& b, double mass, const Solver* S,
                  double* velocity, double* max_velocity) {
  const double hflow = FlowDepth(a.z + a.h, b.z + b.h, a.z, b.z, S->max_flow_depth);
  if (mass == 0.0 || hflow <= 0.0) {
    *velocity = 0.0;
    return;
  }
  *velocity = mass / hflow;
  *max_velocity = std::max(*max_velocity, fabs(*velocity));
}

// Unit discharge that a cell of depth h moves with: q itself, or below the
// momentum threshold kappa that of its desingularised velocity.
double FilmDischarge(double h, double q, double kappa) {
  return h < kappa ? h * RoeVelocity(h, q, kappa) : q;
}

RoeSide CellSide(const Arrays* A, const RoeGrids& G, int cell, double kappa) {
  const double h = A->H[cell];
  return {A->DEM[cell], h, FilmDischarge(h, G.qn[cell], kappa),
          FilmDischarge(h, G.qt[cell], kappa)};
}

// Stores the bed sources of the face between cells first and second, the
// first in column `column`.  With sum_x the faces of a row, taken west to
// east, leave in source_first of an inner cell its east source plus its west
// source (the order the momentum update adds them in); the cells of the edge
// columns keep both entries, since their edge face comes later.
void StoreSources(const RoeFlux& r, int first, int second, int column, const RoeGrids& G) {
  if (!G.sum_x) {
    G.source_first[first] = r.source1;
    G.source_second[second] = r.source2;
    return;
  }
  G.source_first[first] = column == 0 ? r.source1 : r.source1 + G.source_first[first];
  if (column + 1 == G.last_column)
    G.source_second[second] = r.source2;
  else
    G.source_first[second] = r.source2;
}

// Stores the fluxes r of the interior face between cells first and second.
double StoreInterior(const RoeFlux& r, const RoeSide& a, const RoeSide& b, int first, int second,
                     int column, int face, const RoeGrids& G, const States* St, const Pars* P,
                     const Solver* S) {
  if (G.mass != nullptr) G.mass[face] = r.mass;
  G.normal[face] = r.normal;
  G.tangential[face] = r.tangential;
  StoreSources(r, first, second, column, G);
  if (St->voutput) FaceVelocity(a, b, r.mass, S, &G.velocity[face], &G.max_velocity[face]);
  return r.mass * P->dx;
}

// Interior face between cells first and second.
// Inlined into the face kernels of the sweep, so that their grids stay in
// registers.
[[gnu::always_inline]] inline double InteriorFace(int first, int second, int column, int face, const RoeGrids& G,
                    const States* St, const Pars* P, const Solver* S, Arrays* A) {
  const RoeSide a = CellSide(A, G, first, S->momentumthresh),
                b = CellSide(A, G, second, S->momentumthresh);
  return StoreInterior(FaceFlux(a, b, St->Roe_slow, S, P->dx), a, b, first, second, column, face,
                       G, St, P, S);
}

// Interior face beside a wall cell, which stays dry: the wall flux of the
// wet side, or nothing when that side is dry too.
[[gnu::always_inline]] inline double InteriorWallFace(int first, int second, int column, int face, const RoeGrids& G,
                        const States* St, const Pars* P, const Solver* S, Arrays* A) {
  const RoeSide a = CellSide(A, G, first, S->momentumthresh),
                b = CellSide(A, G, second, S->momentumthresh);
  const bool wall_first = IsWallCell(A, first);
  const RoeSide& w = wall_first ? b : a;
  const bool wet = w.h > S->depththresh && w.h > 0.0;
  const RoeFlux r = wet ? Wall(w, !wall_first, St->Roe_slow, S->g, P->dx)
                        : RoeFlux{0.0, 0.0, 0.0, 0.0, 0.0};
  return StoreInterior(r, a, b, first, second, column, face, G, St, P, S);
}

// The grids of the interior faces of axis A in the face sweep.  Only a
// checkpoint reads the mass fluxes (the depth update takes the face
// discharges), so the sweep of a run that writes none leaves them out: 16
// bytes fewer to write, and as many fewer to fetch first, for every cell
// and step.
template <Axis A>
RoeGrids GridsOf(const FaceContext& k) {
  RoeGrids G = A == Axis::X ? XGrids(k.A) : YGrids(k.A);
  if (k.St->checkpoint != 1) G.mass = nullptr;
  G.sum_x = A == Axis::X && SumsXSources(k.St);
  G.last_column = k.P->xsz - 1;
  return G;
}

// Writes the bed source of a boundary cell from its edge face (the cell is
// the first side on edges 2 and 3, the second on 1 and 4).
void StoreEdgeSource(int edge, int cell, double source1, double source2, const RoeGrids& G) {
  if (edge == DIR_E || edge == DIR_S)
    G.source_first[cell] = source1;
  else
    G.source_second[cell] = source2;
}

// Edge face between two given states; only the boundary cell's entries are
// written.
double RoeEdgeFlux(int edge, int cell, int face, const RoeSide& a, const RoeSide& b,
                const RoeGrids& G, const States* St, const Pars* P, const Solver* S) {
  const RoeFlux r = FaceFlux(a, b, St->Roe_slow, S, P->dx);
  G.mass[face] = r.mass;
  G.normal[face] = r.normal;
  G.tangential[face] = r.tangential;
  StoreEdgeSource(edge, cell, r.source1, r.source2, G);
  return r.mass * P->dx;
}

bool GhostFirst(int edge) { return edge == DIR_N || edge == DIR_W; }
bool XEdge(int edge) { return edge == DIR_E || edge == DIR_W; }

// Ghost and boundary cell in the order of the face, calling the axis twin.
double EdgeWithGhost(int edge, int cell, int neighbour, int face, double zg, double hg,
                     double hug, double hvg, const States* St, const Pars* P, const Solver* S,
                     Arrays* A) {
  const double z = A->DEM[cell], h = A->H[cell];
  const double hu = FilmDischarge(h, A->roe_hu[cell], S->momentumthresh);
  const double hv = FilmDischarge(h, A->roe_hv[cell], S->momentumthresh);
  const auto call = XEdge(edge) ? RoeBCx : RoeBCy;
  if (GhostFirst(edge)) return call(edge, cell, neighbour, face, zg, z, hg, h, hug, hu, hvg, hv, St, P, S, A);
  return call(edge, cell, neighbour, face, z, zg, h, hg, hu, hug, hv, hvg, St, P, S, A);
}

}  // namespace

template <Axis A>
double RoeFace(int i, int j, const FaceContext& k, double*) {
  const FaceCells c = FaceOf<A>(i, j, k.P->xsz);
  return InteriorFace(c.a, c.b, i, c.f, GridsOf<A>(k), k.St, k.P, k.S, k.A);
}

template <Axis A>
double RoeWallFace(int i, int j, const FaceContext& k, double*) {
  const FaceCells c = FaceOf<A>(i, j, k.P->xsz);
  return InteriorWallFace(c.a, c.b, i, c.f, GridsOf<A>(k), k.St, k.P, k.S, k.A);
}

template double RoeFace<Axis::X>(int, int, const FaceContext&, double*);
template double RoeFace<Axis::Y>(int, int, const FaceContext&, double*);
template double RoeWallFace<Axis::X>(int, int, const FaceContext&, double*);
template double RoeWallFace<Axis::Y>(int, int, const FaceContext&, double*);

// A face on its own writes every flux grid, the mass flux included.
double CalcFPQxRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  const FaceCells c = FaceOf<Axis::X>(i, j, Parptr->xsz);
  return InteriorFace(c.a, c.b, i, c.f, XGrids(Arrptr), Statesptr, Parptr, Solverptr, Arrptr);
}

double CalcFPQyRoe(int i, int j, const States* Statesptr, const Pars* Parptr,
                   const Solver* Solverptr, Arrays* Arrptr) {
  const FaceCells c = FaceOf<Axis::Y>(i, j, Parptr->xsz);
  return InteriorFace(c.a, c.b, i, c.f, YGrids(Arrptr), Statesptr, Parptr, Solverptr, Arrptr);
}

double RoeBCx(int edge, int cell, int neighbour, int face, double z1, double z2, double h1,
              double h2, double hu1, double hu2, double hv1, double hv2, const States* Statesptr,
              const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  return RoeEdgeFlux(edge, cell, face, RoeSide{z1, h1, hu1, hv1}, RoeSide{z2, h2, hu2, hv2},
                  XGrids(Arrptr), Statesptr, Parptr, Solverptr);
}

double RoeBCy(int edge, int cell, int neighbour, int face, double z1, double z2, double h1,
              double h2, double hu1, double hu2, double hv1, double hv2, const States* Statesptr,
              const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  return RoeEdgeFlux(edge, cell, face, RoeSide{z1, h1, hv1, hu1}, RoeSide{z2, h2, hv2, hu2},
                  YGrids(Arrptr), Statesptr, Parptr, Solverptr);
}

double RoeHvarEdge(int edge, int cell, int neighbour, int face, double level,
                   const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrptr) {
  const double zg = 2.0 * Arrptr->DEM[cell] - Arrptr->DEM[neighbour];
  const double hg = std::max(0.0, level - zg);
  const double h = Arrptr->H[cell], kappa = Solverptr->momentumthresh;
  const double Q = EdgeWithGhost(edge, cell, neighbour, face, zg, hg,
                                 FilmDischarge(h, Arrptr->roe_hu[cell], kappa),
                                 FilmDischarge(h, Arrptr->roe_hv[cell], kappa), Statesptr, Parptr,
                                 Solverptr, Arrptr);
  double* Qface = XEdge(edge) ? Arrptr->Qx : Arrptr->Qy;
  double* Qold = XEdge(edge) ? Arrptr->Qx_old : Arrptr->Qy_old;
  Qface[face] = Q;
  Qold[face] = Q / Parptr->dx;
  return Q;
}

void RoeQvarEdge(int edge, int cell, int neighbour, int face, double Q, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  const double h = Arrptr->H[cell];
  if (h <= Solverptr->momentumthresh) return;
  // The ghost continues the slope of the bed only as far as the cell's water
  // spans it; beside a bed step higher than the water it takes the cell's
  // own bed, since a mirrored step would put a cliff or a pit beyond the
  // edge that the entering water never meets.
  const double z = Arrptr->DEM[cell];
  const double mirrored = 2.0 * z - Arrptr->DEM[neighbour];
  const double zg = fabs(mirrored - z) <= h ? mirrored : z;
  const double q = Q / Parptr->dx;
  const double hug = XEdge(edge) ? q : 0.0, hvg = XEdge(edge) ? 0.0 : q;
  EdgeWithGhost(edge, cell, neighbour, face, zg, h, hug, hvg, Statesptr, Parptr, Solverptr,
                Arrptr);
}

void RoeFreeEdge(int edge, int cell, int neighbour, int face, const States* Statesptr,
                 const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  const double h = Arrptr->H[cell], kappa = Solverptr->momentumthresh;
  if (h <= Solverptr->depththresh) return;
  EdgeWithGhost(edge, cell, neighbour, face, Arrptr->DEM[cell], h,
                FilmDischarge(h, Arrptr->roe_hu[cell], kappa),
                FilmDischarge(h, Arrptr->roe_hv[cell], kappa), Statesptr, Parptr, Solverptr,
                Arrptr);
}

void RoeWallEdge(int edge, int cell, int face, const Solver* Solverptr, Arrays* Arrptr) {
  const RoeGrids G = XEdge(edge) ? XGrids(Arrptr) : YGrids(Arrptr);
  // Written at any depth: a film wetted later in the step then feels this
  // step's wall, not the wall of some earlier step.  The cell is the second
  // side of the north and west faces.
  const RoeSide w = CellSide(Arrptr, G, cell, Solverptr->momentumthresh);
  G.normal[face] = SimpleWallFlux(w, !GhostFirst(edge), Solverptr->g);
  G.tangential[face] = 0.0;
  G.mass[face] = 0.0;
  StoreEdgeSource(edge, cell, 0.0, 0.0, G);
}

namespace {

// Manning friction taken implicitly at the new discharge: q (1 + a |q|) = m, with m the
// discharge after the fluxes and the bed sources and a = dt g n^2 w^2 / h^(1/3), w = V / q
// the velocity per unit discharge of RoeVelocity (1 / h above the momentum threshold,
// so a = dt g n^2 / h^(7/3) there).  Returns |q| / |m| (1 when m is 0).  Below the
// threshold the friction acts on the film velocity the fluxes move the water with, so
// a steady film follows Manning for the discharge that it carries.
double FrictionFactor(double h, double hu, double hv, double dtg, double manning,
                      double kappa) {
  const double w = RoeVelocity(h, 1.0, kappa);
  const double a = dtg * (manning * manning) * (w * w) / cbrt(h);
  return FrictionSlowedDischarge(1.0, a * sqrt(hu * hu + hv * hv));
}

}  // namespace

// hu += dt (x sources of the east and west faces) - dt/dx (Fx2[e] - Fx2[w] + Fy2[s] - Fy2[n]),
// hv likewise with the y sources, then both scaled by the implicit Manning friction.
// sum_x: the x sources of the inner cells were summed by the face sweep.
static void MomentumRows(bool sum_x, const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  const int xsz = Parptr->xsz, ysz = Parptr->ysz, stride = xsz + 1;
  const double dt = Solverptr->Tstep, g = Solverptr->g, dtdx = dt / Parptr->dx;
  const double kappa = Solverptr->momentumthresh;
  const Arrays* A = Arrptr;
  // Cell i of row j; both: its x sources are in two entries.
  auto update = [&](int i, int j, bool both) {
    const int c = i + j * xsz;
    const double h = A->H[c];
    if (!(h > Solverptr->depththresh)) {
      Arrptr->roe_hu[c] = 0.0;
      Arrptr->roe_hv[c] = 0.0;
      return;
    }
    const int w = i + j * stride, e = w + 1, n = w, s = i + (j + 1) * stride;
    const double sx = both ? A->roe_x1[c] + A->roe_x2[c] : A->roe_x1[c];
    const double hu = A->roe_hu[c] + dt * sx -
                      dtdx * (A->roe_fx2[e] - A->roe_fx2[w] + A->roe_fy2[s] - A->roe_fy2[n]);
    const double hv = A->roe_hv[c] + dt * (A->roe_y3[c] + A->roe_y4[c]) -
                      dtdx * (A->roe_fx3[e] - A->roe_fx3[w] + A->roe_fy3[s] - A->roe_fy3[n]);
    const double factor = FrictionFactor(h, hu, hv, dt * g, CellManning(Parptr, A, c), kappa);
    Arrptr->roe_hu[c] = hu * factor;
    Arrptr->roe_hv[c] = hv * factor;
  };
#pragma omp for schedule(dynamic, RowChunk(ysz)) nowait
  for (int j = 0; j < ysz; j++) {
    if (!sum_x) {
      for (int i = 0; i < xsz; i++) update(i, j, true);
      continue;
    }
    update(0, j, true);
    for (int i = 1; i < xsz - 1; i++) update(i, j, false);
    if (xsz > 1) update(xsz - 1, j, true);
  }
}

void UpdateQsRoeRows(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                     Arrays* Arrptr) {
  MomentumRows(SumsXSources(Statesptr), Parptr, Solverptr, Arrptr);
}

void UpdateQsRoe(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz),
               [&] { MomentumRows(false, Parptr, Solverptr, Arrptr); });
}
