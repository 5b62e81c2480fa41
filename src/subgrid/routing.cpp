#include "subgrid/routing.h"

#include <algorithm>
#include <cmath>

namespace {

// Signed routing rate of the face between classic cells a (first) and b.
double RouteRate(const Arrays* Arrptr, int64_t a, int64_t b) {
  const double* dem = Arrptr->DEM;
  const int32_t* target = Arrptr->route_target;
  if (dem[a] > dem[b] && target[a] == b) return -1.0 / Arrptr->route_time[a];
  if (dem[a] < dem[b] && target[b] == a) return 1.0 / Arrptr->route_time[b];
  return 0.0;
}

// The rate of a face, no faster than emptying the routable water in one step.
inline double UsedRate(double rate, double dt) { return dt * rate > 1.0 ? 1.0 / dt : rate; }

}  // namespace

void InitRoutingStructure_row(double* route_rate_x, double* route_rate_y, int32_t j, int has_row_below,
                              int32_t xsz, int32_t S, const Arrays* Arrptr) {
  double* rx = route_rate_x + static_cast<int64_t>(j) * S;
  double* ry = route_rate_y + static_cast<int64_t>(j + 1) * S;
  std::fill(rx, rx + S, 0.0);
  std::fill(ry, ry + S, 0.0);
  const int64_t r0 = static_cast<int64_t>(j) * xsz;
  for (int32_t i = 0; i + 1 < xsz; i++) rx[i + 1] = RouteRate(Arrptr, r0 + i, r0 + i + 1);
  if (has_row_below != 1) return;
  for (int32_t i = 0; i < xsz; i++) ry[i] = RouteRate(Arrptr, r0 + i, r0 + xsz + i);
}

// The source's routable water D = min(h_s, y_s - (z_o + max(0, h_o))) moves
// at the face's rate: Q = area max(0, D) rate, towards the other cell.
int32_t SGC2_RouteFlow_row(int64_t o, int32_t k, int32_t d, int32_t e, double area, const RouteStep* step,
                           const double* slope_row, const double* rate, const double* dem, const double* h,
                           double* q, double* q_fp, int32_t* cols) {
  int32_t n = 0;
  for (int32_t j = d < 0 ? 0 : d; j < e; j++) {
    const double s = slope_row[j];
    if (!(std::fabs(s) > step->slope_threshold)) continue;
    const int64_t a = o + j, b = a + k, f = b;
    const double face_rate = rate[f];
    double Q = 0.0;
    if (s > 0.0 && face_rate > 0.0) {
      const double yb = dem[b] + h[b];
      const double D = std::min(h[b], yb - (dem[a] + std::max(0.0, h[a])));
      Q = -area * std::max(0.0, D) * UsedRate(face_rate, step->dt);
    } else if (s < 0.0 && face_rate < 0.0) {
      const double ya = dem[a] + h[a];
      const double D = std::min(h[a], ya - (dem[b] + std::max(0.0, h[b])));
      Q = area * std::max(0.0, D) * UsedRate(-face_rate, step->dt);
    } else {
      continue;
    }
    cols[n++] = j;
    q[f] = Q;
    q_fp[f] = Q;
  }
  return n;
}

// Other outflows of the source: west / east faces along the row (not the
// edge face in the face's own direction) and the north and south faces.
void SGC2_CorrectRouteFlowX_row(int32_t r, int32_t xsz, int32_t pitch, double dt, const RouteDynamicList* routes,
                                const double* volume, double* qx, const double* qy) {
  const int64_t o = static_cast<int64_t>(r) * pitch;
  const int32_t* cols = routes->route_cols_x + o;
  for (int32_t k = 0; k < routes->route_count_x[r]; k++) {
    const int32_t j = cols[k];
    const int64_t a = o + j, f = a + 1;
    const double Q = qx[f];
    if (Q > 0.0) {
      const double west = j > 0 && qx[a] < 0.0 ? qx[a] : 0.0;
      const double north = std::min(qy[a], 0.0);
      const double south = std::max(qy[a + pitch], 0.0);
      const double other = south - north - west;
      if (dt * (Q + other) > volume[a]) qx[f] = std::max(Q - other, 0.0);
    } else {
      const int64_t b = a + 1;
      const double east = j < xsz - 2 && qx[a + 2] > 0.0 ? qx[a + 2] : 0.0;
      const double north = std::min(qy[b], 0.0);
      const double south = std::max(qy[b + pitch], 0.0);
      const double other = east - north + south;
      if (dt * (other - Q) > volume[b]) qx[f] = std::min(Q + other, 0.0);
    }
  }
}

void SGC2_CorrectRouteFlowY_row(int32_t r, int32_t ysz, int32_t pitch, double dt, const RouteDynamicList* routes,
                                const double* volume, const double* qx, double* qy) {
  const int64_t o = static_cast<int64_t>(r) * pitch;
  const int32_t* cols = routes->route_cols_y + o;
  for (int32_t k = 0; k < routes->route_count_y[r]; k++) {
    const int32_t j = cols[k];
    const int64_t a = o + j, b = a + pitch, f = b;
    const double Q = qy[f];
    if (Q > 0.0) {
      const double north = r > 0 && qy[a] < 0.0 ? qy[a] : 0.0;
      const double west = std::min(qx[a], 0.0);
      const double east = std::max(qx[a + 1], 0.0);
      const double other = east - west - north;
      if (dt * (Q + other) > volume[a]) qy[f] = std::max(Q - other, 0.0);
    } else {
      const double south = r < ysz - 2 && qy[b + pitch] > 0.0 ? qy[b + pitch] : 0.0;
      const double west = std::min(qx[b], 0.0);
      const double east = std::max(qx[b + 1], 0.0);
      const double other = south - west + east;
      if (dt * (other - Q) > volume[b]) qy[f] = std::min(Q + other, 0.0);
    }
  }
}

void CorrectRoutedFlows(SubGridModel* model, double dt) {
  SubGridGrids* g = &model->grid;
  const WetDryRowBound* bd = &model->bounds;
  const RouteDynamicList* routes = &model->routes;
  const int32_t blocks = bd->block_count;
  // An x correction reads the x faces of its own row and the y faces above
  // and below it, which no x correction writes.
#pragma omp for schedule(static)
  for (int32_t b = 0; b < blocks; b++)
    for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++)
      SGC2_CorrectRouteFlowX_row(r, g->xsz, g->pitch, dt, routes, g->volume, g->qx, g->qy);
  // The y faces below row r read the y faces below rows r - 1 and r + 1:
  // rows of one parity at a time.
  for (int32_t parity = 0; parity < 2; parity++) {
#pragma omp for schedule(static)
    for (int32_t b = 0; b < blocks; b++)
      for (int32_t r = bd->blocks[b].first; r < bd->blocks[b].end; r++)
        if (r % 2 == parity) SGC2_CorrectRouteFlowY_row(r, g->ysz, g->pitch, dt, routes, g->volume, g->qx, g->qy);
  }
}
