#include "run/checks.h"

#include <sys/stat.h>

#include <cmath>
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
  // The Roe solver moves water across the faces of channel cells, whose
  // depths the channel solver sets, so the two would count that water twice.
  const bool rivers = Fnameptr->riverfile[0] != '\0' || Statesptr->multiriverfile == 1;
  if (Statesptr->Roe == 1 && rivers)
    Inconsistent(
        "\nIncompatible options chosen (riverfile and Roe): the Roe solver has no river channel coupling - "
        "Check parameter file. Aborting\n");
  // The sub-grid path carries its rivers in its own channels and never
  // advances the one-dimensional ones, whose start water would sit still.
  if (Statesptr->SGC == 1 && rivers)
    Inconsistent(
        "\nIncompatible options chosen (riverfile and SGC): river files belong to the classic model, the sub-grid "
        "model has channels of its own - Check parameter file. Aborting\n");
  // A weir face carries the weir discharge only and writes none of the Roe
  // face fluxes that the Roe momentum update reads, so the water beside it
  // would be pushed by a pressure that no face exerts.
  if (Statesptr->Roe == 1 && Fnameptr->weirfile[0] != '\0')
    Inconsistent(
        "\nIncompatible options chosen (weirfile and Roe): the Roe solver has no weir formulation - "
        "Check parameter file. Aborting\n");
}

namespace {

// Ends the run naming the keyword, its value and the range it must lie in.
void Require(bool ok, const char* keyword, double value, const char* range) {
  if (!ok) RunError("%s must %s (given %g). Aborting.", keyword, range, value);
}

}  // namespace

void CheckValues(const Pars* Parptr, const Solver* Solverptr, int verbose) {
  const Pars* p = Parptr;
  const Solver* v = Solverptr;
  Require(v->initial_tstep > 0.0, "initial_tstep", v->initial_tstep, "be greater than 0");
  Require(v->initial_tstep < kLongestStep, "initial_tstep", v->initial_tstep, "be below 1e6 s");
  // Too short a largest step never reaches the end time.
  const double simulated = v->sim_time - v->t;
  if (simulated > 0.0 && !(v->initial_tstep >= kShortestStepShare * simulated))
    RunError("initial_tstep must be at least 1e-9 of the simulated time, %g s (given %g). Aborting.",
             kShortestStepShare * simulated, v->initial_tstep);
  Require(p->saveint > 0.0, "saveint", p->saveint, "be greater than 0");
  Require(p->massint > 0.0, "massint", p->massint, "be greater than 0");
  // cfl and SGCm scale every step; far below 1 they only make it endless.
  Require(v->cfl > 0.0, "cfl", v->cfl, "be greater than 0");
  Require(v->cfl >= kSmallestStepFactor, "cfl", v->cfl, "be at least 0.001");
  Require(p->SGCm >= kSmallestStepFactor, "SGCm", p->SGCm, "be at least 0.001");
  if (v->ts_multiple <= 0) RunError("%s must be greater than 0 (given %d). Aborting.", "ts_multiple", v->ts_multiple);
  Require(v->sim_time >= 0.0, "sim_time", v->sim_time, "not be negative");
  // Values that no physics allows: thresholds divide depths and discharges,
  // theta weights two discharges, gravity sets every wave speed.
  Require(v->depththresh > 0.0, "depththresh", v->depththresh, "be greater than 0");
  Require(v->momentumthresh > 0.0, "momentumthresh", v->momentumthresh, "be greater than 0");
  Require(v->theta >= 0.0 && v->theta <= 1.0, "theta", v->theta, "lie between 0 and 1");
  Require(v->g > 0.0 && std::isfinite(v->g), "gravity", v->g, "be a finite number greater than 0");
  Require(p->fpfric >= 0.0, "fpfric", p->fpfric, "not be negative");
  Require(p->fpfric < kLargestManningsN, "fpfric", p->fpfric, "be below 1e6");
  Require(p->SGCn >= 0.0 && p->SGCn < kLargestManningsN, "SGCn", p->SGCn, "lie in [0, 1e6)");
  // A Froude cap, a routing speed and the linearisation depth divide or
  // bound speeds; a relaxation factor scales the flow limit.
  Require(p->max_Froude > 0.0, "max_Froude", p->max_Froude, "be greater than 0");
  Require(p->routingspeed > 0.0, "routingspeed", p->routingspeed, "be greater than 0");
  Require(v->dhlin > 0.0, "dhlin", v->dhlin, "be greater than 0");
  Require(v->qlimfact > 0.0, "qlimfact", v->qlimfact, "be greater than 0");
  // Infiltration below 0 would make water.
  Require(p->infiltration_rate >= 0.0, "infiltration", p->infiltration_rate, "not be negative");
  Require(p->ch_start_h >= 0.0 && p->ch_start_h < kAbsurdMagnitude, "ch_start_h", p->ch_start_h,
          "lie in [0, 1e6) m");
}

