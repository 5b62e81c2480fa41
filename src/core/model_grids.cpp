#include "core/model_grids.h"

#include "core/geometry.h"
#include "core/memory.h"

namespace {

double* Zeros(int64_t n) { return memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(n)); }

double* Filled(int64_t n, double value) {
  double* grid = memory_allocate_numeric_legacy(static_cast<uint64_t>(n));
  for (int64_t k = 0; k < n; k++) grid[k] = value;
  return grid;
}

int32_t* IntFilled(int64_t n, int32_t value) {
  int32_t* grid = memory_allocate_int_legacy(static_cast<uint64_t>(n));
  for (int64_t k = 0; k < n; k++) grid[k] = value;
  return grid;
}

}  // namespace

// The order is the one the memory report of a run has always followed.
// Grids that no part of the run reads with its switches are not made: the
// old unit discharges serve the classic acceleration and Roe faces, the limited
// discharges the qloutput rasters (.QLx, .QLy), the cell sizes the sub-grid path and
// geographic grids.  The segment mask comes with the rivers
// (AllocateRiverGrids); the local face steps that the adaptive edges once
// recorded are read by nothing and never made.
void AllocateModelGrids(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr) {
  const int64_t cells = CellCount(Parptr);
  const int64_t faces = FaceCount(Parptr);
  Arrptr->H = Zeros(cells);
  if (Statesptr->Roe == 1) AllocateRoeArrays(Parptr, Arrptr);
  Arrptr->max_depth = Zeros(cells);
  Arrptr->wet_duration = Zeros(cells);
  Arrptr->Qx = Zeros(faces);
  Arrptr->Qy = Zeros(faces);
  if (Statesptr->voutput == 1) {
    Arrptr->Vx = Zeros(faces);
    Arrptr->Vy = Zeros(faces);
    Arrptr->maxVx = Zeros(faces);
    Arrptr->maxVy = Zeros(faces);
  }
  if (Statesptr->hazard == 1) {
    Arrptr->maxVc = Zeros(cells);
    Arrptr->maxVcd = Zeros(cells);
    Arrptr->maxHaz = Zeros(cells);
  }
  if (Statesptr->SGC == 1) {
    Arrptr->SGCwidth = Zeros(cells);
    Arrptr->sgc_bed = Zeros(cells);
    Arrptr->sgc_volume_coef = Zeros(cells);
    Arrptr->Qcx = Zeros(faces);
    Arrptr->Qcy = Zeros(faces);
    Arrptr->sgc_bankfull = Zeros(cells);
    Arrptr->sgc_bankfull_volume = Zeros(cells);
    Arrptr->sgc_volume = Zeros(cells);
    Arrptr->sgc_group = IntFilled(cells, 0);
    if (Statesptr->qoutput == 1) Arrptr->Fwidth = Zeros(cells);
  }
  if (KeepsOldDischarges(Statesptr)) {
    Arrptr->Qx_old = Zeros(faces);
    Arrptr->Qy_old = Zeros(faces);
  }
  Arrptr->max_depth_time = Filled(cells, kNoData);
  Arrptr->first_wet_time = Filled(cells, kNoData);
  if (Statesptr->qloutput == 1) {
    Arrptr->limited_qx = Filled(faces, kNoData);
    Arrptr->limited_qy = Filled(faces, kNoData);
  }
  Arrptr->channel_mask = IntFilled(cells, -1);
  if (Statesptr->routing == 1) Arrptr->route_target = IntFilled(cells, kNoRouteTarget);
  if (KeepsCellSizes(Statesptr)) {
    Arrptr->cell_dx = Zeros(cells);
    Arrptr->cell_dy = Zeros(cells);
    Arrptr->cell_areas = Zeros(cells);
  }
}

bool KeepsOldDischarges(const States* Statesptr) {
  return Statesptr->SGC == 0 && (Statesptr->acceleration == 1 || Statesptr->Roe == 1);
}

bool KeepsCellSizes(const States* Statesptr) { return Statesptr->SGC == 1 || Statesptr->latlong == 1; }

void AllocateRiverGrids(const Pars* Parptr, Arrays* Arrptr) {
  if (Arrptr->segment_mask == nullptr) Arrptr->segment_mask = IntFilled(CellCount(Parptr), -1);
}

void AllocateRoeArrays(const Pars* Parptr, Arrays* Arrptr) {
  const uint64_t cells = static_cast<uint64_t>(CellCount(Parptr));
  const uint64_t faces = static_cast<uint64_t>(FaceCount(Parptr));
  double** cell_grids[] = {&Arrptr->roe_hu, &Arrptr->roe_hv, &Arrptr->roe_x1, &Arrptr->roe_x2,
                           &Arrptr->roe_x3, &Arrptr->roe_x4, &Arrptr->roe_y1, &Arrptr->roe_y2,
                           &Arrptr->roe_y3, &Arrptr->roe_y4};
  double** face_grids[] = {&Arrptr->roe_fx1, &Arrptr->roe_fx2, &Arrptr->roe_fx3,
                           &Arrptr->roe_fy1, &Arrptr->roe_fy2, &Arrptr->roe_fy3};
  for (double** g : cell_grids)
    if (*g == nullptr) *g = memory_allocate_zero_numeric_legacy(cells);
  for (double** g : face_grids)
    if (*g == nullptr) *g = memory_allocate_zero_numeric_legacy(faces);
}
