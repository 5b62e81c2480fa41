/*
 * Builds the water source arrays for the domain's edge cells and for the point sources, copying
 * type, value, series, friction and cell data out of the classic grids and boundary records. Edge
 * cells fill one slot each in ring order. Point sources are grouped by row in slots of a fixed
 * stride, so a row's points can be found from the row number alone. Both set-ups read the classic
 * Manning grids and so must run before SubGridSetUp releases them.
 */
#include "subgrid/sources.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/geometry.h"
#include "core/memory.h"
#include "core/threads.h"
#include "subgrid/cells.h"

namespace {

template <typename T>
T* Allocate(int64_t n) {
  return static_cast<T*>(memory_allocate(static_cast<uint64_t>(n) * sizeof(T)));
}

// Friction terms of the cell of slot s: floodplain g n^2 from the Manning grid or fpfric,
// channel g n^2 from the channel n grid or the cell's class (SGCprams.n holds n^2).
void SetFriction(int64_t s, int32_t column, int32_t row, double g, WaterSource* sources,
                 const Pars* Parptr, const Arrays* Arrptr, const SGCprams* SGCptr) {
  // The classic grids have no row padding, so the index uses xsz and not the padded stride S.
  const int64_t c = column + static_cast<int64_t>(row) * Parptr->xsz;
  const double n = Arrptr->manning != nullptr ? Arrptr->manning[c] : Parptr->fpfric;
  sources->gn2[s] = g * n * n;
  if (Arrptr->sgc_manning != nullptr)
    sources->gn2SGC[s] = g * Arrptr->sgc_manning[c] * Arrptr->sgc_manning[c];
  else
    sources->gn2SGC[s] = g * SGCptr->n[Arrptr->sgc_group[c]];
}

// Both passes over the points use this same test, so the places handed out match the counts
// exactly.
bool OnGrid(const Pars* Parptr, int32_t column, int32_t row) {
  return column >= 0 && column < Parptr->xsz && row >= 0 && row < Parptr->ysz;
}

}  // namespace

// Sizes the arrays for n slots and leaves the type, value, series, flow and friction entries for
// the caller to fill. For point sources n includes the padding places, so count is not the number
// of points.
void AllocateWaterSource(int32_t n, WaterSource* sources) {
  sources->count = n;
  sources->type = Allocate<int32_t>(n);
  sources->value = Allocate<double>(n);
  sources->series = Allocate<TimeSeries*>(n);
  AllocateSubGridCellInfo(n, &sources->cells);
  sources->Q = Allocate<double>(n);
  sources->Qprev = Allocate<double>(n);
  sources->gn2 = Allocate<double>(n);
  sources->gn2SGC = Allocate<double>(n);
}

void InitBoundaryConditionStructure(BoundaryCondition* edges, int32_t ysz, int32_t S, int32_t xsz,
                                    double g, const Pars* Parptr, const Arrays* Arrptr,
                                    const BoundCs* BCptr, const SGCprams* SGCptr) {
  const int32_t n = static_cast<int32_t>(EdgeRingSize(Parptr));
  WaterSource* ring = &edges->sources;
  AllocateWaterSource(n, ring);
  // The ring order is north, east, south, west: one pass over the slots.
  for (int32_t k = 0; k < n; k++) {
    int column = 0, row = 0;
    EdgeCell(Parptr, k, &column, &row);
    // Each boundary array may be null on its own; the slot then gets no type, the value -1 or no
    // series.
    ring->type[k] = BCptr->edge_type != nullptr ? BCptr->edge_type[k] : BC_NONE;
    ring->value[k] = BCptr->edge_value != nullptr ? BCptr->edge_value[k] : -1.0;
    ring->series[k] = BCptr->edge_series != nullptr ? BCptr->edge_series[k] : nullptr;
    ring->Q[k] = 0.0;
    ring->Qprev[k] = 0.0;
    SetFriction(k, column, row, g, ring, Parptr, Arrptr, SGCptr);
    CopyToSubGridCellInfo(S, k, column, row, &ring->cells, Parptr, Arrptr, SGCptr);
  }
}

void InitPointSourceInfoStructure(PointSourceRowList* points, int32_t ysz, int32_t S, int32_t xsz,
                                  double g, const Pars* Parptr, const Arrays* Arrptr,
                                  const BoundCs* BCptr, const SGCprams* SGCptr) {
  const int32_t count = std::max(BCptr->point_count, 0);
  std::vector<int32_t> per_row(static_cast<size_t>(ysz), 0);
  for (int32_t p = 0; p < count; p++) {
    if (OnGrid(Parptr, BCptr->point_col[p], BCptr->point_row[p])) per_row[BCptr->point_row[p]]++;
  }
  const int32_t most = ysz > 0 ? *std::max_element(per_row.begin(), per_row.end()) : 0;
  // The fullest row, rounded up to a multiple of 8, sets the stride: 3 points give 8, 9 give 16,
  // and none give 0 and no slots.
  const int32_t E = (most + 7) / 8 * 8;
  points->row_stride = E;
  points->row_count = Allocate<int32_t>(ysz);
  const int64_t slots = static_cast<int64_t>(ysz) * E;
  AllocateWaterSource(static_cast<int32_t>(slots), &points->sources);

  // Places in point order on one thread, so that the list is printed in point order.
  std::vector<int32_t> placed(static_cast<size_t>(slots), -1);
  std::vector<int32_t> next(static_cast<size_t>(ysz), 0);
  for (int32_t p = 0; p < count; p++) {
    const int32_t i = BCptr->point_col[p], j = BCptr->point_row[p];
    if (!OnGrid(Parptr, i, j)) continue;
    // Points sharing a row or even a cell get separate places: with E = 8, the second point of row
    // 2 lands in slot 17. Points off the grid get no slot.
    placed[static_cast<size_t>(j) * E + next[j]++] = p;
    printf("Point Source id:%d (%d,%d)\n", p, i, j);
  }

  WaterSource* sources = &points->sources;
  // Row j writes only its own row_count entry and slots j * E to j * E + E - 1, so threads share
  // no slot.
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz; j++) {
      points->row_count[j] = per_row[j];
      // Friction and cell data are not set for these places, so readers must stop at row_count.
      for (int32_t k = per_row[j]; k < E; k++) {  // places without a point
        const int64_t s = static_cast<int64_t>(j) * E + k;
        sources->type[s] = BC_NONE;
        sources->value[s] = sources->Q[s] = sources->Qprev[s] = 0.0;
        sources->series[s] = nullptr;
      }
      for (int32_t k = 0; k < per_row[j]; k++) {
        const int64_t s = static_cast<int64_t>(j) * E + k;
        const int32_t p = placed[s];
        const int32_t i = BCptr->point_col[p];
        sources->type[s] = BCptr->point_type[p];
        sources->value[s] = BCptr->point_value[p];
        sources->series[s] = BCptr->point_series != nullptr ? BCptr->point_series[p] : nullptr;
        sources->Q[s] = BCptr->point_Q[p];
        sources->Qprev[s] = BCptr->point_Qprev[p];
        SetFriction(s, i, j, g, sources, Parptr, Arrptr, SGCptr);
        CopyToSubGridCellInfo(S, static_cast<int32_t>(s), i, j, &sources->cells, Parptr, Arrptr,
                              SGCptr);
      }
    }
  });
}
