// Small per-cell and per-face lookups shared by the classic face fluxes, the
// edge boundaries and the Roe solver.
#pragma once

#include <algorithm>

#include "run/records.h"

// Manning's n of a cell: the friction grid where one was read, else fpfric.
inline double CellManning(const Pars* Parptr, const Arrays* Arrptr, int cell) {
  return Arrptr->manning != nullptr ? Arrptr->manning[cell] : Parptr->fpfric;
}

// Manning's n of the face between cells a and b: the mean of the two cells.
inline double FaceManning(const Pars* Parptr, const Arrays* Arrptr, int a, int b) {
  if (Arrptr->manning == nullptr) return Parptr->fpfric;
  return 0.5 * (Arrptr->manning[a] + Arrptr->manning[b]);
}

// Depth of water above the higher of the two terrain levels, capped.
inline double FlowDepth(double ya, double yb, double za, double zb, double cap) {
  return std::min(std::max(std::max(ya, yb) - std::max(za, zb), 0.0), cap);
}
