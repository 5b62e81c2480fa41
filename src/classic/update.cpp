#include "classic/update.h"

#include <algorithm>
#include <vector>

#include "classic/channel_step.h"
#include "classic/faces.h"
#include "classic/porosity.h"
#include "classic/rowsum.h"
#include "core/threads.h"
#include "input/timeseries.h"

namespace {

// Net inflow with every incoming discharge taken as 0.  Rounding is
// monotone, so it never exceeds NetInflow, however the inflows were scaled.
inline double NetOutflowOnly(const Arrays* Arrptr, const CellFaces& f) {
  return std::min(Arrptr->Qx[f.left], 0.0) - std::max(Arrptr->Qx[f.right], 0.0) +
         std::min(Arrptr->Qy[f.top], 0.0) - std::max(Arrptr->Qy[f.bottom], 0.0);
}

// Water volume (m3) of cell c at its present depth: its porous volume in a
// porous run, else h A.
inline double HeldVolume(bool porous, int c, const Pars* Parptr, const Arrays* Arrptr) {
  const double h = Arrptr->H[c];
  return porous ? PorCellVolume(c, h, Parptr, Arrptr) : h * Parptr->cell_area;
}

// Value of point p: its fixed value for the fixed type, else its series at t.
double PointValue(const BoundCs* BCptr, int p, int fixed_type, double t) {
  if (BCptr->point_type[p] == fixed_type) return BCptr->point_value[p];
  return InterpolateTimeSeries(BCptr->point_series[p], t);
}

// Scales the outgoing discharges of cell c by V / (-N) when its net inflow
// volume N of the step exceeds its stored volume V in loss (N + V < -slack).
// Returns whether it did.
bool ScaleOutflows(int i, int j, double slack, const Pars* Parptr, double dt, Arrays* Arrptr) {
  const int c = i + j * Parptr->xsz;
  const CellFaces f = FacesOf(i, j, Parptr->xsz);
  const double N = NetInflow(Arrptr, f) * dt;
  const double V = StoredVolume(c, Arrptr->H[c], Parptr, Arrptr);
  if (!(N + V < -slack * V)) return false;
  const double factor = V / (-N);
  if (Arrptr->Qx[f.left] < 0.0) Arrptr->Qx[f.left] *= factor;
  if (Arrptr->Qx[f.right] > 0.0) Arrptr->Qx[f.right] *= factor;
  if (Arrptr->Qy[f.top] < 0.0) Arrptr->Qy[f.top] *= factor;
  if (Arrptr->Qy[f.bottom] > 0.0) Arrptr->Qy[f.bottom] *= factor;
  return true;
}

// Loss beyond the stored volume, relative to it, that a repeat pass leaves
// to rounding.
constexpr double kRepeatSlack = 1e-12;

int64_t Cells(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz; }

void NoteSink(int cell, double held, double volume, std::vector<SinkCell>* cells) {
  auto k = std::find_if(cells->begin(), cells->end(), [&](const SinkCell& s) { return s.cell == cell; });
  if (k == cells->end()) k = cells->insert(cells->end(), SinkCell{cell, held, 0.0, 0.0});
  k->points += volume;
  if (volume < 0.0) k->sink += volume;
}

}  // namespace

// A cell with stored volume V and net inflow volume N < -V scales its
// outgoing discharges by V / (-N).  Thin films at or below the depth
// threshold are included: momentum can still drain them, and clipping their
// depth at 0 afterwards would create water.  The cells are taken in row
// order, so a cell sees the inflows that earlier cells already scaled.  Only
// a cell that would be drained even without any inflow can be scaled; those
// are found in parallel and then visited in row order.  A later cell that scales its
// outflow cuts the inflow of a cell already visited, which may then lose
// more than it holds: such passes are repeated, in the same order, until no
// cell scales, so that the depth update never has to clip a depth at 0.
void DryCheckRows(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr, StepRows* rows) {
  const int xsz = Parptr->xsz, ysz = Parptr->ysz;
  const double dt = Solverptr->Tstep;
  std::vector<std::vector<int>>& candidates = rows->dry;
  // Without porosity a cell stores h A, and a branch-free count passes over
  // the rows that hold no candidate, which are most of them.
  const bool plain = Parptr->porosity_method == 0;
  const double area = Parptr->cell_area;
#pragma omp for schedule(static)
  for (int j = 0; j < ysz; j++) {
    candidates[j].clear();
    if (plain) {
      int count = 0;
      for (int i = 0; i < xsz; i++) {
        const double h = Arrptr->H[i + j * xsz];
        const double N = NetOutflowOnly(Arrptr, FacesOf(i, j, xsz)) * dt;
        count += (h >= 0.0) & (N + h * area < 0.0);
      }
      if (count == 0) continue;
    }
    for (int i = 0; i < xsz; i++) {
      const double h = Arrptr->H[i + j * xsz];
      if (!(h >= 0.0)) continue;
      const double N = NetOutflowOnly(Arrptr, FacesOf(i, j, xsz)) * dt;
      if (N + StoredVolume(i + j * xsz, h, Parptr, Arrptr) < 0.0) candidates[j].push_back(i);
    }
  }
}