void CheckBuiltFeatures(const Fnames* Fnameptr, const States* Statesptr, int verbose) {
  const States* s = Statesptr;
  // The classic path writes its rasters as ASCII or binary only.
  if (s->output.netcdf == 1 && s->SGC == 0) printf("WARNING: NetCDF selected but not enabled in this build\n");
}

std::vector<InputFile> InputFiles(const Fnames* Fnameptr) {
  const Fnames* f = Fnameptr;
  return {{"DEMfile", f->DEMfile},         {"startfile", f->startfile},
          {"bcifile", f->bcifile},         {"bdyfile", f->bdyfile},
          {"manningfile", f->manningfile}, {"SGCmanningfile", f->SGCmanningfile},
          {"porfile", f->porfile},         {"weirfile", f->weirfile},
          {"evaporation", f->evaporation}, {"rainfall", f->rainfall},
          {"rainfallmask", f->rainfallmask}, {"stagefile", f->stagefile},
          {"gaugefile", f->gaugefile},     {"overpassfile", f->overpassfile},
          {"ascheader", f->ascheader},     {"loadcheck", f->loadcheck},
          {"SGCwidth", f->SGCwidth},       {"SGCbank", f->SGCbank},
          {"SGCbed", f->SGCbed},           {"SGCcat_area", f->SGCcat_area},
          {"SGCchangroup", f->SGCchangroup}, {"SGCchanprams", f->SGCchanprams},
          {"chan_mask", f->chan_mask},     {"riverfile", f->riverfile},
          {"multiriverfile", f->multiriverfile}, {"damfile", f->damfile},
          {"dammask", f->dammask}};
}

void CheckInputPaths(const Fnames* Fnameptr, const States* Statesptr, int verbose) {
  for (const InputFile& input : InputFiles(Fnameptr)) {
    struct stat st;
    // A missing file is left to its loader, which names what it was loading.
    if (input.path[0] == '\0' || stat(input.path, &st) != 0) continue;
    // A folder reads as an empty file and a pipe can block the run.
    if (!S_ISREG(st.st_mode)) RunError("%s %s is not a regular file. Aborting.", input.keyword, input.path);
  }
}

namespace {

// No formulation has a meaning for a negative friction, and one of 1e6 or
// more overflows the friction terms.
void CheckManningGrid(const char* keyword, const double* grid, int64_t cells, int32_t xsz) {
  for (int64_t k = 0; grid != nullptr && k < cells; k++) {
    const double n = grid[k];
    if (n >= 0.0 && n < kLargestManningsN) continue;
    RunError(
        "%s: Manning's n %g at column %lld, row %lld (counted from 1 at the north-west "
        "corner) must be a finite number not below 0 and below 1e6. Aborting.",
        keyword, n, static_cast<long long>(k % xsz + 1), static_cast<long long>(k / xsz + 1));
  }
}

}  // namespace

void CheckFriction(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int verbose) {
  const int64_t cells = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  CheckManningGrid("manningfile", Arrptr->manning, cells, Parptr->xsz);
  if (Statesptr->acceleration == 1 || Statesptr->Roe == 1) return;
  const char* message =
      "Manning's n must be greater than 0 with the flow-limited formulations (%s). Aborting.";
  if (Arrptr->manning == nullptr) {
    if (!(Parptr->fpfric > 0.0)) RunError(message, "fpfric");
    return;
  }
  for (int64_t k = 0; k < cells; k++) {
    if (Arrptr->DEM[k] >= kWallElevation) continue;
    if (!(Arrptr->manning[k] > 0.0)) RunError(message, "manningfile");
  }
}

