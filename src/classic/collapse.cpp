#include "classic/collapse.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"

namespace {

// The four face discharges of cell (i, j): west, east, north, south.
struct CellFlows {
  double west, east, north, south;
};

CellFlows FlowsOf(const Arrays* Arrptr, int i, int j, int xsz) {
  const int64_t f = FaceIndex(i, j, xsz);
  return {Arrptr->Qx[f], Arrptr->Qx[f + 1], Arrptr->Qy[f], Arrptr->Qy[f + xsz + 1]};
}

bool Finite(const CellFlows& q) {
  return std::isfinite(q.west) && std::isfinite(q.east) && std::isfinite(q.north) &&
         std::isfinite(q.south);
}

// Flow speed plus wave speed of a wet cell of width dx.
double CellWaveSpeed(const CellFlows& q, double h, double dx, double g) {
  const double u = std::max(std::fabs(q.west), std::fabs(q.east)) / (h * dx);
  const double v = std::max(std::fabs(q.north), std::fabs(q.south)) / (h * dx);
  return std::sqrt(u * u + v * v) + std::sqrt(g * h);
}

LimitingCell CellAt(const Pars* Parptr, int i, int j, double h, double speed) {
  return {
      i, j,    Parptr->xllcorner + (i + 0.5) * Parptr->dx, Parptr->top_y - (j + 0.5) * Parptr->dx,
      h, speed};
}

}  // namespace

LimitingCell FindLimitingCell(const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  LimitingCell fastest{-1, -1, 0.0, 0.0, 0.0, 0.0};
  for (int j = 0; j < Parptr->ysz; j++) {
    for (int i = 0; i < xsz; i++) {
      const double h = Arrptr->H[CellIndex(i, j, xsz)];
      const CellFlows q = FlowsOf(Arrptr, i, j, xsz);
      if (!std::isfinite(h) || !Finite(q)) return CellAt(Parptr, i, j, h, NAN);
      if (!(h > Solverptr->depththresh)) continue;
      const double speed = CellWaveSpeed(q, h, Parptr->dx, Solverptr->g);
      if (fastest.col < 0 || speed > fastest.speed) fastest = CellAt(Parptr, i, j, h, speed);
    }
  }
  return fastest;
}
