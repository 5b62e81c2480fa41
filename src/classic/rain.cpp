#include "classic/rain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classic/faces.h"
#include "classic/porosity.h"
#include "classic/rowsum.h"
#include "core/threads.h"
#include "input/timeseries.h"

namespace {

bool IsWall(const Arrays* Arrptr, int cell) { return Arrptr->DEM[cell] == kWallElevation; }

// A porous cell stores a depth change in its porous volume, so what it
// gains or loses is booked as that volume.
bool Porous(const Pars* Parptr) { return Parptr->porosity_method != 0; }

double PorousChange(int cell, double before, double after, const Pars* Parptr, const Arrays* Arrptr) {
  return StoredVolume(cell, after, Parptr, Arrptr) - StoredVolume(cell, before, Parptr, Arrptr);
}

// Depth a plain cell will hold after the face discharges of the step, which
// the dry check has already limited to the water the cell holds now.
double DepthAfterFaces(int cell, double h, const Pars* Parptr, const Solver* Solverptr,
                       const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  const double net = NetInflow(Arrptr, FacesOf(cell % xsz, cell / xsz, xsz));
  return h + net * Solverptr->Tstep / Parptr->cell_area;
}

// Removes a depth loss from every wet floodplain cell of row j, each cell
// limited by its own depth: h := max(0, h - loss), the cell giving up
// min(h, loss) A.  A plain cell whose faces drain it in the step loses at
// most what those leave it, so the depth update never clips the same water a
// second time.  What each cell gave up is noted in `given`, in cell order: a
// porous cell's change of volume (<= 0), a plain cell's volume (>= 0).
void RemoveRowDepth(int j, double loss, const Pars* Parptr, const Solver* Solverptr,
                    Arrays* Arrptr, std::vector<double>* given) {
  const int xsz = Parptr->xsz;
  const bool porous = Porous(Parptr);
  double* H = Arrptr->H;
  given->clear();
  for (int cell = j * xsz; cell < (j + 1) * xsz; cell++) {
    if (!IsFloodplainCell(Arrptr, cell) || H[cell] <= Solverptr->depththresh) continue;
    const double before = H[cell];
    if (porous) {
      H[cell] = std::max(0.0, before - loss);
      given->push_back(PorousChange(cell, before, H[cell], Parptr, Arrptr));
      continue;
    }
    const double kept = std::max(0.0, DepthAfterFaces(cell, before, Parptr, Solverptr, Arrptr));
    const double taken = std::min(loss, std::min(before, kept));
    H[cell] = before - taken;
    given->push_back(taken * Parptr->cell_area);
  }
}

// Books what the cells gave up in cell order, one addition per cell as a
// single pass over the grid makes them, so the total is the same on any
// number of threads.
void BookLoss(const Pars* Parptr, const std::vector<std::vector<double>>& given, double* total) {
  const bool porous = Porous(Parptr);
  for (int j = 0; j < Parptr->ysz; j++)
    for (const double v : given[j]) {
      if (porous)
        *total -= v;
      else
        *total += v;
    }
}

// Removes the loss from every wet floodplain cell on a team of its own and
// books it.
void RemoveDepth(double loss, double* total, const Pars* Parptr, const Solver* Solverptr,
                 Arrays* Arrptr) {
  std::vector<std::vector<double>> given(Parptr->ysz > 0 ? Parptr->ysz : 0);
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int j = 0; j < Parptr->ysz; j++)
      RemoveRowDepth(j, loss, Parptr, Solverptr, Arrptr, &given[j]);
  });
  BookLoss(Parptr, given, total);
}

double InfiltrationDepth(const Pars* Parptr, const Solver* Solverptr) {
  return Solverptr->Tstep * Parptr->infiltration_rate;
}

double EvaporationDepth(const Solver* Solverptr, const Arrays* Arrptr) {
  return InterpolateTimeSeries(Arrptr->evap_series, Solverptr->t) * Solverptr->Tstep;
}

}  // namespace

void RainfallRows(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr, double* volumes) {
  const double d = InterpolateTimeSeries(Arrptr->rain_series, Solverptr->t) * Solverptr->Tstep;
  const int xsz = Parptr->xsz;
  const bool porous = Porous(Parptr);
  RowSumsRows(Parptr->ysz, [&](int j) {
    double row_volume = 0.0;
    for (int i = 0; i < xsz; i++) {
      const int cell = i + j * xsz;
      if (IsWall(Arrptr, cell)) continue;
      // h := max(0, h + d); a negative rate books only the depth actually removed
      const double before = Arrptr->H[cell];
      const double u = before + d;
      Arrptr->H[cell] = std::max(0.0, u);
      row_volume += porous ? PorousChange(cell, before, Arrptr->H[cell], Parptr, Arrptr)
                           : ((u >= 0.0) ? d : -before) * Parptr->cell_area;
    }
    return row_volume;
  }, volumes);
}