namespace {

const char* TypeName(int32_t type) {
  switch (type) {
    case BC_HFIX: return "HFIX";
    case BC_QFIX: return "QFIX";
    case BC_HVAR: return "HVAR";
    default: return "QVAR";
  }
}

// A fixed value or every sample of the series of one boundary.
void CheckBoundary(const Fnames* Fnameptr, int32_t type, double value, const TimeSeries* series,
                   const char* name) {
  const char* limit = "must be below 1e6 in magnitude (no flood reaches it). Aborting.";
  if (type == BC_HFIX || type == BC_QFIX) {
    if (Absurd(value))
      RunError("bcifile %s: %s value %g %s", Fnameptr->bcifile, TypeName(type), value, limit);
    return;
  }
  if ((type != BC_HVAR && type != BC_QVAR) || series == nullptr) return;
  for (int32_t k = 0; k < series->count; k++) {
    if (Absurd(series->value[k]))
      RunError("bdyfile %s: %s series %s value %g %s", Fnameptr->bdyfile, TypeName(type), name,
               series->value[k], limit);
  }
}

// The bed of every sub-grid channel cell, from the bank and the bank-full
// depth that the channel parameters give (r X^p, p itself with
// SGCbfh_mode, p / width with SGCA_mode, or the SGCbed raster).
void CheckChannelDepths(const Pars* Parptr, const Arrays* Arrptr, int64_t cells) {
  if (Arrptr->SGCwidth == nullptr || Arrptr->sgc_bed == nullptr || Arrptr->DEM == nullptr) return;
  for (int64_t c = 0; c < cells; c++) {
    if (!(Arrptr->SGCwidth[c] > 0.0) || Arrptr->DEM[c] >= kWallElevation) continue;
    const double bed = Arrptr->sgc_bed[c], depth = Arrptr->DEM[c] - bed;
    if (!Absurd(bed) && !Absurd(depth)) continue;
    RunError(
        "the sub-grid channel at column %lld, row %lld (counted from 1 at the north-west corner) gets "
        "the bed %g and the bank-full depth %g m from its width %g m and its channel parameters (SGCp %g, "
        "SGCr %g, SGCcat_area, the channel parameter file or SGCbed); both must be finite and below 1e6 "
        "in magnitude. Aborting.",
        static_cast<long long>(c % Parptr->xsz + 1), static_cast<long long>(c / Parptr->xsz + 1), bed,
        depth, Arrptr->SGCwidth[c], Parptr->SGCp, Parptr->SGCr);
  }
}

}  // namespace

void CheckInputMagnitudes(const Fnames* Fnameptr, const Pars* Parptr, const BoundCs* BCptr,
                          const Arrays* Arrptr, int verbose) {
  const int64_t cells = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  CheckManningGrid("SGCmanningfile", Arrptr->sgc_manning, cells, Parptr->xsz);
  CheckChannelDepths(Parptr, Arrptr, cells);

  for (int64_t c = 0; Arrptr->H != nullptr && c < cells; c++) {
    if (!Absurd(Arrptr->H[c])) continue;
    RunError(
        "startfile %s: depth %g at column %lld, row %lld (counted from 1 at the north-west corner) "
        "must be below 1e6 m. Aborting.",
        Fnameptr->startfile, Arrptr->H[c], static_cast<long long>(c % Parptr->xsz + 1),
        static_cast<long long>(c / Parptr->xsz + 1));
  }
  for (int32_t k = 0; BCptr->edge_type != nullptr && k < BCptr->edge_count; k++) {
    const TimeSeries* series = BCptr->edge_series != nullptr ? BCptr->edge_series[k] : nullptr;
    CheckBoundary(Fnameptr, BCptr->edge_type[k], BCptr->edge_value[k], series, BCptr->edge_name[k]);
  }
  for (int32_t p = 0; BCptr->point_type != nullptr && p < BCptr->point_count; p++) {
    const TimeSeries* series = BCptr->point_series != nullptr ? BCptr->point_series[p] : nullptr;
    CheckBoundary(Fnameptr, BCptr->point_type[p], BCptr->point_value[p], series, BCptr->point_name[p]);
  }
}

void CheckStepFactors(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr, int verbose) {
  if (Statesptr->SGC != 1) return;
  // The sub-grid set-up has lowered SGCm to the smallest meander
  // coefficient of the channel classes in use (never above 1).
  const double factor = Solverptr->cfl * Parptr->SGCm;
  if (!(factor >= kSmallestStepFactor))
    RunError("the factor of the sub-grid step, cfl %g times the smallest meander coefficient in use %g (SGCm or "
             "the m of a class of the channel parameter file), must be at least 0.001 (given %g). Aborting.",
             Solverptr->cfl, Parptr->SGCm, factor);
}

void CheckRiverSeries(const Fnames* Fnameptr, const std::vector<ChannelSegmentType>* segments, int verbose) {
  for (size_t s = 0; segments != nullptr && s < segments->size(); s++) {
    const ChannelSegmentType& seg = (*segments)[s];
    for (int32_t c = 0; seg.series != nullptr && seg.Q_Ident != nullptr && c < seg.cell_count; c++) {
      const int32_t id = seg.Q_Ident[c];
      const TimeSeries* series = seg.series[c];
      if ((id != QID_QVAR && id != QID_HVAR) || series == nullptr) continue;
      for (int32_t k = 0; k < series->count; k++) {
        if (!Absurd(series->value[k])) continue;
        RunError("bdyfile %s: %s series %s of river segment %d value %g must be below 1e6 in magnitude (no flood "
                 "reaches it). Aborting.",
                 Fnameptr->bdyfile, id == QID_QVAR ? "QVAR" : "HVAR", seg.series_name[c], static_cast<int>(s),
                 series->value[k]);
      }
    }
  }
}
