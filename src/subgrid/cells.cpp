/*
 * Builds the row-by-row lists of channel cells and channel flows that the sub-grid kernels sweep.
 * InitSubGridStructureByRows counts both per row, gives every row the same number of slots, then
 * fills the cells and after them the flows. That order is needed because a flow looks up the slots
 * of both its cells, and the second may lie in the next row. Slots of row j start at j *
 * row_stride; those beyond the row's counts stay cleared.
 */
#include "subgrid/cells.h"

#include <algorithm>
#include <cstdio>

#include "core/memory.h"
#include "core/threads.h"
#include "subgrid/geometry.h"

namespace {

template <typename T>
T* Allocate(int64_t n) {
  return static_cast<T*>(memory_allocate(static_cast<uint64_t>(n) * sizeof(T)));
}

// Index into the input rasters, whose rows are xsz long. It differs from SubGridCellInfo::index,
// which uses the row stride S.
int64_t Cell(const Pars* Parptr, int32_t i, int32_t j) {
  return i + static_cast<int64_t>(j) * Parptr->xsz;
}

// A cell with a channel on terrain (not a wall).
bool IsSubGridCell(const Pars* Parptr, const Arrays* Arrptr, int32_t i, int32_t j) {
  const int64_t c = Cell(Parptr, i, j);
  return Arrptr->SGCwidth[c] > 0.0 && Arrptr->DEM[c] < kWallElevation;
}

// Counting and filling share these two tests, so the slots laid out from the
// counts are the slots filled.  A weir or bridge on the face blocks the flow.
bool HasXFlow(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int32_t i,
              int32_t j) {
  // The last column has no eastern neighbour, so domain edge faces get no flow slot. Callers have
  // already tested cell (i, j) itself.
  if (i >= Parptr->xsz - 1 || !IsSubGridCell(Parptr, Arrptr, i + 1, j)) return false;
  // Face rows hold xsz + 1 entries and the face east of column i is i + 1: with xsz = 10, cell (3,
  // 2) gives 2 * 11 + 4 = 26.
  const int64_t face = static_cast<int64_t>(j) * (Parptr->xsz + 1) + i + 1;
  return Statesptr->weirs != 1 || Arrptr->weir_id_x[face] == -1;
}

bool HasYFlow(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int32_t i,
              int32_t j) {
  if (j >= Parptr->ysz - 1 || !IsSubGridCell(Parptr, Arrptr, i, j + 1)) return false;
  // The same row length of xsz + 1 applies to y faces, and the face south of row j is in face row
  // j + 1: cell (3, 2) gives 3 * 11 + 3 = 36.
  const int64_t face = static_cast<int64_t>(j + 1) * (Parptr->xsz + 1) + i;
  return Statesptr->weirs != 1 || Arrptr->weir_id_y[face] == -1;
}

// 9 becomes 16, 8 stays 8, and 0 stays 0 for a grid without channels.
int32_t RoundUpTo8(int32_t n) { return (n + 7) / 8 * 8; }

// Friction of a channel flow: with a channel n grid g n_a n_b; otherwise g n^2 of the
// first cell's class (SGCprams.n already holds n^2).
double FlowFriction(double g, int64_t a, int64_t b, const Arrays* Arrptr, const SGCprams* SGCptr) {
  // The product takes the place of n^2: 0.03 and 0.04 give g * 0.0012, and equal values give g
  // n^2.
  if (Arrptr->sgc_manning != nullptr) return g * Arrptr->sgc_manning[a] * Arrptr->sgc_manning[b];
  return g * SGCptr->n[Arrptr->sgc_group[a]];
}

// Column and row of the first cell (a) and of its east or south neighbour (b). A positive flow_q
// runs from a to b.
struct FlowEnds {
  int32_t ai, aj, bi, bj;
};

// Fills flow slot s between cells a (first) and b, along x when along_x.
void FillFlow(int32_t s, const FlowEnds& f, bool along_x, int32_t S, double g,
              const int32_t* cell_slot, SubGridState* state, SubGridRowList* rows,
              int32_t* face_flow_x, int32_t* face_flow_y, const Pars* Parptr,
              const Arrays* Arrptr, const SGCprams* SGCptr) {
  const int64_t a = Cell(Parptr, f.ai, f.aj), b = Cell(Parptr, f.bi, f.bj);
  // Cell sizes are read at column 0 of the first cell's row, so a y flow uses the sizes of row aj
  // alone.
  const int64_t first = Cell(Parptr, 0, f.aj);
  const double dx = Arrptr->cell_dx[first], dy = Arrptr->cell_dy[first];
  const double along = along_x ? dx : dy;
  state->flow_q[s] = 0.0;
  state->flow_share[s] = 0.0;
  state->flow_v[s] = 0.0;
  // Only faces with a flow are written, so the caller has to put -1 in both maps beforehand.
  if (along_x)
    face_flow_x[static_cast<int64_t>(f.aj) * S + f.ai + 1] = s;
  else
    face_flow_y[static_cast<int64_t>(f.aj + 1) * S + f.ai] = s;
  const double ma = SGCptr->m[Arrptr->sgc_group[a]], mb = SGCptr->m[Arrptr->sgc_group[b]];
  // The cell size scaled by the mean m of the two groups: 100 with m of 1.0 and 1.4 gives 120.
  rows->flow_length[s] = 0.5 * along * (ma + mb);
  rows->flow_gn2[s] = FlowFriction(g, a, b, Arrptr, SGCptr);
  rows->flow_width[s] = along_x ? dy : dx;
  // ProcessSubGridQBlock relies on a being the even entry: it takes the sign of the slope from
  // this order and tells x from y flows by the index difference.
  CopyToSubGridCellInfo(S, 2 * s, f.ai, f.aj, &rows->flow_cells, Parptr, Arrptr, SGCptr);
  CopyToSubGridCellInfo(S, 2 * s + 1, f.bi, f.bj, &rows->flow_cells, Parptr, Arrptr, SGCptr);
  // Both ends passed IsSubGridCell, so neither slot is -1.
  const int32_t slot_a = cell_slot[a], slot_b = cell_slot[b];
  rows->flow_cell_slots[2 * s] = slot_a;
  rows->flow_cell_slots[2 * s + 1] = slot_b;
  if (along_x) {
    rows->lookup[slot_a].east = s;
    rows->lookup[slot_b].west = s;
  } else {
    // slot_b lies in the next row, which another thread may be filling. That thread sets only the
    // other three directions of this entry, so no field is written twice.
    rows->lookup[slot_a].south = s;
    rows->lookup[slot_b].north = s;
  }
}

// Entry of a cell list that holds no cell: indices -1, values 0.
void ClearCellEntry(int64_t e, SubGridCellInfo* info) {
  info->x[e] = info->y[e] = info->index[e] = info->group[e] = -1;
  info->wide[e] = 0;
  info->row_area[e] = info->DEM[e] = info->SGCwidth[e] = info->bankfull_depth[e] = 0.0;
  info->bankfull_volume[e] = info->volume_coef[e] = info->volume_exponent[e] = info->surface_share[e] = 0.0;
}

// The E slots of row j before they are filled, so that kernels that sweep whole
// rows of slots read defined values.
void ClearRowSlots(int32_t j, int32_t E, SubGridState* state, SubGridRowList* rows) {
  // The -1 entries are no valid subscripts, so a loop that follows index or flow_cell_slots must
  // stop at the row's count.
  for (int64_t s = static_cast<int64_t>(j) * E; s < static_cast<int64_t>(j + 1) * E; s++) {
    state->flow_q[s] = state->flow_share[s] = state->flow_v[s] = 0.0;
    rows->flow_length[s] = rows->flow_gn2[s] = rows->flow_width[s] = 0.0;
    rows->flow_cell_slots[2 * s] = rows->flow_cell_slots[2 * s + 1] = -1;
    rows->lookup[s] = SubGridFlowLookup{-1, -1, -1, -1};
    ClearCellEntry(s, &rows->cells);
    ClearCellEntry(2 * s, &rows->flow_cells);
    ClearCellEntry(2 * s + 1, &rows->flow_cells);
  }
}

}  // namespace

