// Small per-cell and per-face lookups shared by the classic face fluxes, the
// edge boundaries, the Roe solver, the depth update and the sources.
#pragma once

#include <algorithm>
#include <cmath>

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
