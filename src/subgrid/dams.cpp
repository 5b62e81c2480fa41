#include "subgrid/dams.h"

#include <climits>
#include <cmath>

#include "core/fatal.h"
#include "core/geometry.h"
#include "core/memory.h"
#include "input/damfile.h"
#include "subgrid/cuberoot.h"

namespace {

inline double Min(double a, double b) { return a < b ? a : b; }
inline double Max(double a, double b) { return a > b ? a : b; }

inline void Widen(ColumnRange* r, int32_t c) {
  if (c < r->first) r->first = c;
  if (c + 1 > r->end) r->end = c + 1;
}

// True when cell (i, j) lies on the grid and its dam mask value is negative.
bool IsWall(const Pars* Parptr, const Arrays* Arrptr, int64_t i, int64_t j) {
  if (i < 0 || j < 0 || i >= Parptr->xsz || j >= Parptr->ysz) return false;
  return Arrptr->dam_mask[CellIndex(i, j, Parptr->xsz)] < 0.0;
}

// Length of the sides of cell (i, j) that it shares with wall cells: a west
// or east side is as long as the cell's y size, a north or south side as the
// x size of the row whose southern edge it is.
double WallLength(const Pars* Parptr, const Arrays* Arrptr, int32_t i, int32_t j) {
  const int32_t xsz = Parptr->xsz;
  const int64_t c = CellIndex(i, j, xsz);
  double length = 0.0;
  if (IsWall(Parptr, Arrptr, i - 1, j)) length += Arrptr->cell_dy[c];
  if (IsWall(Parptr, Arrptr, i + 1, j)) length += Arrptr->cell_dy[c];
  if (IsWall(Parptr, Arrptr, i, j - 1)) length += Arrptr->cell_dx[CellIndex(i, j - 1, xsz)];
  if (IsWall(Parptr, Arrptr, i, j + 1)) length += Arrptr->cell_dx[c];
  return length;
}

void FillDamCell(int32_t i, int32_t j, const Pars* Parptr, const Arrays* Arrptr,
                 const SGCprams* SGCptr, double* v) {
  const int32_t xsz = Parptr->xsz;
  const int64_t c = CellIndex(i, j, xsz);
  const int64_t first = CellIndex(0, j, xsz);
  const int32_t group = Arrptr->sgc_group != nullptr ? Arrptr->sgc_group[c] : 0;
  const double width = Arrptr->SGCwidth[c];
  v[DAM_WALL] = WallLength(Parptr, Arrptr, i, j);
  v[DAM_N_FP] = Arrptr->manning != nullptr ? Arrptr->manning[c] : Parptr->fpfric;
  v[DAM_DEM] = Arrptr->DEM[c];
  v[DAM_N2_CH] = SGCptr->n[group];
  v[DAM_BED] = Arrptr->sgc_bed[c];
  v[DAM_DISTANCE] = 0.5 * (Arrptr->cell_dx[first] + Arrptr->cell_dy[first]);
  v[DAM_SL] = SGCptr->sl[group];
  v[DAM_TYPE] = static_cast<double>(SGCptr->type[group]);
  v[DAM_WIDTH] = width;
  v[DAM_BANKFULL] = width > 0.0 ? Arrptr->sgc_bankfull[c] : 0.0;
}

// Local inertia between a cell and its reservoir over flow area A, with
// hydraulic radius R and friction g n2:
//   Q = (q0 - g A dt S) / (1 + g dt n2 |q0| / (A R^(4/3))),
// no larger than max_froude sqrt(g R) A.
inline double ExchangeFlow(double q0, double A, double R, double S, double n2, double g, double dt,
                           double max_froude) {
  const double Q = (q0 - g * A * dt * S) / (1.0 + g * dt * n2 * std::fabs(q0) / (A * Pow43(R)));
  const double Qmax = A * max_froude * std::sqrt(g * R);
  return std::fabs(Q) < Qmax ? Q : std::copysign(Qmax, Q);
}

// Flow from dam cell e (values v, water surface eta) into a reservoir at
// level L, with the channel and floodplain states of v updated.  Returns
// the floodplain depth max(eta, L) - terrain in *depth.
double CellExchange(double* v, double eta, double L, double thr, double dt, double g,
                    double max_froude, double* depth) {
  const double top = Max(eta, L);
  const double S = (L - eta) / v[DAM_DISTANCE];
  const double w = v[DAM_WIDTH];
  if (w > 0.0) {
    // Rectangular channel section above the bed: A = w d, P = w + 2 min(d, bank-full depth).
    const double d = top - v[DAM_BED];
    if (d > thr) {
      const double A = d * w;
      const double R = A / (w + 2.0 * Min(d, v[DAM_BANKFULL]));
      v[DAM_QCH] = ExchangeFlow(v[DAM_QCH], A, R, S, v[DAM_N2_CH], g, dt, max_froude);
    } else {
      v[DAM_QCH] = 0.0;
    }
  }
  // Over the floodplain along the walls: A = f W, R = f, W = min(wall length, distance).
  const double f = top - v[DAM_DEM];
  *depth = f;
  double Qfp = 0.0;
  if (f > thr && v[DAM_WALL] > w) {
    const double W = Min(v[DAM_WALL], v[DAM_DISTANCE]);
    const double n = v[DAM_N_FP];
    Qfp = ExchangeFlow(v[DAM_QFP], f * W, f, S, n * n, g, dt, max_froude);
    v[DAM_QFP] = Qfp;
    if (w > 0.0) Qfp *= 1.0 - Min(w / W, 1.0);
  } else {
    v[DAM_QFP] = 0.0;
  }
  return Qfp + v[DAM_QCH];
}

// Volume moved into the reservoir (or out of it when negative) in the step,
// no more than the cell holds, nor than the reservoir holds (stored).
double LimitExchange(double moved, double cell, double stored) {
  if (moved > cell) return cell > 0.0 ? cell : 0.0;
  if (-moved > stored) return stored > 0.0 ? -stored : 0.0;
  return moved;
}

void ExchangeWithCells(const double* h, double* volume, DamData* d, double thr, double dt, double g,
                       double max_froude) {
  for (int32_t e = 0; e < d->total_cells; e++) {
    const int64_t i = d->cell_index[2 * e];
    const int32_t k = d->cell_index[2 * e + 1] - 1;
    double* v = d->cell_data + static_cast<int64_t>(kDamCellValues) * e;
    double f = 0.0;
    const double Q =
        CellExchange(v, v[DAM_DEM] + h[i], d->Initial_H[k], thr, dt, g, max_froude, &f);
    const double wanted = Q * dt;
    const double moved = LimitExchange(wanted, volume[i], d->volume[k] + d->Vin[k]);
    if (moved != wanted) {
      // The states keep only the flow that took place.
      const double share = moved / wanted;
      v[DAM_QFP] *= share;
      v[DAM_QCH] *= share;
    }
    v[DAM_Q] = moved / dt;
    volume[i] -= moved;
    d->Vin[k] += moved;
    if (f > d->depth_bound) d->depth_bound = f;
  }
}

// Spill over the crest: Cd W sqrt(g) (L - crest)^1.5 above the crest, else 0.
inline double SpillFlow(const DamData* d, int32_t k, double g) {
  const double head = d->Initial_H[k] - d->Spill_Height[k];
  return head > 0.0 ? d->Spill_Cd[k] * d->Spill_Width[k] * std::sqrt(g) * head * std::sqrt(head)
                    : 0.0;
}

// Releases of dam k, its new volume and level, and the release put into
// its output cell.  The spill and then the operation release take no more
// than the reservoir holds after the exchange of the step; a negative
// operation release takes no more than the output cell holds.
void ReleaseFromDam(DamData* d, int32_t k, int32_t pitch, double* volume, double dt, double t,
                    double g) {
  d->Qoperation[k] = 0.0;
  DamOpQ(d, k, dt, t);
  d->Qspill[k] = SpillFlow(d, k, g);
  const int64_t out = static_cast<int64_t>(pitch * d->Output_Y[k] + d->Output_X[k]);
  const double V_old = d->volume[k];
  // Never below 0 but for rounding: the exchange took no more than the reservoir held.
  const double stored = Max(V_old + d->Vin[k], 0.0);
  double spill = dt * d->Qspill[k];
  if (spill > stored) {
    spill = stored;
    d->Qspill[k] = spill / dt;
  }
  double operation = dt * d->Qoperation[k];
  if (operation > stored - spill) {
    operation = stored - spill;
    d->Qoperation[k] = operation / dt;
  } else if (operation < -(volume[out] + spill)) {
    operation = 0.0 - (volume[out] + spill);  // +0 when the cell is dry
    d->Qoperation[k] = operation / dt;
  }
  d->Qout[k] = d->Qoperation[k] + d->Qspill[k];
  // Rounding of the limits never leaves a reservoir or the output cell below 0.
  double released = operation + spill;
  if (released > stored) released = stored;
  if (volume[out] + released < 0.0) released = -volume[out];
  const double remaining = stored - released;
  d->volume[k] = remaining;
  d->volume_balance += V_old - remaining;
  d->Initial_H[k] = remaining / d->Vol[k] * d->Dam_H[k] + d->Spill_Height[k] - d->Dam_H[k];
  volume[out] += released;
}

}  // namespace