void AllocateSubGridCellInfo(int32_t n, SubGridCellInfo* info) {
  info->count = n;
  info->x = Allocate<int32_t>(n);
  info->y = Allocate<int32_t>(n);
  info->index = Allocate<int32_t>(n);
  info->row_area = Allocate<double>(n);
  info->DEM = Allocate<double>(n);
  info->SGCwidth = Allocate<double>(n);
  info->bankfull_depth = Allocate<double>(n);
  info->bankfull_volume = Allocate<double>(n);
  info->volume_coef = Allocate<double>(n);
  info->volume_exponent = Allocate<double>(n);
  info->surface_share = Allocate<double>(n);
  info->group = Allocate<int32_t>(n);
  info->wide = Allocate<int32_t>(n);
}

void CopyToSubGridCellInfo(int32_t S, int32_t entry, int32_t column, int32_t row,
                           SubGridCellInfo* info, const Pars* Parptr, const Arrays* Arrptr,
                           const SGCprams* SGCptr) {
  const int64_t c = Cell(Parptr, column, row);
  // Areas and sizes are taken from column 0, as all cells of a row share them.
  const int64_t first = Cell(Parptr, 0, row);
  const int32_t group = Arrptr->sgc_group[c];
  info->x[entry] = column;
  info->y[entry] = row;
  // Position in the depth array h: with S = 12, cell (3, 2) gives 27.
  info->index[entry] = column + S * row;
  info->row_area[entry] = Arrptr->cell_areas[first];
  info->DEM[entry] = Arrptr->DEM[c];
  info->SGCwidth[entry] = Arrptr->SGCwidth[c];
  // A cell without a channel may mark its bank-full depth as no data: it has none.
  const double bank = Arrptr->sgc_bankfull[c];
  info->bankfull_depth[entry] = bank == kNoData ? 0.0 : bank;
  info->bankfull_volume[entry] = Arrptr->sgc_bankfull_volume[c];
  info->volume_coef[entry] = Arrptr->sgc_volume_coef[c];
  info->volume_exponent[entry] = VolumeExponent(SGCptr->type[group], SGCptr->sl[group]);
  info->surface_share[entry] = SurfaceShare(SGCptr->type[group]);
  info->group[entry] = group;
  // Despite its name this is the mean of the two cell sides: 100 and 80 give 90, and a channel at
  // least that wide counts as wide.
  const double half_size = 0.5 * (Arrptr->cell_dx[first] + Arrptr->cell_dy[first]);
  info->wide[entry] = Arrptr->SGCwidth[c] >= half_size ? 1 : 0;
}

