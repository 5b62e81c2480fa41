// Routing of shallow water on steep faces along the flow-direction map in
// the sub-grid path: the routing rates of the faces, the routing rule that
// replaces the inertial discharge of a steep face, and the correction of
// routed discharges that would drain their source.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Row j of route_rate_x and face row j + 1 of route_rate_y (S entries
// each): -1 / t of the first cell (west or upper) when it stands higher and
// the map sends it into the second, +1 / t of the second in the opposite
// case, 0 otherwise.  Reads Arrays.DEM, route_target and route_time.
void InitRoutingStructure_row(double* route_rate_x, double* route_rate_y, int32_t j, int has_row_below,
                              int32_t xsz, int32_t S, const Arrays* Arrptr);

// Values of the routing rule that are the same for every face of a step.
struct RouteStep {
  double dt;
  double slope_threshold;  // Pars.routesfthresh
};

// The routing rule over the faces between cells o + j and o + j + k, j in
// [d, e), right after their discharge kernel left each face's water-surface
// slope in slope_row[j]: a face steeper than the threshold across which the
// map drains the higher cell carries area D min(rate, 1 / dt) instead, D
// the water of the source above the other cell's surface (at most its
// depth).  The columns of the routed faces go to cols; returns their number.
int32_t SGC2_RouteFlow_row(int64_t o, int32_t k, int32_t d, int32_t e, double area, const RouteStep* step,
                           const double* slope_row, const double* rate, const double* dem, const double* h,
                           double* q, double* q_fp, int32_t* cols);

// The routed x faces of row r (first) and y faces below it: a routed
// discharge that, with the source's other outflows, would take more than
// the source holds in the step is cut by those outflows, never below 0.
// Only the totals qx, qy change.
void SGC2_CorrectRouteFlowX_row(int32_t r, int32_t xsz, int32_t pitch, double dt, const RouteDynamicList* routes,
                                const double* volume, double* qx, const double* qy);
void SGC2_CorrectRouteFlowY_row(int32_t r, int32_t ysz, int32_t pitch, double dt, const RouteDynamicList* routes,
                                const double* volume, const double* qx, double* qy);

// Corrects the routed faces of every row; called by every thread of the
// step's parallel region.  The x faces of all rows first, then the y faces
// below the even rows, then those below the odd rows, each pass after a
// barrier: no correction reads a face that another thread writes at the
// same time, and the order does not depend on how the rows are shared out.
void CorrectRoutedFlows(SubGridModel* model, double dt);
