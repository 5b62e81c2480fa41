/*
 * Describes the classic grids in one view and leaves the search itself to the shared routine.
 */
#include "classic/collapse.h"

LimitingCell FindLimitingCell(const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr) {
  // Face rows hold xsz + 1 entries against xsz for depths, so the two strides are given
  // separately.
  const FlowGridView grid{Arrptr->H,  nullptr,    Parptr->xsz,       Arrptr->Qx,
                          Arrptr->Qy, Parptr->xsz + 1, Parptr->xsz, Parptr->ysz,
                          Parptr->dx, Parptr->xllcorner, Parptr->top_y};
  return FindFastestCell(&grid, Solverptr->depththresh, Solverptr->g);
}
