// Grid geometry of the model: cell and face counts, cell and face indices,
// and the edge ring that numbers the boundary cells.
//
// Cells are numbered row by row from the north-west corner, i + j * xsz.
// Face grids have rows of xsz + 1 entries: x face i + j * (xsz + 1) is the
// west face of cell (i, j) (the east face of the last column is i = xsz), and
// y face i + j * (xsz + 1) its north face (the south face of the last row is
// j = ysz).
#pragma once

#include <cstdint>

#include "core/records.h"

inline int64_t CellCount(const Pars* Parptr) {
  return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
}
// Entries of a face grid (one spare entry in every row and one spare row).
inline int64_t FaceCount(const Pars* Parptr) {
  return static_cast<int64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
}
inline int64_t CellIndex(int64_t i, int64_t j, int32_t xsz) { return i + j * xsz; }
// West x face and north y face of cell (i, j) share this entry.
inline int64_t FaceIndex(int64_t i, int64_t j, int32_t xsz) { return i + j * (xsz + 1); }

// Slots of the edge ring: one per boundary cell and side.
inline int64_t EdgeRingSize(const Pars* Parptr) {
  return 2 * (static_cast<int64_t>(Parptr->xsz) + Parptr->ysz);
}

// Grid cell (column, row) of edge-ring slot k, numbered clockwise from the
// north-west corner (north row west to east, east column top down, south row
// east to west, west column bottom up).  Returns the side of the slot.
Direction EdgeCell(const Pars* Parptr, int k, int* col, int* row);

// Ring slots [first, last) of one side (DIR_N, DIR_E, DIR_S or DIR_W).
void EdgeSideRange(const Pars* Parptr, Direction side, int* first, int* last);

// The face of cell (col, row) on the domain edge of `side`: an entry of the
// y face grids for DIR_N and DIR_S, of the x face grids for DIR_E and DIR_W.
int64_t EdgeFaceIndex(const Pars* Parptr, Direction side, int col, int row);