void InitDamStructure(int32_t ysz, int32_t xsz, int32_t pitch, const Pars* Parptr,
                      const Arrays* Arrptr, const SGCprams* SGCptr, DamData* DamDataptr) {
  DamData* d = DamDataptr;
  d->total_cells = 0;
  for (int32_t k = 0; k < d->dam_count; k++) {
    d->volume[k] = d->Vol[k] / d->Dam_H[k] * (d->Initial_H[k] - d->Spill_Height[k] + d->Dam_H[k]);
    d->total_cells += d->cell_count[k];
  }
  // The table holds padded indices as 32-bit numbers.
  if (static_cast<int64_t>(pitch) * ysz > INT32_MAX)
    FatalError("the grid of %d x %d cells is too large for dams. Aborting.\n", xsz, ysz);
  const uint64_t n = static_cast<uint64_t>(d->total_cells);
  d->cell_data = memory_allocate_zero_numeric_legacy(n * kDamCellValues);
  d->cell_index = memory_allocate_int_legacy(2 * n);
  int32_t e = 0;
  for (int32_t i = 0; i < xsz; i++) {
    for (int32_t j = 0; j < ysz; j++) {
      const int32_t k = DamOfMaskValue(Arrptr->dam_mask[CellIndex(i, j, xsz)], d->dam_count);
      if (k == 0) continue;
      d->cell_index[2 * e] = i + j * pitch;
      d->cell_index[2 * e + 1] = k;
      FillDamCell(i, j, Parptr, Arrptr, SGCptr,
                  d->cell_data + static_cast<int64_t>(kDamCellValues) * e);
      e++;
    }
  }
}

