#include "subgrid/setup.h"

#include <numa.h>
#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>

#include "core/memory.h"
#include "core/threads.h"
#include "subgrid/cells.h"
#include "subgrid/dams.h"
#include "subgrid/hotstart.h"
#include "subgrid/loop.h"
#include "subgrid/rows.h"
#include "subgrid/routing.h"
#include "subgrid/sources.h"
#include "subgrid/weirs.h"

namespace {

template <typename T>
T* Allocate(int64_t n) {
  return static_cast<T*>(memory_allocate(static_cast<uint64_t>(n) * sizeof(T)));
}

// Classic grids the sub-grid path never uses, released before its grids are made.
void ReleaseUnusedClassicGrids(Arrays* A) {
  double** grids[] = {&A->Qx,           &A->Qy,           &A->Qx_old,       &A->Qy_old,
                      &A->roe_hu,       &A->roe_hv,       &A->roe_x1,       &A->roe_x2,
                      &A->roe_x3,       &A->roe_x4,       &A->roe_y1,       &A->roe_y2,
                      &A->roe_y3,       &A->roe_y4,       &A->roe_fx1,      &A->roe_fx2,
                      &A->roe_fx3,      &A->roe_fy1,      &A->roe_fy2,      &A->roe_fy3,
                      &A->route_buffer, &A->max_depth,    &A->max_depth_time, &A->first_wet_time,
                      &A->wet_duration, &A->porosity,     &A->boundary_porosity, &A->face_tstep_x,
                      &A->face_tstep_y, &A->limited_qx,   &A->limited_qy,   &A->Vx,
                      &A->Vy,           &A->maxVx,        &A->maxVy,        &A->maxVc,
                      &A->maxVcd,       &A->maxHaz,       &A->Fwidth};
  for (double** grid : grids) memory_free_legacy(grid);
  memory_free_legacy(&A->segment_mask);
}

// Classic grids that the row grids and row structures replace, released once they are built.
void ReleaseReplacedClassicGrids(Arrays* A) {
  int32_t** ints[] = {&A->weir_id_x, &A->weir_id_y, &A->route_target};
  for (int32_t** grid : ints) memory_free_legacy(grid);
  double** grids[] = {&A->route_time,   &A->H,          &A->DEM,
                      &A->manning,      &A->sgc_manning, &A->Qcx,
                      &A->Qcy,          &A->SGCwidth,   &A->sgc_volume_coef,
                      &A->sgc_bankfull, &A->sgc_bankfull_volume, &A->cell_dx,
                      &A->cell_dy,      &A->cell_areas};
  for (double** grid : grids) memory_free_legacy(grid);
}

void AllocateRowGrids(const States* Statesptr, int32_t S, int32_t ysz, SubGridGrids* g) {
  const int64_t cells = static_cast<int64_t>(ysz) * S;
  const int64_t yfaces = static_cast<int64_t>(ysz + 1) * S;
  double** cell_grids[] = {&g->h,          &g->volume,       &g->max_h,  &g->max_h_time,
                           &g->first_wet_time, &g->wet_duration, &g->max_vc, &g->max_vcd,
                           &g->max_hazard, &g->dem,          &g->bank_depth};
  double** xface_grids[] = {&g->qx, &g->qx_fp, &g->vx, &g->max_vx, &g->gn2_x, &g->n_x};
  double** yface_grids[] = {&g->qy, &g->qy_fp, &g->vy, &g->max_vy, &g->gn2_y, &g->n_y};
  double** row_values[] = {&g->row_dx, &g->row_dy, &g->row_area};
  for (double** grid : cell_grids) *grid = Allocate<double>(cells);
  for (double** grid : xface_grids) *grid = Allocate<double>(cells);
  for (double** grid : yface_grids) *grid = Allocate<double>(yfaces);
  for (double** grid : row_values) *grid = Allocate<double>(ysz + 1);
  if (Statesptr->rainfallmask == 1) g->rain_mask = Allocate<double>(cells);
}

// The runtime's default team, the largest team of the time loop.
int32_t TeamSize() { return omp_get_max_threads(); }

// Threads of the set-up's own loops: the shared rule for the grid and the
// free processors, so that a set-up on a busy machine does not wait at
// every loop for threads that other work holds.
int32_t SetUpThreads(const Pars* Parptr) {
  return ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz);
}

