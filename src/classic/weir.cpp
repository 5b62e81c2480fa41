#include "classic/weir.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "classic/faces.h"
#include "classic/porosity.h"

namespace {

// Weir discharge for upstream head hu and downstream head hd over the crest:
//   free  Q = Cd W hu^1.5,  drowned (hd / hu >= m)  Q = Cd W hu sqrt(hu - hd) / sqrt(m).
double WeirDischarge(double y_up, double y_down, double crest, double cd, double width, double modular_limit) {
  const double hu = y_up - crest;
  const double hd = y_down - crest;
  if (hd / hu >= modular_limit) return cd * width * hu * std::sqrt(hu - hd) / std::sqrt(modular_limit);
  return cd * width * hu * std::sqrt(hu);
}

// Structure w on the face between cells a and b; positive from a to b.
// dir_ab / dir_ba: the one-way codes that let water pass from a to b / b to a.
double StructureQ(int w, int a, int b, int dir_ab, int dir_ba, const States* Statesptr, const Pars* Parptr,
                  const Arrays* Arrayptr) {
  // Bridges need the sub-grid channels, which a classic run lacks: closed.
  if (Arrayptr->weir_kind[w] != WT_WEIR) return 0.0;
  const double ha = Arrayptr->H[a], hb = Arrayptr->H[b];
  // Water never enters, or leaves, a porous cell that cannot store it.
  if (Statesptr->porfile == 1 &&
      (CellPorosity(a, ha, Parptr, Arrayptr) <= 0.0 || CellPorosity(b, hb, Parptr, Arrayptr) <= 0.0))
    return 0.0;
  const double ya = Arrayptr->DEM[a] + ha, yb = Arrayptr->DEM[b] + hb;
  const double crest = Arrayptr->weir_crest[w];
  const double cd = Arrayptr->weir_cd[w], width = Arrayptr->weir_width[w];
  const double m = Arrayptr->weir_modular_limit[w];
  const int dir = Arrayptr->weir_direction[w];

  if (yb < ya && crest < ya && ha > 0.0 && (dir == DIR_NONE || dir == dir_ab))
    return WeirDischarge(ya, yb, crest, cd, width, m);
  if (ya < yb && crest < yb && hb > 0.0 && (dir == DIR_NONE || dir == dir_ba))
    return -WeirDischarge(yb, ya, crest, cd, width, m);
  return 0.0;
}

int64_t FaceCount(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1); }

}  // namespace

// One-way weirs on x faces pass water east or west, on y faces south or north.
template <Axis A>
double WeirFace(int i, int j, const FaceContext& k, double*) {
  const FaceCells c = FaceOf<A>(i, j, k.P->xsz);
  if (A == Axis::X) return StructureQ(k.A->weir_id_x[c.f], c.a, c.b, DIR_E, DIR_W, k.St, k.P, k.A);
  return StructureQ(k.A->weir_id_y[c.f], c.a, c.b, DIR_S, DIR_N, k.St, k.P, k.A);
}

template double WeirFace<Axis::X>(int, int, const FaceContext&, double*);
template double WeirFace<Axis::Y>(int, int, const FaceContext&, double*);

// The classic weir rule reads neither the solver record nor channel classes;
// the kernel only reads the grids.
double CalcWeirQx(int i, int j, const Pars* Parptr, const Arrays* Arrayptr, const Solver* Solverptr,
                  const States* Statesptr, const SGCprams* SGCptr) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, const_cast<Arrays*>(Arrayptr));
  return WeirFace<Axis::X>(i, j, k, nullptr);
}

double CalcWeirQy(int i, int j, const Pars* Parptr, const Arrays* Arrayptr, const Solver* Solverptr,
                  const States* Statesptr, const SGCprams* SGCptr) {
  const FaceContext k = FaceContextOf(Statesptr, Parptr, Solverptr, const_cast<Arrays*>(Arrayptr));
  return WeirFace<Axis::Y>(i, j, k, nullptr);
}

void WarnClassicBridges(const States* Statesptr, const Pars* Parptr, const Arrays* Arrayptr) {
  if (Statesptr->weirs != 1 || Statesptr->SGC == 1) return;
  const int count = Arrayptr->weir_count;
  bool any = false;
  for (int w = 0; w < count; w++) any = any || Arrayptr->weir_kind[w] == WT_BRIDGE;
  if (!any) return;
  // One pass over the faces finds the face of every structure.
  std::vector<int64_t> x_face(count, -1), y_face(count, -1);
  for (int64_t f = 0; f < FaceCount(Parptr); f++) {
    const int wx = Arrayptr->weir_id_x[f], wy = Arrayptr->weir_id_y[f];
    if (wx >= 0 && wx < count) x_face[wx] = f;
    if (wy >= 0 && wy < count) y_face[wy] = f;
  }
  const int stride = Parptr->xsz + 1;
  for (int w = 0; w < count; w++) {
    if (Arrayptr->weir_kind[w] != WT_BRIDGE) continue;
    const int64_t f = x_face[w] >= 0 ? x_face[w] : y_face[w];
    if (f < 0) {
      printf("WARNING: bridge %d lies on no face and carries no flow\n", w);
      continue;
    }
    printf("WARNING: bridge %d on the %s face %s of column %d, row %d needs sub-grid channels; "
           "the face is closed in this run\n",
           w, x_face[w] >= 0 ? "x" : "y", x_face[w] >= 0 ? "west" : "north", static_cast<int>(f % stride),
           static_cast<int>(f / stride));
  }
}