// The operation rules, with V the stored volume, Vmax = Vol, Qd = Dam_Op_Q,
// I = Vin / dt; every rule but 7 releases at most V in the step:
//   1 Qd;  2 max((V - Vmax)+ / dt, min(Vmax / dt, Qd));
//   3 max((V - Vmax)+ / dt, min(Vmax / dt, (V / Vmax + 0.5) Qd));
//   4 0.01 V (V / Vmax)^1.5 / dt;  5 (V - 0.2 Vmax) / (0.7 Vmax) Qd;
//   6 0.16 I, or 0.6 I + Qd - I when Qd > I;
//   7 r Qd, or (2c)^2 r Qd + (1 - (2c)^2) I when c = Vmax / Qd < 0.5, with the
//     release coefficient r = V / (0.85 Vmax) renewed once a year.
void DamOpQ(DamData* DamDataptr, int32_t k, double step, double t) {
  DamData* d = DamDataptr;
  const double V = d->volume[k], Vmax = d->Vol[k], Qd = d->Dam_Op_Q[k], I = d->Vin[k] / step;
  const double excess = Max(V - Vmax, 0.0) / step;
  double Q = 0.0;
  bool limit = true;
  switch (d->operation_code[k]) {
    case 1: Q = Qd; break;
    case 2: Q = Max(excess, Min(Vmax / step, Qd)); break;
    case 3: Q = Max(excess, Min(Vmax / step, (V / Vmax + 0.5) * Qd)); break;
    case 4: Q = 0.01 * V * std::pow(V / Vmax, 1.5) / step; break;
    case 5: Q = (V - 0.2 * Vmax) / (0.7 * Vmax) * Qd; break;
    case 6: Q = Qd > I ? 0.6 * I + Qd - I : 0.16 * I; break;
    case 7: {
      if (t >= d->next_update[k]) {
        d->release_coef[k] = V / (0.85 * Vmax);
        d->next_update[k] += kDamYear;
      }
      const double c = Vmax / Qd;
      const double s = (2.0 * c) * (2.0 * c);
      Q = c < 0.5 ? s * d->release_coef[k] * Qd + (1.0 - s) * I : d->release_coef[k] * Qd;
      limit = false;
      break;
    }
    default: return;
  }
  if (limit && Q * step > V) Q = V / step;
  d->Qoperation[k] = Q;
}

void SGC2_UpdateDamFlowVolume(int32_t pitch, const double* h, double* volume,
                              WetDryRowBound* bounds, DamData* DamDataptr, double thr, double step,
                              double t, double g, double max_froude) {
  DamData* d = DamDataptr;
  for (int32_t k = 0; k < d->dam_count; k++) d->Vin[k] = 0.0;
  d->depth_bound = 0.0;
  ExchangeWithCells(h, volume, d, thr, step, g, max_froude);
  for (int32_t k = 0; k < d->dam_count; k++) ReleaseFromDam(d, k, pitch, volume, step, t, g);
  // The volumes of these cells changed: the volume and depth update visits them.
  for (int32_t e = 0; e < d->total_cells; e++) {
    const int32_t i = d->cell_index[2 * e];
    Widen(&bounds->flow[i / pitch], i % pitch);
  }
  for (int32_t k = 0; k < d->dam_count; k++)
    Widen(&bounds->flow[static_cast<int32_t>(d->Output_Y[k])],
          static_cast<int32_t>(d->Output_X[k]));
}
