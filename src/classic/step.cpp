#include "classic/step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "classic/roe.h"

void CalcT(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  double hmax = 0.0;
#pragma omp parallel for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) {
    double row_max = 0.0;
    const double* H = Arrptr->H + static_cast<int64_t>(j) * xsz;
    const int32_t* mask = Arrptr->channel_mask + static_cast<int64_t>(j) * xsz;
    for (int i = 0; i < xsz; i++)
      if (mask[i] == -1) row_max = std::max(row_max, H[i]);
#pragma omp critical
    hmax = std::max(hmax, row_max);
  }
  if (hmax > Solverptr->depththresh)
    Solverptr->Tstep =
        std::min(Solverptr->Tstep, Solverptr->cfl * Parptr->dx / std::sqrt(hmax * Solverptr->g));
  else
    Solverptr->Tstep = Solverptr->initial_tstep;
}

void CalcTRoe(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  const int cells = Parptr->xsz * Parptr->ysz;
  const double g = Solverptr->g, limit = Solverptr->cfl * Parptr->dx;
  double dt = Solverptr->initial_tstep;
  for (int c = 0; c < cells; c++) {
    const double h = Arrptr->H[c];
    if (h <= Solverptr->depththresh) continue;
    const double celerity = std::sqrt(g * h);
    const double kappa = Solverptr->momentumthresh;
    const double u = RoeVelocity(h, Arrptr->roe_hu[c], kappa);
    const double v = RoeVelocity(h, Arrptr->roe_hv[c], kappa);
    dt = std::min(dt, limit / ((std::fabs(u) + celerity) + (std::fabs(v) + celerity)));
  }
  Solverptr->Tstep = dt;
}

void StepBeforeFaces(const Pars* Parptr, Solver* Solverptr, const Arrays* Arrptr) {
  if (Solverptr->formulation == FORM_INERTIAL) CalcT(Parptr, Solverptr, Arrptr);
  if (Solverptr->formulation == FORM_ROE) CalcTRoe(Parptr, Solverptr, Arrptr);
}

void LowerStep(Solver* Solverptr, double shortest) {
  if (shortest < Solverptr->Tstep) Solverptr->Tstep = shortest;
}
