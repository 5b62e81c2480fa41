#include "input/flowdir.h"

#include <cmath>

#include "core/geometry.h"
#include "core/memory.h"

namespace {

// The four neighbours of a cell in the order they are tried.
constexpr Direction kSides[4] = {DIR_N, DIR_E, DIR_S, DIR_W};

// The structure on the face crossed by a move from cell (i, j) towards
// side, or -1.
int32_t WeirOnFace(const Arrays* Arrptr, int32_t i, int32_t j, int32_t xsz, Direction side) {
  const int64_t stride = xsz + 1;
  switch (side) {
    case DIR_N: return Arrptr->weir_id_y ? Arrptr->weir_id_y[i + j * stride] : -1;
    case DIR_E: return Arrptr->weir_id_x ? Arrptr->weir_id_x[i + 1 + j * stride] : -1;
    case DIR_S: return Arrptr->weir_id_y ? Arrptr->weir_id_y[i + (j + 1) * stride] : -1;
    default: return Arrptr->weir_id_x ? Arrptr->weir_id_x[i + j * stride] : -1;
  }
}

// Routes one cell: the first of N, E, S, W that is lowest of the four and
// strictly below the cell.  Travel time d / v, with v = routingspeed, or
// v = routingspeed * sqrt(drop / d) for slope-dependent routing.
void RouteCell(const Pars* Parptr, Arrays* Arrptr, const States* Statesptr, int32_t i, int32_t j) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const int64_t c = i + static_cast<int64_t>(j) * xsz;
  const double* DEM = Arrptr->DEM;
  const double z = DEM[c];
  Arrptr->route_target[c] = static_cast<int32_t>(c);
  if (z == kWallElevation) return;

  const int64_t neighbour[4] = {c - xsz, c + 1, c + xsz, c - 1};
  const bool inside[4] = {j > 0, i < xsz - 1, j < ysz - 1, i > 0};
  double level[4];
  for (int d = 0; d < 4; d++) level[d] = inside[d] ? DEM[neighbour[d]] : kWallElevation;
  const double lowest = fmin(fmin(level[0], level[1]), fmin(level[2], level[3]));
  int dir = -1;
  for (int d = 0; d < 4 && dir < 0; d++)
    if (level[d] == lowest && level[d] < z) dir = d;
  if (dir < 0) return;
  // Terrain above the wall level can pick an off-grid side (1e10); its
  // water stays rather than going to an index outside the grid or wrapping
  // onto the next row.
  if (!inside[dir]) return;
  const Direction side = kSides[dir];
  if (Statesptr->weirs == 1 && WeirOnFace(Arrptr, i, j, xsz, side) != -1) return;

  const bool ns = side == DIR_N || side == DIR_S;
  const double d = Statesptr->latlong == 1 ? (ns ? Arrptr->cell_dy[c] : Arrptr->cell_dx[c]) : Parptr->dx;
  double v = Parptr->routingspeed;
  if (Statesptr->dist_routing == 1) v *= sqrt((z - level[dir]) / d);
  Arrptr->route_target[c] = static_cast<int32_t>(neighbour[dir]);
  Arrptr->route_time[c] = d / v;
  if (Statesptr->SGC == 1 && Arrptr->SGCwidth[c] > 0.0) Arrptr->route_target[c] = static_cast<int32_t>(c);
}

}  // namespace

void FlowDirDEM(const Pars* Parptr, Arrays* Arrptr, const States* Statesptr,
                const BoundCs* BCptr) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const int64_t n = CellCount(Parptr);
  Arrptr->route_time = memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(n));
  if (Arrptr->route_target == nullptr) Arrptr->route_target = memory_allocate_int_legacy(static_cast<uint64_t>(n));
  for (int32_t j = 0; j < ysz; j++)
    for (int32_t i = 0; i < xsz; i++) RouteCell(Parptr, Arrptr, Statesptr, i, j);

  // Cells that carry a boundary condition keep their water.
  if (BCptr->edge_type != nullptr)
    for (int32_t k = 0; k < EdgeRingSize(Parptr); k++)
      if (BCptr->edge_type[k] != BC_NONE) {
        int32_t i = 0, j = 0;
        EdgeCell(Parptr, k, &i, &j);
        const int64_t c = i + static_cast<int64_t>(j) * xsz;
        Arrptr->route_target[c] = static_cast<int32_t>(c);
      }
  for (int32_t p = 0; p < BCptr->point_count; p++) {
    const int32_t i = BCptr->point_col[p], j = BCptr->point_row[p];
    if (i >= 0 && i < xsz && j >= 0 && j < ysz) {
      const int64_t c = i + static_cast<int64_t>(j) * xsz;
      Arrptr->route_target[c] = static_cast<int32_t>(c);
    }
  }
  if (Statesptr->SGC == 0) Arrptr->route_buffer = memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(n));
}
