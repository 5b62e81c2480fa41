// Floodplain face flows of the sub-grid path: the local-inertia discharge of
// every face next to a wet cell of one row, the diffusive rule that replaces
// supercritical discharges, and the face velocities for output.
//
// The x and y twins share one kernel: for a face between cell a = o + j and
// cell b = o + j + k (k = 1 for the x faces of a row, pitch for the y faces
// below it) the face entry is b.  Columns j in [d, e) are computed; faces of
// the previous range [b, d) and [e, c) (the latter only when e != -1) are
// cleared.
#pragma once

#include <cstdint>

// Water depth above the higher floodplain surface of the face between a and b.
inline double FaceFlowDepth(const double* dem, const double* h, int64_t a, int64_t b) {
  const double ya = dem[a] + h[a], yb = dem[b] + h[b];
  return (ya > yb ? ya : yb) - (dem[a] > dem[b] ? dem[a] : dem[b]);
}

// x faces of the row at offset o; dx is the spacing along the flow, dy the
// face width.  The slope of each face goes to slope_row[j].
void SGC2_UpdateQx_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, double thr,
                       double dx, double dy, double g, double dt, double max_froude,
                       double* slope_row, const double* dem, const double* h,
                       const double* gn2_x, double* qx, double* qx_fp);

// y faces between the row at offset o and the row below it.
void SGC2_UpdateQy_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, int32_t pitch,
                       double thr, double dx, double dy, double g, double dt, double max_froude,
                       double* slope_row, const double* dem, const double* h,
                       const double* gn2_y, double* qy, double* qy_fp);

// Diffusive rule over the faces just computed: a face whose Froude number is
// above froude_thresh takes the Manning discharge of its water-surface slope
// instead.  spacing is the distance along the flow, width the face width
// (the same pair the inertial discharge used).
void SGC2_DiffusiveRule_row(int64_t o, int32_t k, int32_t d, int32_t e, double thr,
                            double spacing, double width, double g, double froude_thresh,
                            double max_flow_depth, const double* dem, const double* h,
                            const double* n_face, double* q, double* q_fp);

// Face velocities Q / (w hflow) of the faces [d, e) and the running maximum
// speed; faces that left the range get velocity 0.
void SGC2_UpdateVelocity_row(int64_t o, int32_t b, int32_t c, int32_t d, int32_t e, int32_t k,
                             double w, const double* h, const double* dem, const double* q,
                             double* v, double* v_max);