// The NUMA node of the processor each thread runs on, printed in thread
// order; threads the set-up does not start report the calling thread's.
void ReportNumaNodes(int32_t threads, int32_t team) {
  int32_t* nodes = Allocate<int32_t>(threads);
  for (int32_t k = 0; k < threads; k++) nodes[k] = 0;
  // Without NUMA support the whole machine is one node.
  if (numa_available() >= 0) {
    const int32_t here = numa_node_of_cpu(sched_getcpu());
    for (int32_t k = 0; k < threads; k++) nodes[k] = here;
    RunOnThreads(team, [&] {
      const int32_t k = omp_get_thread_num();
      if (k < threads) nodes[k] = numa_node_of_cpu(sched_getcpu());
    });
  }
  printf("NUMA:\n");
  for (int32_t k = 0; k < threads; k++) printf("|%d", nodes[k]);
  printf("|\n");
  void* block = nodes;
  memory_free(&block);
}

void AllocateBounds(int32_t xsz, int32_t ysz, int32_t threads, WetDryRowBound* b) {
  ColumnRange** ranges[] = {&b->wet, &b->wet_prev, &b->flow, &b->flow_start, &b->h_bounds};
  for (ColumnRange** range : ranges) *range = Allocate<ColumnRange>(ysz);
  for (int32_t j = 0; j < ysz; j++) b->wet[j] = ColumnRange{0, xsz};
  b->block_count = threads;
  b->blocks = Allocate<ColumnRange>(threads);
}

void AllocateRoutes(int32_t ysz, int32_t S, RouteDynamicList* routes) {
  const int64_t n = static_cast<int64_t>(ysz) * S;
  routes->route_count_x = Allocate<int32_t>(ysz);
  routes->route_count_y = Allocate<int32_t>(ysz);
  routes->route_cols_x = Allocate<int32_t>(n);
  routes->route_cols_y = Allocate<int32_t>(n);
}

// Per-thread work rows, each zeroed (and so placed) by its own thread where
// the set-up team has that thread.
double** AllocateThreadRows(int32_t threads, int32_t team, int32_t S) {
  double** rows = Allocate<double*>(threads);
  for (int32_t k = 0; k < threads; k++) rows[k] = Allocate<double>(S);
  RunOnThreads(team, [&] {
    const int32_t n = omp_get_num_threads();
    for (int32_t k = omp_get_thread_num(); k < threads; k += n) std::fill(rows[k], rows[k] + S, 0.0);
  });
  return rows;
}

void Clear(double* row, int64_t from, int64_t to) { std::fill(row + from, row + to, 0.0); }

// Terrain range of row j: first to last column that is not a wall, + 1; empty {0, 0}
// when the whole row is a wall.
ColumnRange TerrainRange(const Arrays* Arrptr, int32_t xsz, int32_t j) {
  const double* dem = Arrptr->DEM + static_cast<int64_t>(j) * xsz;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < xsz; i++) {
    if (dem[i] >= kWallElevation) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return ColumnRange{0, 0};
  return ColumnRange{first, std::min(last + 1, xsz)};
}

double CellManning(const Pars* Parptr, const Arrays* Arrptr, int64_t c) {
  return Arrptr->manning != nullptr ? Arrptr->manning[c] : Parptr->fpfric;
}

// Face friction of row j: x faces between the cells of row j, and the y faces between row j
// and row j + 1 (face row j + 1).  Edge faces and pad columns hold 0.
// n = mean of the two cells' n, gn2 = g n^2.
void FillRowFriction(int32_t j, int32_t S, double g, const Pars* Parptr, const Arrays* Arrptr,
                     SubGridGrids* grid) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const int64_t row = static_cast<int64_t>(j) * S, cls = static_cast<int64_t>(j) * xsz;
  double* n_x = grid->n_x + row;
  double* gn2_x = grid->gn2_x + row;
  n_x[0] = gn2_x[0] = 0.0;
  for (int32_t i = 1; i < xsz; i++) {
    const double n = 0.5 * (CellManning(Parptr, Arrptr, cls + i - 1) + CellManning(Parptr, Arrptr, cls + i));
    n_x[i] = n;
    gn2_x[i] = g * n * n;
  }
  Clear(n_x, xsz, S);
  Clear(gn2_x, xsz, S);
  double* n_y = grid->n_y + row + S;
  double* gn2_y = grid->gn2_y + row + S;
  Clear(n_y, 0, S);
  Clear(gn2_y, 0, S);
  if (j + 1 >= ysz) return;
  for (int32_t i = 0; i < xsz; i++) {
    const double n = 0.5 * (CellManning(Parptr, Arrptr, cls + i) + CellManning(Parptr, Arrptr, cls + xsz + i));
    n_y[i] = n;
    gn2_y[i] = g * n * n;
  }
}

