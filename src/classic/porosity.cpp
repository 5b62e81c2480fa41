#include "classic/porosity.h"

#include <algorithm>
#include <cmath>

#include "classic/faces.h"
#include "classic/flux.h"
#include "classic/step.h"

namespace {

bool DepthVarying(const Pars* Parptr) {
  return Parptr->porosity_method == POR_PVAR || Parptr->porosity_method == POR_PBVAR;
}

// Depth step of the levels (whole metres) and the highest level in use.
int LevelStep(const Pars* Parptr) { return static_cast<int>(Parptr->porosity_step); }

int TopLevel(const Pars* Parptr) {
  const int step = LevelStep(Parptr);
  if (step < 1) return 0;
  const int zones = static_cast<int>(Parptr->porosity_max_height) / step;
  // Never past the last level the file holds.
  return std::max(0, std::min(zones, Parptr->porosity_levels - 1));
}

double LevelPorosity(int c, int level, const Pars* Parptr, const Arrays* Arrayptr) {
  const int64_t n = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  return Arrayptr->porosity[level * n + c];
}

// Face porosity: the smaller porosity of the two sides of the face.  x faces
// read boundary grids 1 (of a) and 3 (of b), y faces grids 2 and 0.
double FacePorosity(int a, int b, int grid_a, int grid_b, const Pars* Parptr, const Arrays* Arrayptr) {
  const int64_t n = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  const double* bp = Arrayptr->boundary_porosity;
  switch (Parptr->porosity_method) {
    case POR_PFIX:
      return std::min(Arrayptr->porosity[a], Arrayptr->porosity[b]);
    case POR_PVAR:
      return std::min(LevelPorosity(a, PorLevel(Arrayptr->H[a], Parptr), Parptr, Arrayptr),
                      LevelPorosity(b, PorLevel(Arrayptr->H[b], Parptr), Parptr, Arrayptr));
    case POR_PBOUND:
      return std::min(bp[grid_a * n + a], bp[grid_b * n + b]);
    case POR_PBVAR: {
      const int level = PorLevel(Arrayptr->H[a], Parptr);
      return std::min(bp[(level + grid_a) * n + a], bp[(level + grid_b) * n + b]);
    }
    default:
      return 0.0;
  }
}

// Porous face between cells a and b: Q = phi Q0, where Q0 is the diffusive
// flux; adaptive mode proposes the step dy^2 / (4 D), otherwise |Q| is capped
// at A |dh| / (8 dt).
double PorousFaceQ(int a, int b, int grid_a, int grid_b, int64_t face, double* limited, const States* Statesptr,
                   const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrayptr, double* tstep_min) {
  // Water never enters, or leaves, a cell that cannot store it.
  if (CellPorosity(a, Arrayptr->H[a], Parptr, Arrayptr) <= 0.0 ||
      CellPorosity(b, Arrayptr->H[b], Parptr, Arrayptr) <= 0.0)
    return 0.0;
  const DiffusiveTerms f = DiffusiveFaceTerms(a, b, Parptr, Solverptr, Arrayptr);
  if (!f.flows) return 0.0;
  double Q = f.Q * FacePorosity(a, b, grid_a, grid_b, Parptr, Arrayptr);
  if (FacesProposeSteps(Statesptr, Solverptr)) {
    *tstep_min = std::min(*tstep_min, 0.25 * Parptr->dy * Parptr->dy / f.D);
  } else {
    const double qlim = Parptr->cell_area * std::fabs(f.dh) / (8.0 * Solverptr->Tstep);
    if (std::fabs(Q) > qlim) {
      Q = std::copysign(qlim, Q);
      if (limited != nullptr) limited[face] = Q;  // kept for qloutput only
    }
  }
  return Q;
}

}  // namespace

int PorLevel(double h, const Pars* Parptr) {
  if (!DepthVarying(Parptr)) return 0;
  const int step = LevelStep(Parptr);
  if (step < 1) return 0;
  const int top = TopLevel(Parptr);
  const double level = std::floor(std::max(h, 0.0) / step);
  return level >= top ? top : static_cast<int>(level);
}

double CellPorosity(int c, double h, const Pars* Parptr, const Arrays* Arrayptr) {
  switch (Parptr->porosity_method) {
    case POR_PFIX:
    case POR_PBOUND:
      return Arrayptr->porosity[c];
    case POR_PVAR:
    case POR_PBVAR:
      return LevelPorosity(c, PorLevel(h, Parptr), Parptr, Arrayptr);
    default:
      return 0.0;
  }
}

double PorArea(int column, int row, const Pars* Parptr, const Arrays* Arrayptr) {
  const int c = column + row * Parptr->xsz;
  return Parptr->cell_area * CellPorosity(c, Arrayptr->H[c], Parptr, Arrayptr);
}