void AddRainfall(Pars* Parptr, const std::vector<double>& volumes) {
  // summed in row order, so the total does not depend on the number of threads
  Parptr->rain_total += RowOrderedTotal(volumes, Parptr->ysz);
}

void Rainfall(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  std::vector<double> volumes(Parptr->ysz > 0 ? Parptr->ysz : 0, 0.0);
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz),
               [&] { RainfallRows(Parptr, Solverptr, Arrptr, volumes.data()); });
  AddRainfall(Parptr, volumes);
}

void Routing(const States* Statesptr, Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  const double dt = Solverptr->Tstep;
  const double dx = Parptr->dx;
  const bool rain = Statesptr->rainfall == 1;
  const bool porous = Porous(Parptr);
  const double d = rain ? InterpolateTimeSeries(Arrptr->rain_series, Solverptr->t) * dt : 0.0;
  double* H = Arrptr->H;
  const double* Z = Arrptr->DEM;
  double* buffer = Arrptr->route_buffer;
  for (int j = 0; j < ysz; j++) {
    for (int i = 0; i < xsz; i++) {
      const int cell = i + j * xsz;
      const double z = Z[cell];
      if (z == kWallElevation) continue;
      if (rain) {
        const double before = H[cell];
        H[cell] += d;
        Parptr->rain_total += porous ? PorousChange(cell, before, H[cell], Parptr, Arrptr)
                                     : d * Parptr->cell_area;
      }
      const double h = H[cell];
      const double surface = z + h;
      double Sx = 0.0;
      double Sy = 0.0;
      if (h > 0.0) {
        if (i < xsz - 1) Sx = fabs(surface - (Z[cell + 1] + H[cell + 1])) / dx;
        if (j < ysz - 1) Sy = fabs(surface - (Z[cell + xsz] + H[cell + xsz])) / dx;
      }
      const bool routes = h < Solverptr->depththresh || Sy >= Parptr->routesfthresh ||
                          Sx >= Parptr->routesfthresh;
      const int target = Arrptr->route_target[cell];
      if (!routes || target == cell || target < 0) continue;
      // moved depth m = min(1, dt / T) max(0, min(h, surface - target surface))
      const double available = std::min(h, surface - (Z[target] + H[target]));
      const double m = std::min(1.0, dt / Arrptr->route_time[cell]) * std::max(0.0, available);
      if (porous) {
        // Porous cells pass on the volume the moved depth holds; a target
        // that cannot store water takes none.
        if (CellPorosity(target, H[target], Parptr, Arrptr) <= 0.0) continue;
        const double volume = -PorousChange(cell, h, h - m, Parptr, Arrptr);
        buffer[cell] -= volume;
        buffer[target] += volume;
        continue;
      }
      buffer[cell] -= m;
      buffer[target] += m;
    }
  }
  const int ncells = xsz * ysz;
  for (int cell = 0; cell < ncells; cell++) {
    if (porous)
      H[cell] = PorDepthAfter(cell, H[cell], buffer[cell], Parptr, Arrptr);
    else
      H[cell] += buffer[cell];
    buffer[cell] = 0.0;
  }
}

void Infiltration(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  RemoveDepth(InfiltrationDepth(Parptr, Solverptr), &Parptr->infiltration_total, Parptr,
              Solverptr, Arrptr);
}

void Evaporation(Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  RemoveDepth(EvaporationDepth(Solverptr, Arrptr), &Parptr->evaporation_total, Parptr, Solverptr,
              Arrptr);
}

// A cell's evaporation reads only its own depth after its infiltration, so
// one row loop takes both; the totals are booked each in cell order.
void LossRows(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
              Arrays* Arrptr, StepRows* rows) {
  const bool infiltration = Statesptr->infiltration == 1, evaporation = Statesptr->evaporation == 1;
  const double inf = infiltration ? InfiltrationDepth(Parptr, Solverptr) : 0.0;
  const double evap = evaporation ? EvaporationDepth(Solverptr, Arrptr) : 0.0;
#pragma omp for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) {
    if (infiltration) RemoveRowDepth(j, inf, Parptr, Solverptr, Arrptr, &rows->infiltrated[j]);
    if (evaporation) RemoveRowDepth(j, evap, Parptr, Solverptr, Arrptr, &rows->evaporated[j]);
  }
}

void BookLosses(const States* Statesptr, Pars* Parptr, const StepRows& rows) {
  if (Statesptr->infiltration == 1) BookLoss(Parptr, rows.infiltrated, &Parptr->infiltration_total);
  if (Statesptr->evaporation == 1) BookLoss(Parptr, rows.evaporated, &Parptr->evaporation_total);
}
