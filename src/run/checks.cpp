#include "run/checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.h"

namespace {

// Inconsistent settings end the run with status 1; the message is printed
// whatever the verbosity.
[[noreturn]] void Inconsistent(const char* message) {
  FatalMessage(1, "%s", message);
}

}  // namespace

void RunError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  const int length = vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  printf("ERROR: %s\n", text.c_str());
  fflush(stdout);
  fprintf(stderr, "ERROR: %s\n", text.c_str());
  FatalExit(-1);
}

void CheckParams(States* Statesptr, int verbose) {
  States* s = Statesptr;
  if (s->output.ascii == 0 && s->output.binary == 0 && s->output.netcdf == 0) s->output.ascii = 1;

  if (s->ch_start_h == 1 && s->startq == 1 && verbose == 1)
    printf("\nWARNING: startq option overides ch_start_h values\n\n");
  if (s->startfile == 1) {
    if (s->startq == 1 && verbose == 1) printf("\nWARNING: startfile H values overide startq values\n\n");
    if (s->ch_start_h == 1 && verbose == 1)
      printf("\nWARNING: startfile H values overide ch_start_h values\n\n");
  }

  if (s->routing == 1 && s->acceleration == 0 && s->SGC == 0) {
    s->routing = 0;
    if (verbose == 1)
      printf("\nWARNING: Routing must be used with inertial or subgrid models. Routing disabled.\n\n");
  }

  if (s->latlong == 1 && s->SGC == 0)
    Inconsistent("\nWARNING: Latlong must be used with subgrid model. Aborting...\n\n");
  if (s->damfile == 1) {
    if (s->SGC == 0) Inconsistent("\nWARNING: Dam Mode Must be used with subgrid model. Aborting...\n\n");
    if (s->dammask == 0) Inconsistent("\nWARNING: Dam Mask missing. Aborting...\n\n");
  }
  if (s->dammask == 1 && s->damfile == 0) Inconsistent("\nWARNING: Dam Params missing. Aborting ....\n\n");

  // A checkpoint holds the classic grids, which the sub-grid path releases
  // before its loop; the sub-grid path has no checkpoint of its own.
  if (s->checkpoint == 1 && s->SGC == 1) {
    s->checkpoint = 0;
    printf("\nWARNING: checkpointing is not available with sub-grid channels (SGC): checkpoint mode "
           "switched off.\n\n");
  }

  // The flux formulations exclude each other.
  if (s->adaptoff == 1 && s->acceleration == 1)
    Inconsistent(
        "\nIncompatible timestep functions chosen (adaptoff and acceleration) - Check parameter file. "
        "Aborting\n");
  if (s->Roe == 1 && (s->adaptoff == 1 || s->acceleration == 1))
    Inconsistent(
        "\nIncompatible timestep functions chosen (adaptoff/qlim/acceleration and Roe) - Check parameter "
        "file. Aborting\n");
  // The Roe momentum update would read face fluxes the porous faces never write.
  if (s->Roe == 1 && s->porfile == 1)
    Inconsistent(
        "\nIncompatible options chosen (porfile and Roe): the Roe solver has no porosity formulation - "
        "Check parameter file. Aborting\n");
}

void CheckInputCombinations(const Fnames* Fnameptr, const States* Statesptr, int verbose) {
  // A weir face carries the weir discharge only and writes none of the Roe
  // face fluxes that the Roe momentum update reads, so the water beside it
  // would be pushed by a pressure that no face exerts.
  if (Statesptr->Roe == 1 && Fnameptr->weirfile[0] != '\0')
    Inconsistent(
        "\nIncompatible options chosen (weirfile and Roe): the Roe solver has no weir formulation - "
        "Check parameter file. Aborting\n");
}

void CheckValues(const Pars* Parptr, const Solver* Solverptr, int verbose) {
  if (!(Solverptr->initial_tstep > 0.0)) RunError("%s must be greater than 0. Aborting.", "initial_tstep");
  if (!(Parptr->saveint > 0.0)) RunError("%s must be greater than 0. Aborting.", "saveint");
  if (!(Parptr->massint > 0.0)) RunError("%s must be greater than 0. Aborting.", "massint");
  if (!(Solverptr->cfl > 0.0)) RunError("%s must be greater than 0. Aborting.", "cfl");
  if (Solverptr->ts_multiple <= 0) RunError("%s must be greater than 0. Aborting.", "ts_multiple");
  if (Solverptr->sim_time < 0.0) RunError("%s must not be negative. Aborting.", "sim_time");
}

void CheckBuiltFeatures(const Fnames* Fnameptr, const States* Statesptr, int verbose) {
  const Fnames* f = Fnameptr;
  const States* s = Statesptr;
  const char* message = "%s is not available in this build. Aborting.";
  if (f->riverfile[0] != '\0' || s->multiriverfile == 1) RunError(message, "river channels (riverfile, multiriverfile)");
  if (s->profiles == 1) RunError(message, "river profiles (profiles)");
  if (s->damfile == 1 || s->dammask == 1) RunError(message, "dams (damfile, dammask)");
}

void CheckFriction(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int verbose) {
  if (Statesptr->acceleration == 1 || Statesptr->Roe == 1) return;
  const char* message =
      "Manning's n must be greater than 0 with the flow-limited formulations (%s). Aborting.";
  if (Arrptr->manning == nullptr) {
    if (!(Parptr->fpfric > 0.0)) RunError(message, "fpfric");
    return;
  }
  const int64_t cells = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  for (int64_t k = 0; k < cells; k++) {
    if (Arrptr->DEM[k] >= kWallElevation) continue;
    if (!(Arrptr->manning[k] > 0.0)) RunError(message, "manningfile");
  }
}
