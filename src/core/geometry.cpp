/*
 * Maps edge-ring slots to boundary cells and faces, cutting the ring into runs of xsz, ysz, xsz
 * and ysz slots.
 */
#include "core/geometry.h"

Direction EdgeCell(const Pars* Parptr, int k, int* col, int* row) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  if (k < xsz) {
    *col = k;
    *row = 0;
    return DIR_N;
  }
  if (k < xsz + ysz) {
    *col = xsz - 1;
    *row = k - xsz;
    return DIR_E;
  }
  // Columns run backwards here: with xsz = 4 and ysz = 3, slot 7 is column 3 and slot 10 column 0.
  if (k < 2 * xsz + ysz) {
    *col = 2 * xsz + ysz - 1 - k;
    *row = ysz - 1;
    return DIR_S;
  }
  *col = 0;
  *row = 2 * (xsz + ysz) - 1 - k;
  return DIR_W;
}

void EdgeSideRange(const Pars* Parptr, Direction side, int* first, int* last) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  switch (side) {
    case DIR_N: *first = 0; *last = xsz; break;
    case DIR_E: *first = xsz; *last = xsz + ysz; break;
    case DIR_S: *first = xsz + ysz; *last = 2 * xsz + ysz; break;
    default: *first = 2 * xsz + ysz; *last = 2 * (xsz + ysz); break;
  }
}

int64_t EdgeFaceIndex(const Pars* Parptr, Direction side, int col, int row) {
  const int32_t xsz = Parptr->xsz;
  switch (side) {
    case DIR_N: return FaceIndex(col, 0, xsz);
    // East and south faces lie one past the last cell, hence index xsz or ysz.
    case DIR_E: return FaceIndex(xsz, row, xsz);
    case DIR_S: return FaceIndex(col, Parptr->ysz, xsz);
    default: return FaceIndex(0, row, xsz);
  }
}
