/*
 * Carries the compute time of earlier runs over, reports the mode, sets the first time step and,
 * with SGC at 1, the sub-grid step too, before Fast_MainInit takes over.
 */
#include "run/subgridstart.h"

#include <cstdio>

#include "classic/step.h"
#include "subgrid/setup.h"

void Fast_MainStart(const Model* m, DamData* DamDataptr, int verbose) {
  States* s = m->states;
  Solver* v = m->solver;
  if (verbose == 1) {
    printf("\nStarting time steps: ");
    fflush(stdout);
  }
  v->compute_seconds = v->prior_compute_seconds;
  const char* mode = s->adaptive == 1       ? "adaptive mode\n\n"
                     : s->acceleration == 1 ? "acceleration mode\n\n"
                     : s->Roe == 1          ? "Roe mode\n\n"
                                            : "non-adaptive mode\n\n";
  // A run that resumes at a later t keeps the MinTstep it already has; its Tstep also stays,
  // unless the SGC branch below starts it again from initial_tstep.
  if (v->t == 0.0) {
    v->Tstep = v->initial_tstep;
    v->MinTstep = v->initial_tstep;
  }
  if (verbose == 1) printf("%s", mode);
  fflush(stdout);
  if (s->SGC == 1) {
    // The first step follows the classic acceleration rule on the start depths.
    v->Tstep = v->initial_tstep;
    CalcT(m->pars, v, m->arrays);
    v->subgrid_tstep = v->Tstep;
    if (verbose == 1) printf("SGC mode\n\n");
    fflush(stdout);
  }
  Fast_MainInit(m->names, m->files, s, m->pars, v, m->bcs, m->stage, m->arrays, m->sgc, DamDataptr,
                verbose);
}