// First write of row j of every row grid, by the thread that owns the row's block.
void CopyRow(int32_t j, int32_t S, double g, const States* Statesptr, const Pars* Parptr,
             const Arrays* Arrptr, SubGridModel* m) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  SubGridGrids* grid = &m->grid;
  const int64_t row = static_cast<int64_t>(j) * S, cls = static_cast<int64_t>(j) * xsz;

  const ColumnRange range = TerrainRange(Arrptr, xsz, j);
  m->bounds.wet[j] = m->bounds.wet_prev[j] = m->bounds.flow[j] = range;
  m->bounds.flow_start[j] = m->bounds.h_bounds[j] = range;

  m->routes.route_count_x[j] = m->routes.route_count_y[j] = 0;
  std::fill(m->routes.route_cols_x + row, m->routes.route_cols_x + row + S, 0);
  std::fill(m->routes.route_cols_y + row, m->routes.route_cols_y + row + S, 0);

  for (int32_t i = 0; i < xsz; i++) {
    const double bank = Arrptr->sgc_bankfull[cls + i];
    const bool channel = bank != kNoData;
    grid->h[row + i] = Arrptr->H[cls + i] - (channel ? bank : 0.0);
    grid->bank_depth[row + i] = channel ? bank : 0.0;
    grid->volume[row + i] = Arrptr->sgc_volume[cls + i];
    grid->dem[row + i] = Arrptr->DEM[cls + i];
    if (grid->rain_mask != nullptr) grid->rain_mask[row + i] = Arrptr->rain_mask[cls + i];
    grid->max_h_time[row + i] = kNoData;
    grid->first_wet_time[row + i] = kNoData;
  }
  double* padded[] = {grid->h, grid->bank_depth, grid->volume, grid->dem, grid->max_h_time,
                      grid->first_wet_time, grid->rain_mask};
  for (double* values : padded) {
    if (values != nullptr) Clear(values + row, xsz, S);
  }
  Clear(m->evaporation.values + row, 0, S);

  // Each row writes only its own entry; the last row also the spare entry ysz.
  grid->row_dx[j] = Arrptr->cell_dx[cls];
  grid->row_dy[j] = Arrptr->cell_dy[cls];
  grid->row_area[j] = Arrptr->cell_areas[cls];
  if (j == ysz - 1) {
    grid->row_dx[ysz] = grid->row_dx[j];
    grid->row_dy[ysz] = grid->row_dy[j];
    grid->row_area[ysz] = grid->row_area[j];
  }

  double* zeroed[] = {grid->max_h, grid->wet_duration, grid->max_vc, grid->max_vcd,
                      grid->max_hazard, grid->qx, grid->qx_fp, grid->max_vx, grid->vx};
  for (double* values : zeroed) Clear(values + row, 0, S);

  FillRowFriction(j, S, g, Parptr, Arrptr, grid);
  double* yfaces[] = {grid->qy, grid->qy_fp, grid->vy, grid->max_vy};
  if (j == 0) {
    for (double* values : yfaces) Clear(values, 0, S);
    Clear(grid->n_y, 0, S);
    Clear(grid->gn2_y, 0, S);
  }
  for (double* values : yfaces) Clear(values + row + S, 0, S);

  if (grid->route_rate_x != nullptr) {
    if (j == 0) Clear(grid->route_rate_y, 0, S);
    InitRoutingStructure_row(grid->route_rate_x, grid->route_rate_y, j, j < ysz - 1 ? 1 : 0, xsz, S, Arrptr);
  }
}

}  // namespace

