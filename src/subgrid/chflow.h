// Sub-grid channel flows: the local-inertia discharge of every channel
// between two neighbouring channel cells of one row, merged into the face
// totals, and the channel velocities for output.
#pragma once

#include <cstdint>

#include "subgrid/structures.h"

// Channel discharges of the flows of row r (state.flow_q, flow_share), then
// the face totals qx / qy of their faces; widens bounds->flow[r] to every
// first cell that carries water.
void ProcessSubGridQBlock(int32_t r, int32_t pitch, double thr, double dt, double g,
                          const SubGridRowList* rows, SubGridState* state, const double* h,
                          WetDryRowBound* bounds, double* qx, double* qy, double* qx_fp,
                          double* qy_fp, double max_froude);

// Channel velocities of the flows of row r (state.flow_v); a flow with no
// discharge keeps its last velocity.
void SGC2_UpdateVelocitySubGrid_block(int32_t r, double thr, const SubGridRowList* rows,
                                      SubGridState* state, const double* h);