void DryCheckPasses(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                    const StepRows* rows) {
  const int ysz = Parptr->ysz;
  const double dt = Solverptr->Tstep;
  auto pass = [&](double slack) {
    bool scaled = false;
    for (int j = 0; j < ysz; j++)
      for (const int i : rows->dry[j])
        if (ScaleOutflows(i, j, slack, Parptr, dt, Arrptr)) scaled = true;
    return scaled;
  };
  // Nothing can be left short once a pass has scaled nothing.
  for (bool scaled = pass(0.0); scaled;) scaled = pass(kRepeatSlack);
}

void DryCheck(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  StepRows rows(Parptr->ysz);
  RunOnThreads(ThreadsForCells(Cells(Parptr)),
               [&] { DryCheckRows(Parptr, Solverptr, Arrptr, &rows); });
  DryCheckPasses(Parptr, Solverptr, Arrptr, &rows);
}

// h += (net inflow) dt / A for every floodplain cell, with point discharges
// (w dx per point) before and point levels after the face update.
void UpdateHPoints(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   BoundCs* BCptr, Arrays* Arrptr, std::vector<SinkCell>* sinks) {
  const int xsz = Parptr->xsz;
  const double dt = Solverptr->Tstep, dx = Parptr->dx, area = Parptr->cell_area;
  // A porous cell stores point volumes and level changes in its porous area.
  const bool porous = Statesptr->porfile == 1;
  sinks->clear();
  double q_in = 0.0, q_out = 0.0;
  for (int p = 0; p < BCptr->point_count; p++) {
    const int type = BCptr->point_type[p];
    if (type != BC_QFIX && type != BC_QVAR) continue;
    const double w = PointValue(BCptr, p, BC_QFIX, Solverptr->t);
    const int c = BCptr->point_col[p] + BCptr->point_row[p] * xsz;
    // A porous cell that cannot store water neither takes nor gives any.
    if (porous && CellPorosity(c, Arrptr->H[c], Parptr, Arrptr) <= 0.0) continue;
    NoteSink(c, HeldVolume(porous, c, Parptr, Arrptr), w * dx * dt, sinks);
    if (porous)
      Arrptr->H[c] = PorDepthAfterPoint(c, Arrptr->H[c], w * dx * dt, Parptr, Arrptr);
    else
      Arrptr->H[c] += w * dx * dt / area;
    if (w * dx > 0.0)
      q_in += w * dx;
    else
      q_out += w * dx;
  }
  BCptr->point_Qin = q_in;
  BCptr->point_Qout = q_out;
}

void UpdateHRow(int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  const double dt = Solverptr->Tstep, area = Parptr->cell_area;
  if (Statesptr->porfile == 1) {
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      if (Arrptr->channel_mask[c] != -1) continue;
      const double dV = NetInflow(Arrptr, FacesOf(i, j, xsz)) * dt;
      Arrptr->H[c] = PorDepthAfter(c, Arrptr->H[c], dV, Parptr, Arrptr);
    }
    return;
  }
  // Branch-free, so that it vectorises: channel cells keep their depth.
  for (int i = 0; i < xsz; i++) {
    const int c = i + j * xsz;
    const double h = Arrptr->H[c];
    const double dV = NetInflow(Arrptr, FacesOf(i, j, xsz)) * dt;
    const double updated = std::max(0.0, h + dV / area);
    Arrptr->H[c] = (Arrptr->channel_mask[c] == -1) ? updated : h;
  }
}

