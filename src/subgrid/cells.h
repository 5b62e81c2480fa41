// Sub-grid cells (cells holding a channel) and the channel flows between
// neighbouring sub-grid cells, stored row by row.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// The channel that governs the section across the face between entries
// 2s and 2s + 1 of a cell list: the narrower of the two (the second on a
// tie), with its bank-full depth.
struct ChannelSection {
  double width, bankfull;
};
inline ChannelSection NarrowerChannel(const SubGridCellInfo* c, int32_t s) {
  const int64_t ea = 2 * static_cast<int64_t>(s), eb = ea + 1;
  const double wa = c->SGCwidth[ea], wb = c->SGCwidth[eb];
  return wb > wa ? ChannelSection{wa, c->bankfull_depth[ea]} : ChannelSection{wb, c->bankfull_depth[eb]};
}
// The higher of the channel beds of entries 2s and 2s + 1.
inline double HigherBed(const SubGridCellInfo* c, int32_t s) {
  const int64_t ea = 2 * static_cast<int64_t>(s), eb = ea + 1;
  const double ba = c->DEM[ea] - c->bankfull_depth[ea], bb = c->DEM[eb] - c->bankfull_depth[eb];
  return ba > bb ? ba : bb;
}

void AllocateSubGridCellInfo(int32_t n, SubGridCellInfo* info);
// Fills entry `entry` of info from cell (column, row).
void CopyToSubGridCellInfo(int32_t S, int32_t entry, int32_t column, int32_t row,
                           SubGridCellInfo* info, const Pars* Parptr, const Arrays* Arrptr,
                           const SGCprams* SGCptr);
// Counts and fills the cells and flows of every row; face_flow_x/y map each padded face to its
// flow slot (-1 none).
void InitSubGridStructureByRows(SubGridState* state, SubGridRowList* rows, int32_t S, double g,
                                int32_t* face_flow_x, int32_t* face_flow_y,
                                const States* Statesptr, const Pars* Parptr,
                                const Arrays* Arrptr, const SGCprams* SGCptr, int verbose);