// V(h) = A * integral over 0..h of the porosity of each level.
double PorCellVolume(int c, double h, const Pars* Parptr, const Arrays* Arrayptr) {
  if (!DepthVarying(Parptr)) return Parptr->cell_area * CellPorosity(c, h, Parptr, Arrayptr) * h;
  const double step = LevelStep(Parptr);
  const int top = TopLevel(Parptr);
  double volume = 0.0;
  for (int k = 0; k <= top; k++) {
    const double lo = k * step;
    const double hi = (k == top) ? h : std::min(h, lo + step);
    if (hi <= lo) break;
    volume += LevelPorosity(c, k, Parptr, Arrayptr) * (hi - lo);
  }
  return Parptr->cell_area * volume;
}

double StoredVolume(int c, double h, const Pars* Parptr, const Arrays* Arrayptr) {
  if (Parptr->porosity_method != 0) return PorCellVolume(c, h, Parptr, Arrayptr);
  return h * Parptr->cell_area;
}

// Solves V(h_new) = V(h) + dV level by level; within one level this is
// h + dV / (A phi).  Levels of porosity 0 store nothing, so the surface
// passes through them; above a top level of porosity 0 nothing more is stored.
double PorDepthAfter(int c, double h, double dV, const Pars* Parptr, const Arrays* Arrayptr) {
  const double A = Parptr->cell_area;
  const double phi_now = CellPorosity(c, h, Parptr, Arrayptr);
  if (phi_now <= 0.0) return std::max(0.0, h);
  if (!DepthVarying(Parptr)) return std::max(0.0, h + dV / (A * phi_now));

  const double step = LevelStep(Parptr);
  const int top = TopLevel(Parptr);
  int k = PorLevel(h, Parptr);
  double depth = h;
  if (dV >= 0.0) {
    double rest = dV;
    for (;;) {
      const double phi = LevelPorosity(c, k, Parptr, Arrayptr);
      // A depth below empty (left by a point source) is clipped like any other.
      if (k == top) return std::max(0.0, phi > 0.0 ? depth + rest / (A * phi) : depth);
      const double hi = (k + 1) * step;
      const double room = phi * A * (hi - depth);
      if (phi > 0.0 && rest <= room) return std::max(0.0, depth + rest / (A * phi));
      rest -= room;
      depth = hi;
      k++;
    }
  }
  double rest = -dV;
  for (;;) {
    const double phi = LevelPorosity(c, k, Parptr, Arrayptr);
    const double lo = k * step;
    const double held = phi * A * (depth - lo);
    if (phi > 0.0 && rest <= held) return std::max(0.0, depth - rest / (A * phi));
    rest -= held;
    depth = lo;
    if (k == 0) return 0.0;
    k--;
  }
}

double PorDepthAfterPoint(int c, double h, double dV, const Pars* Parptr, const Arrays* Arrayptr) {
  const double A0 = Parptr->cell_area * CellPorosity(c, 0.0, Parptr, Arrayptr);
  // Volume after the source, a deficit below empty counted over the lowest level.
  const double rest = PorCellVolume(c, std::max(h, 0.0), Parptr, Arrayptr) + std::min(h, 0.0) * A0 + dV;
  if (rest < 0.0 && A0 > 0.0) return rest / A0;
  return PorDepthAfter(c, h, dV, Parptr, Arrayptr);
}

// x faces read boundary porosity grids 1 (west cell) and 3 (east cell), y
// faces grids 2 (north cell) and 0 (south cell).
template <Axis A>
double PorousFace(int i, int j, const FaceContext& k, double* tmin) {
  const FaceCells c = FaceOf<A>(i, j, k.P->xsz);
  if (A == Axis::X)
    return PorousFaceQ(c.a, c.b, 1, 3, c.f, k.A->limited_qx, k.St, k.P, k.S, k.A, tmin);
  return PorousFaceQ(c.a, c.b, 2, 0, c.f, k.A->limited_qy, k.St, k.P, k.S, k.A, tmin);
}

template double PorousFace<Axis::X>(int, int, const FaceContext&, double*);
template double PorousFace<Axis::Y>(int, int, const FaceContext&, double*);

double CalcFPQxPor(int i, int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrayptr, double* tstep_min) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrayptr);
  if (KindOf<Axis::X>(i, j, Statesptr, Parptr, Arrayptr) == FACE_CHANNEL) return 0.0;
  return PorousFace<Axis::X>(i, j, k, tstep_min);
}

double CalcFPQyPor(int i, int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrayptr, double* tstep_min) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, Arrayptr);
  if (KindOf<Axis::Y>(i, j, Statesptr, Parptr, Arrayptr) == FACE_CHANNEL) return 0.0;
  return PorousFace<Axis::Y>(i, j, k, tstep_min);
}
