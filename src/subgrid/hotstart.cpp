/*
 * Sets the channel discharges a run starts from, in two stages that must run in this order.
 * SGC_hotstart computes a Manning discharge from the start depths and stores it on the classic
 * face grids; SubGridStartFlows then copies those face values into the flow list of the sub-grid
 * model. Both number faces with a row stride of xsz + 1, so the two index formulas must stay the
 * same.
 */
#include "subgrid/hotstart.h"

#include <cmath>

#include "core/threads.h"

namespace {

// Manning discharge of the channel between cells A (west or north) and B
// over the face length L:
//   Q = +-sqrt(S) hf^(5/3) / n min(w_A, w_B),  S = |e_A - e_B| / L,
// hf above the higher bed, from the higher cell when it is wet.  Returns
// false when the face gets no value.
bool ChannelStartQ(const Pars* Parptr, double thr, const Arrays* Arrptr, int64_t A, int64_t B, double L,
                   double* Q) {
  const double n = Arrptr->manning != nullptr ? 0.5 * (Arrptr->manning[A] + Arrptr->manning[B]) : Parptr->fpfric;
  const double bA = Arrptr->sgc_bed[A], bB = Arrptr->sgc_bed[B];
  const double eA = Arrptr->H[A] + bA, eB = Arrptr->H[B] + bB;
  // With beds 10 and 9.5 and depths 1 and 0.8, the levels are 11 and 10.3, so hf = 11 - 10 = 1.
  const double hf = (eA > eB ? eA : eB) - (bA > bB ? bA : bB);
  const double w = Arrptr->SGCwidth[A] < Arrptr->SGCwidth[B] ? Arrptr->SGCwidth[A] : Arrptr->SGCwidth[B];
  if (eA > eB && Arrptr->H[A] > thr) {
    // A wet source can still lie below the other bed; leaving here also keeps a negative hf out of
    // pow, which would give NaN.
    if (!(hf > thr)) return false;
    *Q = std::sqrt((eA - eB) / L) * std::pow(hf, 1.6666666666666667) / n * w;
    return true;
  }
  if (eA < eB && Arrptr->H[B] > thr) {
    if (!(hf > thr)) return false;
    *Q = -std::sqrt((eB - eA) / L) * std::pow(hf, 1.6666666666666667) / n * w;
    return true;
  }
  return false;
}

}  // namespace

void SGC_hotstart(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr) {
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const double thr = Solverptr->depththresh;
  const double* w = Arrptr->SGCwidth;
  const int64_t stride = static_cast<int64_t>(xsz) + 1;
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(xsz) * ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz; j++)
      for (int32_t i = 0; i + 1 < xsz; i++) {
        const int64_t A = i + static_cast<int64_t>(j) * xsz, B = A + 1;
        double Q = 0.0;
        // The width test comes first, so cells without a channel are never evaluated. The face
        // length is that of the first cell alone.
        if (w[A] > 0.0 && w[B] > 0.0 && ChannelStartQ(Parptr, thr, Arrptr, A, B, Arrptr->cell_dx[A], &Q))
          Arrptr->Qcx[j * stride + i + 1] = Q;
      }
  });
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(xsz) * ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz - 1; j++)
      for (int32_t i = 0; i < xsz; i++) {
        const int64_t A = i + static_cast<int64_t>(j) * xsz, B = A + xsz;
        double Q = 0.0;
        if (w[A] > 0.0 && w[B] > 0.0 && ChannelStartQ(Parptr, thr, Arrptr, A, B, Arrptr->cell_dy[A], &Q))
          Arrptr->Qcy[(j + 1) * stride + i] = Q;
      }
  });
}

void SubGridStartFlows(const SubGridRowList* rows, SubGridState* state, int32_t ysz, const Pars* Parptr,
                       const Arrays* Arrptr) {
  const int64_t stride = static_cast<int64_t>(Parptr->xsz) + 1;
  const SubGridCellInfo* c = &rows->flow_cells;
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(Parptr->xsz) * Parptr->ysz), [&] {
#pragma omp for schedule(static)
    for (int32_t j = 0; j < ysz; j++) {
      const int64_t first = static_cast<int64_t>(j) * rows->row_stride;
      for (int64_t s = first; s < first + rows->row_count[j]; s++) {
        const int32_t i = c->x[2 * s];
        // Entries 2s and 2s + 1 are the two cells of flow s; a second cell in the same row means
        // an east face, otherwise a south face.
        const bool along_x = c->y[2 * s + 1] == j;
        state->flow_q[s] = along_x ? Arrptr->Qcx[j * stride + i + 1] : Arrptr->Qcy[(j + 1) * stride + i];
      }
    }
  });
}