void SubGridSetUp(SubGridModel* m, States* Statesptr, Pars* Parptr, Solver* Solverptr,
                  BoundCs* BCptr, Arrays* Arrptr, SGCprams* SGCptr, int verbose) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const int32_t S = RowStride(xsz);
  const double g = Solverptr->g;
  ReleaseUnusedClassicGrids(Arrptr);

  m->grid.xsz = xsz;
  m->grid.ysz = ysz;
  m->grid.pitch = S;
  AllocateRowGrids(Statesptr, S, ysz, &m->grid);
  m->evaporation.values = Allocate<double>(static_cast<int64_t>(ysz) * S);
  m->rain_series = Arrptr->rain_series;
  m->evap_series = Arrptr->evap_series;

  const int32_t threads = TeamSize();
  m->thread_count = threads;
  if (verbose == 1) printf("OMP thread count: %d\n", threads);
  const int32_t team = SetUpThreads(Parptr);
  ReportNumaNodes(threads, team);

  AllocateBounds(xsz, ysz, threads, &m->bounds);
  InitPointSourceInfoStructure(&m->points, ysz, S, xsz, g, Parptr, Arrptr, BCptr, SGCptr);
  InitBoundaryConditionStructure(&m->edges, ysz, S, xsz, g, Parptr, Arrptr, BCptr, SGCptr);

  const int64_t faces = static_cast<int64_t>(ysz + 1) * S;
  int32_t* face_flow_x = Allocate<int32_t>(faces);
  int32_t* face_flow_y = Allocate<int32_t>(faces);
  std::fill(face_flow_x, face_flow_x + faces, -1);
  std::fill(face_flow_y, face_flow_y + faces, -1);
  InitSubGridStructureByRows(&m->state, &m->rows, S, g, face_flow_x, face_flow_y, Statesptr, Parptr,
                             Arrptr, SGCptr, verbose);
  if (Statesptr->startq == 1) SubGridStartFlows(&m->rows, &m->state, ysz, Parptr, Arrptr);
  InitWeirStructure(WT_WEIR, &m->weirs, ysz, xsz, S, face_flow_x, face_flow_y, g, Statesptr, Parptr, Arrptr,
                    SGCptr, verbose);
  InitWeirStructure(WT_BRIDGE, &m->bridges, ysz, xsz, S, face_flow_x, face_flow_y, g, Statesptr, Parptr,
                    Arrptr, SGCptr, verbose);
  // The face maps serve only the weir and bridge layouts.
  void* map_x = face_flow_x;
  void* map_y = face_flow_y;
  memory_free(&map_x);
  memory_free(&map_y);
  memory_free_legacy(&Arrptr->sgc_bed);

  AllocateRoutes(ysz, S, &m->routes);
  if (Statesptr->routing == 1) {
    m->grid.route_rate_x = Allocate<double>(static_cast<int64_t>(ysz) * S);
    m->grid.route_rate_y = Allocate<double>(static_cast<int64_t>(ysz + 1) * S);
  }
  m->thread_rows = AllocateThreadRows(threads, team, S);

  PartitionRows(ysz, &m->bounds);
  // Block b goes to thread b, which then keeps it in the time loop (on a
  // full set-up team).
  RunOnThreads(team, [&] {
#pragma omp for schedule(static)
    for (int32_t b = 0; b < threads; b++) {
      const ColumnRange block = m->bounds.blocks[b];
      for (int32_t j = block.first; j < block.end; j++)
        CopyRow(j, S, g, Statesptr, Parptr, Arrptr, m);
    }
  });
  printf("Init done\n");
  ReleaseReplacedClassicGrids(Arrptr);
}

void Fast_MainInit(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, BoundCs* BCptr, Stage* Stageptr, Arrays* Arrptr,
                   SGCprams* SGCptr, DamData* DamDataptr, int verbose) {
  SubGridModel model{};
  // The dam cells take their values from classic grids the set-up releases.
  if (Statesptr->damfile == 1)
    InitDamStructure(Parptr->ysz, Parptr->xsz, RowStride(Parptr->xsz), Parptr, Arrptr, SGCptr, DamDataptr);
  SubGridSetUp(&model, Statesptr, Parptr, Solverptr, BCptr, Arrptr, SGCptr, verbose);
  Fast_IterateLoop(&model, Fnameptr, Fptr, Stageptr, Statesptr, Parptr, Solverptr, DamDataptr,
                   SGCptr, verbose);
  if (verbose == 1) printf("Finished.\n\n");
}
