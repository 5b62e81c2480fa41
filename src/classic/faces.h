// Small per-cell and per-face lookups shared by the classic face fluxes, the
// edge boundaries, the Roe solver, the depth update and the sources.
#pragma once

#include <algorithm>
#include <cmath>

#include "classic/setup.h"
#include "core/records.h"

// A cell outside every river channel (all cells when there is no channel mask).
inline bool IsFloodplainCell(const Arrays* Arrptr, int cell) {
  return Arrptr->channel_mask == nullptr || Arrptr->channel_mask[cell] == -1;
}

// Manning's n of a cell: the friction grid where one was read, else fpfric.
inline double CellManning(const Pars* Parptr, const Arrays* Arrptr, int cell) {
  return Arrptr->manning != nullptr ? Arrptr->manning[cell] : Parptr->fpfric;
}

// Manning's n of the face between cells a and b: the mean of the two cells.
inline double FaceManning(const Pars* Parptr, const Arrays* Arrptr, int a, int b) {
  if (Arrptr->manning == nullptr) return Parptr->fpfric;
  return 0.5 * (Arrptr->manning[a] + Arrptr->manning[b]);
}

enum class Axis { X, Y };

// The cells on both sides of one interior face and the face's entry.
struct FaceCells {
  int a;  // western (x) or northern (y) cell
  int b;  // eastern (x) or southern (y) cell
  int f;  // face entry, row stride xsz + 1
};

// The x face between (i, j) and (i + 1, j), or the y face between (i, j)
// and (i, j + 1).
template <Axis A>
inline FaceCells FaceOf(int i, int j, int xsz) {
  const int w = xsz + 1;
  if (A == Axis::X) return {i + j * xsz, i + 1 + j * xsz, (i + 1) + j * w};
  return {i + j * xsz, i + (j + 1) * xsz, i + (j + 1) * w};
}

// Depth of water above the higher of the two terrain levels, capped.
inline double FlowDepth(double ya, double yb, double za, double zb, double cap) {
  return std::min(std::max(std::max(ya, yb) - std::max(za, zb), 0.0), cap);
}

// The four faces of cell (i, j): x faces left/right, y faces top/bottom.
struct CellFaces {
  int left, right, top, bottom;
};

inline CellFaces FacesOf(int i, int j, int xsz) {
  const int w = xsz + 1;
  return {i + j * w, i + 1 + j * w, i + j * w, i + (j + 1) * w};
}

// Net inflow (m3/s) of a cell: Qx(left) - Qx(right) + Qy(top) - Qy(bottom).
inline double NetInflow(const Arrays* Arrptr, const CellFaces& f) {
  return Arrptr->Qx[f.left] - Arrptr->Qx[f.right] + Arrptr->Qy[f.top] - Arrptr->Qy[f.bottom];
}

// Cell speed sqrt(vx^2 + vy^2) from the larger face speed on each axis.
inline double CellSpeed(const Arrays* Arrptr, const CellFaces& f) {
  const double vx = std::max(std::fabs(Arrptr->Vx[f.left]), std::fabs(Arrptr->Vx[f.right]));
  const double vy = std::max(std::fabs(Arrptr->Vy[f.top]), std::fabs(Arrptr->Vy[f.bottom]));
  return std::sqrt(vx * vx + vy * vy);
}

// What every face kernel reads: the run records of the step and whether
// its faces propose their stable steps (the adaptive formulation).
struct FaceContext {
  const States* St;
  const Pars* P;
  const Solver* S;
  Arrays* A;
  bool adaptive;
};

inline FaceContext FaceContextOf(const States* Statesptr, const Pars* Parptr,
                                 const Solver* Solverptr, Arrays* Arrptr) {
  return {Statesptr, Parptr, Solverptr, Arrptr,
          FormulationIn(Statesptr, Solverptr) == FORM_ADAPTIVE};
}

// The one shape of every interior face kernel: the discharge (m3/s) across
// face (i, j) of axis A (see FaceOf), positive towards the second cell.  A
// kernel that limits the step lowers *tmin, the running minimum of the
// calling row; the others leave it alone.
template <Axis A>
using FaceKernel = double (*)(int i, int j, const FaceContext& k, double* tmin);

// The kernels, one per kind of face flow.  Each is instantiated for both axes.
template <Axis A> double DiffusiveFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double InertialFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double PorousFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double WeirFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double RoeFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double RoeWallFace(int i, int j, const FaceContext& k, double* tmin);
template <Axis A> double ClosedFace(int i, int j, const FaceContext& k, double* tmin);

// The grid of face kinds of axis A.
template <Axis A>
inline const int32_t* FaceKinds(const Arrays* Arrptr) {
  return A == Axis::X ? Arrptr->face_kind_x : Arrptr->face_kind_y;
}

// A wall cell: a no-data cell of the terrain, which stays dry all run.
inline bool IsWallCell(const Arrays* Arrptr, int cell) {
  return Arrptr->DEM[cell] == kWallElevation;
}

// A face carries floodplain flow unless it joins two channel cells or a
// floodplain cell and the first cell of a channel segment.  Written without
// branches so that rows of faces vectorise.
inline bool FloodplainFace(int32_t ma, int32_t mb) {
  const bool fa = ma == -1, fb = mb == -1;
  return (fa & fb) | (fa & (mb > 0)) | (fb & (ma > 0));
}

// The kind of the face between cells a and b, worked out from the grids (the
// rule the set-up builds the kind grids with).
inline int32_t KindBetween(const States* Statesptr, const Arrays* Arrptr, int a, int b,
                           const int32_t* weir_id, int f) {
  if (Statesptr->weirs == 1 && weir_id != nullptr && weir_id[f] != -1) return FACE_WEIR;
  if (IsWallCell(Arrptr, a) || IsWallCell(Arrptr, b)) return FACE_WALL;
  if (Arrptr->channel_mask != nullptr &&
      !FloodplainFace(Arrptr->channel_mask[a], Arrptr->channel_mask[b]))
    return FACE_CHANNEL;
  return FACE_FLOODPLAIN;
}

// The kind of interior face (i, j) of axis A: from the kind grid once built,
// else from the grids themselves.
template <Axis A>
inline int32_t KindOf(int i, int j, const States* Statesptr, const Pars* Parptr,
                      const Arrays* Arrptr) {
  const FaceCells c = FaceOf<A>(i, j, Parptr->xsz);
  const int32_t* kinds = FaceKinds<A>(Arrptr);
  if (kinds != nullptr) return kinds[c.f];
  return KindBetween(Statesptr, Arrptr, c.a, c.b,
                     A == Axis::X ? Arrptr->weir_id_x : Arrptr->weir_id_y, c.f);
}