void InitSubGridStructureByRows(SubGridState* state, SubGridRowList* rows, int32_t S, double g,
                                int32_t* face_flow_x, int32_t* face_flow_y,
                                const States* Statesptr, const Pars* Parptr,
                                const Arrays* Arrptr, const SGCprams* SGCptr, int verbose) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  if (verbose == 1) printf("Init Sub Grid...\t");
  const int64_t cells = static_cast<int64_t>(xsz) * ysz;
  int32_t* cell_slot = Allocate<int32_t>(cells);
  // Maps each raster cell to its slot; -1 marks a cell without a channel.
  std::fill(cell_slot, cell_slot + cells, -1);
  rows->row_count = Allocate<int32_t>(ysz);
  rows->cell_count = Allocate<int32_t>(ysz);

  // Counting pass, one thread.
  int32_t most_cells = 0, most_flows = 0, total_cells = 0, total_flows = 0;
  for (int32_t j = 0; j < ysz; j++) {
    int32_t row_cells = 0, row_flows = 0;
    for (int32_t i = 0; i < xsz; i++) {
      if (!IsSubGridCell(Parptr, Arrptr, i, j)) continue;
      row_cells++;
      if (HasXFlow(Statesptr, Parptr, Arrptr, i, j)) row_flows++;
      // A y flow counts in the row of its first cell, so a row can hold more flows than cells:
      // three adjacent cells with channels below them all give 2 + 3 = 5.
      if (HasYFlow(Statesptr, Parptr, Arrptr, i, j)) row_flows++;
    }
    rows->cell_count[j] = row_cells;
    rows->row_count[j] = row_flows;
    most_cells = std::max(most_cells, row_cells);
    most_flows = std::max(most_flows, row_flows);
    total_cells += row_cells;
    total_flows += row_flows;
  }

  // Cells and flows share one stride, so it must fit the larger count: at most 5 cells and 9 flows
  // in a row give 16.
  const int32_t E = RoundUpTo8(std::max(most_cells, most_flows));
  rows->row_stride = E;
  const int64_t slots = static_cast<int64_t>(ysz) * E;
  state->flow_q = Allocate<double>(slots);
  state->flow_share = Allocate<double>(slots);
  state->flow_v = Allocate<double>(slots);
  rows->flow_length = Allocate<double>(slots);
  rows->flow_gn2 = Allocate<double>(slots);
  rows->flow_width = Allocate<double>(slots);
  rows->flow_cell_slots = Allocate<int32_t>(2 * slots);
  AllocateSubGridCellInfo(static_cast<int32_t>(2 * slots), &rows->flow_cells);
  rows->lookup = Allocate<SubGridFlowLookup>(slots);
  AllocateSubGridCellInfo(static_cast<int32_t>(slots), &rows->cells);
  // Replaces the slot count with the number of real cells. These are not contiguous, so loops have
  // to go row by row with cell_count.
  rows->cells.count = total_cells;

  // Cells of each row in column order.
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz; j++) {
      ClearRowSlots(j, E, state, rows);
      int32_t k = 0;
      for (int32_t i = 0; i < xsz; i++) {
        if (!IsSubGridCell(Parptr, Arrptr, i, j)) continue;
        // Cells are packed from the start of the row: with E = 16, the third channel cell of row 2
        // gets slot 34.
        const int32_t c = j * E + k;
        cell_slot[Cell(Parptr, i, j)] = c;
        CopyToSubGridCellInfo(S, c, i, j, &rows->cells, Parptr, Arrptr, SGCptr);
        k++;
      }
    }
  });

  // Flows of each row: per cell in column order, its x flow east, then its y flow south.
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz; j++) {
      // Next free flow slot of the row; it ends at row_count[j].
      int32_t H = 0;
      for (int32_t i = 0; i < xsz; i++) {
        if (!IsSubGridCell(Parptr, Arrptr, i, j)) continue;
        if (HasXFlow(Statesptr, Parptr, Arrptr, i, j)) {
          FillFlow(j * E + H, FlowEnds{i, j, i + 1, j}, true, S, g, cell_slot, state, rows,
                   face_flow_x, face_flow_y, Parptr, Arrptr, SGCptr);
          H++;
        }
        if (HasYFlow(Statesptr, Parptr, Arrptr, i, j)) {
          FillFlow(j * E + H, FlowEnds{i, j, i, j + 1}, false, S, g, cell_slot, state, rows,
                   face_flow_x, face_flow_y, Parptr, Arrptr, SGCptr);
          H++;
        }
      }
    }
  });

  if (verbose == 1) printf("sub grid flows: %d sub grid cells:%d\n", total_flows, total_cells);
  // memory_free takes the address of a void pointer, hence the copy. The map can go because the
  // flows now hold their slots.
  void* work = cell_slot;
  memory_free(&work);
}