void UpdateHLevels(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   BoundCs* BCptr, Arrays* Arrptr, const std::vector<SinkCell>& sinks) {
  const int xsz = Parptr->xsz;
  const double dt = Solverptr->Tstep, area = Parptr->cell_area;
  const bool porous = Statesptr->porfile == 1;
  // A sink that drains its cell below empty takes only what the cell held:
  // the volume that the clip at 0 gave back is not booked as outflow.
  for (const SinkCell& k : sinks) {
    if (k.sink == 0.0 || Arrptr->channel_mask[k.cell] != -1) continue;
    const int i = k.cell % xsz, j = k.cell / xsz;
    const double expected = k.held + k.points + NetInflow(Arrptr, FacesOf(i, j, xsz)) * dt;
    const double returned = std::min(HeldVolume(porous, k.cell, Parptr, Arrptr) - expected, -k.sink);
    if (returned > 0.0) BCptr->point_Qout += returned / dt;
  }

  for (int p = 0; p < BCptr->point_count; p++) {
    const int type = BCptr->point_type[p];
    if (type != BC_HFIX && type != BC_HVAR) continue;
    const double L = PointValue(BCptr, p, BC_HFIX, Solverptr->t);
    const int c = BCptr->point_col[p] + BCptr->point_row[p] * xsz;
    const double d = std::max(0.0, L - Arrptr->DEM[c]);
    const double h = Arrptr->H[c];
    const double change = porous ? PorCellVolume(c, d, Parptr, Arrptr) - PorCellVolume(c, h, Parptr, Arrptr)
                                 : (d - h) * area;
    const double q = change / dt;
    if (q > 0.0)
      BCptr->point_Qin += q;
    else
      BCptr->point_Qout += q;
    Arrptr->H[c] = d;
  }
}

void UpdateH(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
             BoundCs* BCptr, Arrays* Arrptr) {
  std::vector<SinkCell> sinks;
  UpdateHPoints(Statesptr, Parptr, Solverptr, BCptr, Arrptr, &sinks);
  RunOnThreads(ThreadsForCells(Cells(Parptr)), [&] {
#pragma omp for schedule(static)
    for (int j = 0; j < Parptr->ysz; j++) UpdateHRow(j, Statesptr, Parptr, Solverptr, Arrptr);
  });
  UpdateHLevels(Statesptr, Parptr, Solverptr, BCptr, Arrptr, sinks);
}

// Hazard (c + 1.5) h, c the cell speed.
void UpdateVRows(const Pars* Parptr, Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
#pragma omp for schedule(static) nowait
  for (int j = 0; j < Parptr->ysz; j++) {
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      const double speed = CellSpeed(Arrptr, FacesOf(i, j, xsz));
      const double h = Arrptr->H[c];
      Arrptr->maxHaz[c] = std::max(Arrptr->maxHaz[c], (speed + 1.5) * h);
      if (speed > Arrptr->maxVc[c]) {
        Arrptr->maxVc[c] = speed;
        Arrptr->maxVcd[c] = h;
      }
    }
  }
}

void UpdateV(const Pars* Parptr, Arrays* Arrptr) {
  RunOnThreads(ThreadsForCells(Cells(Parptr)), [&] { UpdateVRows(Parptr, Arrptr); });
}

// Floodplain volume sum(h A) over non-channel cells, plus the water of the
// river channels.
double DomainVol(const States* Statesptr, const Pars* Parptr,
                 const ChannelSegmentType* ChannelSegments, const Arrays* Arrptr,
                 const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr) {
  const int xsz = Parptr->xsz;
  const bool porous = Statesptr->porfile == 1;
  double vol = RowOrderedSum(Parptr->ysz, xsz, [&](int j) {
    double row = 0.0;
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      if (Arrptr->channel_mask[c] != -1) continue;
      row += HeldVolume(porous, c, Parptr, Arrptr);
    }
    return row;
  });

  return vol + ChannelVolume(Statesptr, Parptr, Arrptr, ChannelSegmentsVecPtr);
}
