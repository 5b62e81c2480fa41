/*
 * Chooses the time step before the faces are swept and lowers it when a shorter one is proposed.
 * Each CFL rule has two phases: threads fill one value per row, then a single thread folds the
 * rows and writes Solver.Tstep. CalcT and CalcTRoe start their own team for this, while
 * StepBeforeFacesRows runs the same phases inside a team that already exists. The inertial rule
 * builds on the current Tstep, whereas the Roe rule starts afresh from the initial step.
 */
#include "classic/step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "classic/roe.h"
#include "core/threads.h"

namespace {

// Step that the Courant numbers of both directions of one wet cell allow:
// cfl dx / ((|u| + c) + (|v| + c)), c = sqrt(g h), the velocities those of
// RoeVelocity below the momentum threshold kappa; limit is cfl dx.
inline double RoeCellStep(double h, double hu, double hv, double g, double limit, double kappa) {
  const double celerity = std::sqrt(g * h);
  const double u = RoeVelocity(h, hu, kappa), v = RoeVelocity(h, hv, kappa);
  // In still water this is limit / (2 c), half of what one direction alone would allow.
  return limit / ((std::fabs(u) + celerity) + (std::fabs(v) + celerity));
}

void CalcTRows(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr, double* rows) {
#pragma omp for schedule(static)
  // The barrier that ends this loop guarantees that every row is filled before the merge reads it,
  // so it must not become nowait.
  for (int j = 0; j < Parptr->ysz; j++) rows[j] = FloodplainRowMaxDepth(j, Parptr, Arrptr);
#pragma omp single
  {
    double hmax = 0.0;
    for (int j = 0; j < Parptr->ysz; j++) hmax = std::max(hmax, rows[j]);
    SetInertialStep(hmax, Parptr, Solverptr);
  }
}

void CalcTRoeRows(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr, double* rows) {
#pragma omp for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) rows[j] = RoeRowStep(j, Parptr, Solverptr, Arrptr);
#pragma omp single
  SetRoeStep(Solverptr, rows, Parptr->ysz);
}

// Widened before multiplying, so that a large grid does not overflow int.
int64_t Cells(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz; }

}  // namespace

double FloodplainRowMaxDepth(int j, const Pars* Parptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  double row_max = 0.0;
  const double* H = Arrptr->H + static_cast<int64_t>(j) * xsz;
  const int32_t* mask = Arrptr->channel_mask + static_cast<int64_t>(j) * xsz;
  // A mask of -1 marks a floodplain cell; channel cells do not count towards the depth.
  for (int i = 0; i < xsz; i++)
    if (mask[i] == -1) row_max = std::max(row_max, H[i]);
  return row_max;
}

void SetInertialStep(double hmax, const Pars* Parptr, Solver* Solverptr) {
  // While wet, the step can only shrink from its present value; it returns to the initial step
  // only when hmax is at or below the threshold. With cfl 0.7, dx 10, g 9.81 and hmax 1 the bound
  // is 7 / 3.132, about 2.23.
  if (hmax > Solverptr->depththresh)
    Solverptr->Tstep =
        std::min(Solverptr->Tstep, Solverptr->cfl * Parptr->dx / std::sqrt(hmax * Solverptr->g));
  else
    Solverptr->Tstep = Solverptr->initial_tstep;
}

double RoeRowStep(int j, const Pars* Parptr, const Solver* Solverptr, const Arrays* Arrptr) {
  const int64_t c0 = static_cast<int64_t>(j) * Parptr->xsz;
  const double g = Solverptr->g, limit = Solverptr->cfl * Parptr->dx;
  const double thresh = Solverptr->depththresh;
  double dt = Solverptr->initial_tstep;
  for (int64_t c = c0; c < c0 + Parptr->xsz; c++) {
    const double h = Arrptr->H[c];
    // Skipping dry cells also keeps zero depths, whose celerity is 0, out of the division when the
    // threshold is not negative.
    if (h <= thresh) continue;
    dt = std::min(dt, RoeCellStep(h, Arrptr->roe_hu[c], Arrptr->roe_hv[c], g, limit,
                                  Solverptr->momentumthresh));
  }
  return dt;
}

void SetRoeStep(Solver* Solverptr, const double* rows, int count) {
  // Tstep itself is not read, so the step can grow again once the flow slows.
  double dt = Solverptr->initial_tstep;
  for (int j = 0; j < count; j++) dt = std::min(dt, rows[j]);
  Solverptr->Tstep = dt;
}

void CalcT(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  // Allocated before the team starts, so all its threads share one buffer.
  std::vector<double> rows(Parptr->ysz > 0 ? Parptr->ysz : 0);
  RunOnThreads(ThreadsForCells(Cells(Parptr)),
               [&] { CalcTRows(Parptr, Solverptr, Arrptr, rows.data()); });
}

void CalcTRoe(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  std::vector<double> rows(Parptr->ysz > 0 ? Parptr->ysz : 0);
  RunOnThreads(ThreadsForCells(Cells(Parptr)),
               [&] { CalcTRoeRows(Parptr, Solverptr, Arrptr, rows.data()); });
}

void StepBeforeFacesRows(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr,
                         double* rows) {
  // Tests the stored formulation without the fallback of FormulationIn, so records that were not
  // set up keep their step.
  if (Solverptr->formulation == FORM_INERTIAL) CalcTRows(Parptr, Solverptr, Arrptr, rows);
  if (Solverptr->formulation == FORM_ROE) CalcTRoeRows(Parptr, Solverptr, Arrptr, rows);
}

void StepBeforeFaces(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  if (Solverptr->formulation == FORM_INERTIAL) CalcT(Parptr, Solverptr, Arrptr);
  if (Solverptr->formulation == FORM_ROE) CalcTRoe(Parptr, Solverptr, Arrptr);
}

void LowerStep(Solver* Solverptr, double shortest) {
  // A proposal that is equal, longer or NaN changes nothing.
  if (shortest < Solverptr->Tstep) Solverptr->Tstep = shortest;
}
