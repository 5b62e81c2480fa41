#include "subgrid/fpflow.h"

#include <cmath>

#include "subgrid/cuberoot.h"
#include <cstring>

namespace {

// Zeroes faces j + k of the previous range that the new range [d, e) no
// longer holds.
void ClearLeftFaces(int64_t o, int32_t k, int32_t b, int32_t c, int32_t d, int32_t e, double* q,
                    double* q2) {
  for (int32_t j = b < 0 ? 0 : b; j < d; j++) {
    q[o + j + k] = 0.0;
    if (q2 != nullptr) q2[o + j + k] = 0.0;
  }
  if (e == -1) return;
  for (int32_t j = e; j < c; j++) {
    q[o + j + k] = 0.0;
    if (q2 != nullptr) q2[o + j + k] = 0.0;
  }
}

// Local inertia on the faces between cells o + j and o + j + k, j in [d, e):
//   Q = (q0 - g dt A S) / (1 + dt gn2 |q0| / (hflow^(4/3) A)),  A = hflow width,
//   S = (yb - ya) / spacing, |Q| capped at max_froude sqrt(g hflow) A.
// Faces with hflow <= thr carry 0.  Written without branches on the
// formula so that the compiler may vectorise it; a dry face computes on a
// dummy depth of 1 and then takes 0.
void FaceFlows(int64_t o, int32_t k, int32_t b, int32_t c, int32_t d, int32_t e, double thr,
               double spacing, double width, double g, double dt, double max_froude,
               double* slope_row, const double* dem, const double* h, const double* gn2,
               double* q, double* q_fp) {
  ClearLeftFaces(o, k, b, c, d, e, q, q_fp);
  if (d < 0) d = 0;
  const double* __restrict dem_a = dem + o;
  const double* __restrict h_a = h + o;
  const double* __restrict dem_b = dem + o + k;
  const double* __restrict h_b = h + o + k;
  const double* __restrict gn2_f = gn2 + o + k;
  double* __restrict qf = q_fp + o + k;
  double* __restrict slope = slope_row;
  const int n = e - d;
  dem_a += d, h_a += d, dem_b += d, h_b += d, gn2_f += d, qf += d, slope += d;
  // Distinct arrays (the face arrays never overlap the cell arrays).
#pragma omp simd
  for (int j = 0; j < n; j++) {
    const double za = dem_a[j], zb = dem_b[j];
    const double ya = za + h_a[j], yb = zb + h_b[j];
    const double hflow = (ya > yb ? ya : yb) - (za > zb ? za : zb);
    const double hf = hflow > thr ? hflow : 1.0;
    const double S = (yb - ya) / spacing;
    const double A = hf * width;
    const double q0 = qf[j];
    const double Q = (q0 - g * dt * A * S) / (1.0 + dt * gn2_f[j] * std::fabs(q0) / (Pow43(hf) * A));
    const double Qmax = std::sqrt(g * hf) * max_froude * A;
    const double capped = Qmax > std::fabs(Q) ? Q : std::copysign(Qmax, Q);
    qf[j] = hflow > thr ? capped : 0.0;
    slope[j] = hflow > thr ? S : 0.0;
  }
  qf -= d;
  if (e > d) std::memcpy(q + o + k + d, qf + d, sizeof(double) * static_cast<size_t>(e - d));
}

}  // namespace

void SGC2_UpdateQx_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, double thr,
                       double dx, double dy, double g, double dt, double max_froude,
                       double* slope_row, const double* dem, const double* h,
                       const double* gn2_x, double* qx, double* qx_fp) {
  FaceFlows(o, 1, b, c, d, e, thr, dx, dy, g, dt, max_froude, slope_row, dem, h, gn2_x, qx, qx_fp);
}

void SGC2_UpdateQy_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, int32_t pitch,
                       double thr, double dx, double dy, double g, double dt, double max_froude,
                       double* slope_row, const double* dem, const double* h,
                       const double* gn2_y, double* qy, double* qy_fp) {
  FaceFlows(o, pitch, b, c, d, e, thr, dy, dx, g, dt, max_froude, slope_row, dem, h, gn2_y, qy,
            qy_fp);
}

// A face with Froude number |Q / (W hflow)| / sqrt(g hflow) above the
// threshold takes the Manning discharge Q = +-sqrt(|dy| / L) W hd^(5/3) / n,
// hd = min(hflow, max_flow_depth), from the wet side only.
void SGC2_DiffusiveRule_row(int64_t o, int32_t k, int32_t d, int32_t e, double thr,
                            double spacing, double width, double g, double froude_thresh,
                            double max_flow_depth, const double* dem, const double* h,
                            const double* n_face, double* q, double* q_fp) {
  for (int32_t j = d < 0 ? 0 : d; j < e; j++) {
    const int64_t a = o + j, b = a + k;
    const double ya = dem[a] + h[a], yb = dem[b] + h[b];
    const double hflow = FaceFlowDepth(dem, h, a, b);
    if (!(hflow > thr)) continue;
    const double u = q[b] / width / hflow;
    if (!(std::fabs(u) / std::sqrt(g * hflow) > froude_thresh)) continue;
    const double hd = hflow < max_flow_depth ? hflow : max_flow_depth;
    const double conveyance = width * std::pow(hd, 1.6666666666666667) / n_face[b];
    double Q = 0.0;
    if (ya > yb && h[a] > thr)
      Q = std::sqrt((ya - yb) / spacing) * conveyance;
    else if (yb > ya && h[b] > thr)
      Q = -std::sqrt((yb - ya) / spacing) * conveyance;
    q[b] = Q;
    q_fp[b] = Q;
  }
}

// v = Q / (w hflow) where Q != 0 and one side holds water above its surface.
void SGC2_UpdateVelocity_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, int32_t k,
                             double w, const double* h, const double* dem, const double* q,
                             double* v, double* v_max) {
  ClearLeftFaces(o, k, b, c, d, e, v, nullptr);
  for (int32_t j = d < 0 ? 0 : d; j < e; j++) {
    const int64_t a = o + j, f = a + k;
    double vel = 0.0;
    if (q[f] != 0.0 && (h[a] > 0.0 || h[f] > 0.0)) vel = q[f] / w / FaceFlowDepth(dem, h, a, f);
    v[f] = vel;
    const double speed = std::fabs(vel);
    if (!(v_max[f] >= speed)) v_max[f] = speed;
  }
}
