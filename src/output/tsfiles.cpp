#include "output/tsfiles.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "output/compress.h"
#include "output/rasters.h"
#include "output/status.h"

const char kRestartBanner[] =
    "####################################################### Checkpoint restart "
    "########################################################\n";

namespace {

const char kMassHeader[] =
    "Time         Tstep      MinTstep   NumTsteps    Area         Vol         Qin         Hds        Qout"
    "          Qerror       Verror       Rain-(Inf+Evap)\n";
const char kDamHeader[] =
    "*Time         *Tstep    Area         Vol         Vin         Hds        Vout          Qspill       "
    "Qoperation\tRain+Evap)\n";

// Names of the open series files, so that a failed write names its file.
struct SeriesName {
  FILE* file;
  std::string name;
};

std::vector<SeriesName>& OpenSeriesNames() {
  static std::vector<SeriesName> names;
  return names;
}

void Remember(FILE* f, const std::string& name) { OpenSeriesNames().push_back({f, name}); }

std::string NameOf(const FILE* f) {
  for (const SeriesName& s : OpenSeriesNames())
    if (s.file == f) return s.name;
  return "time-series file";
}

void Forget(const FILE* f) {
  std::vector<SeriesName>& names = OpenSeriesNames();
  for (size_t k = 0; k < names.size(); k++) {
    if (names[k].file != f) continue;
    names.erase(names.begin() + static_cast<long>(k));
    return;
  }
}

// Flushes what was written to f; a write or flush that failed (a full disk)
// is noted, so the run ends reporting incomplete results.
void FlushChecked(FILE* f) {
  const bool flushed = fflush(f) == 0;
  if (!flushed || ferror(f) != 0) NoteOutputFailure(NameOf(f).c_str());
}

// Stage and velocity files share the list of locations: one row per point
// with its cell elevation, or n/a off the grid.
void WriteLocationRows(FILE* f, const States* Statesptr, const Pars* Parptr, const Stage* Locptr,
                       const Arrays* Arrptr, bool channel_bed) {
  fprintf(f, "Stage information (stage,x,y,elev):\n");
  for (int k = 0; k < Locptr->stage_count; k++) {
    if (Locptr->stage_on_grid != nullptr && Locptr->stage_on_grid[k] == 1) {
      const int64_t cell = Locptr->stage_col[k] + static_cast<int64_t>(Locptr->stage_row[k]) * Parptr->xsz;
      const bool use_bed = channel_bed && Statesptr->SGC == 1 && Arrptr->SGCwidth != nullptr &&
                           Arrptr->sgc_bed != nullptr && Arrptr->SGCwidth[cell] > 0.0;
      const double elevation = use_bed ? Arrptr->sgc_bed[cell] : Arrptr->DEM[cell];
      fprintf(f, "%d\t%.4lf\t%.4lf\t%.4lf\n", k + 1, Locptr->stage_x[k], Locptr->stage_y[k], elevation);
    } else {
      fprintf(f, "%d\t%.4lf\t%.4lf\tn/a\n", k + 1, Locptr->stage_x[k], Locptr->stage_y[k]);
    }
  }
  fprintf(f, "\nOutput, depths:\n");
}

// A run that compresses its series files left only name.gz behind when it
// stopped; a continued run restores the file so that it appends to the whole
// history rather than starting a new file that its own compression would then
// write over the earlier part with.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void RestoreCompressed(const std::string& name, bool gzip) {
  const std::string packed = name + ".gz";
  if (!gzip || Exists(name) || !Exists(packed)) return;
  DecompressResultFile(packed.c_str());
}

// The mass and dam files: a continued file is appended to; a run that
// starts later than time 0 gets the banner before the header; a file that
// cannot be opened ends the run.
FILE* OpenBalanceFile(const Fnames* Fnameptr, const char* suffix, int restarted, bool banner, bool gzip,
                      const char* header, const char* label) {
  const std::string name = make_filename(Fnameptr->output_root, -1, suffix);
  if (restarted == 1) RestoreCompressed(name, gzip);
  FILE* f = fopen(name.c_str(), restarted == 1 ? "a" : "w");
  if (f == nullptr) FatalError("Unable to open %s: %s. Aborting.\n", label, name.c_str());
  Remember(f, name);
  if (banner) fprintf(f, "%s", kRestartBanner);
  fprintf(f, "%s", header);
  FlushChecked(f);
  return f;
}

// The stage, velocity and discharge files: a continued file is appended
// to; with banner set the file gets the banner only, otherwise the caller
// writes its header; a file that cannot be opened switches its output off.
FILE* OpenSeriesFile(const Fnames* Fnameptr, const char* suffix, int restarted, bool banner, bool gzip,
                     int32_t* output_switch, const char* label, int verbose) {
  const std::string name = make_filename(Fnameptr->output_root, -1, suffix);
  if (restarted == 1) RestoreCompressed(name, gzip);
  FILE* f = fopen(name.c_str(), restarted == 1 ? "a" : "w");
  if (f == nullptr) {
    *output_switch = 0;
    if (verbose == 1) printf("Unable to open %s output file: %s", label, name.c_str());
    return nullptr;
  }
  Remember(f, name);
  if (banner) {
    fprintf(f, "%s", kRestartBanner);
    FlushChecked(f);
  }
  return f;
}

// Closes an open file of the run and compresses it when gzip is set.
void CloseSeriesFile(const Fnames* Fnameptr, FILE** f, const char* suffix, bool gzip) {
  if (*f == nullptr) return;
  const std::string name = NameOf(*f);
  FlushChecked(*f);
  Forget(*f);
  if (fclose(*f) != 0) NoteOutputFailure(name.c_str());
  *f = nullptr;
  if (gzip) CompressResultFile(make_filename(Fnameptr->output_root, -1, suffix).c_str());
}

}  // namespace

void OpenTimeSeriesFiles(const Fnames* Fnameptr, Files* Fptr, States* Statesptr,
                         const Pars* Parptr, const Stage* Locptr, const Arrays* Arrptr,
                         int restarted, double start_time, int verbose) {
  // Only the stage, mass and dam files are ever compressed.
  const bool gzip = Statesptr->gzip == 1;
  // A run that starts later than time 0 (a restart, or tstart) marks where
  // it takes over in the mass, velocity and discharge files; the stage file
  // and the dam file only after a restart.
  const bool late = start_time != 0.0;
  const bool continued = restarted == 1;
  Fptr->mass = OpenBalanceFile(Fnameptr, ".mass", restarted, late, gzip, kMassHeader, "mass balance file");
  if (Statesptr->damfile == 1)
    Fptr->dam = OpenBalanceFile(Fnameptr, ".dam", restarted, continued, gzip, kDamHeader, "Dam output file");

  if (Statesptr->stagefile == 1) {
    Fptr->stage = OpenSeriesFile(Fnameptr, ".stage", restarted, continued, gzip, &Statesptr->stagefile, "stage",
                                 verbose);
    if (Fptr->stage != nullptr && !continued) {
      fprintf(Fptr->stage, "Stage output, depth (m). Stage locations from: %s\n\n", Fnameptr->stagefile);
      WriteLocationRows(Fptr->stage, Statesptr, Parptr, Locptr, Arrptr, true);
      fprintf(Fptr->stage, "Time; stages 1 to %d\n", Locptr->stage_count);
      FlushChecked(Fptr->stage);
    }
  }
  if (Statesptr->stagefile == 1 && Statesptr->voutput_stage == 1) {
    Fptr->velocity = OpenSeriesFile(Fnameptr, ".velocity", restarted, late, false, &Statesptr->voutput_stage,
                                    "velocity", verbose);
    if (Fptr->velocity != nullptr && !late) {
      fprintf(Fptr->velocity, "Velocity output, velocity (ms-1). Velocity locations from: %s\n\n",
              Fnameptr->stagefile);
      WriteLocationRows(Fptr->velocity, Statesptr, Parptr, Locptr, Arrptr, false);
      fprintf(Fptr->velocity, "Time; velocities 1 to %d\n", Locptr->stage_count);
      FlushChecked(Fptr->velocity);
    }
  }
  if (Statesptr->gaugefile == 1) {
    Fptr->discharge = OpenSeriesFile(Fnameptr, ".discharge", restarted, late, false, &Statesptr->gaugefile,
                                     "discharge", verbose);
    if (Fptr->discharge != nullptr && !late) {
      fprintf(Fptr->discharge, "Discharge output, discharge (m3s-1). Discharge locations from: %s\n\n",
              Fnameptr->gaugefile);
      fprintf(Fptr->discharge, "Time; discharge 1 to %d\n", Locptr->gauge_count);
      FlushChecked(Fptr->discharge);
    }
  }
}

void CloseTimeSeriesFiles(const Fnames* Fnameptr, Files* Fptr, const States* Statesptr,
                          int verbose) {
  const bool gzip = Statesptr->gzip == 1;
  CloseSeriesFile(Fnameptr, &Fptr->stage, ".stage", gzip);
  CloseSeriesFile(Fnameptr, &Fptr->mass, ".mass", gzip);
  CloseSeriesFile(Fnameptr, &Fptr->dam, ".dam", gzip);
  // The velocity and discharge files are closed but never compressed.
  CloseSeriesFile(Fnameptr, &Fptr->velocity, ".velocity", false);
  CloseSeriesFile(Fnameptr, &Fptr->discharge, ".discharge", false);
}

void WriteMassLine(FILE* f, const MassLine* line, int subgrid) {
  const char* format =
      subgrid == 1
          ? "%-12.3lf %-10.4lf %-10.4lf %-10li %12.4e %12.4e  %-11.3lf %-10.3lf %-11.3lf %12.4e %12.4e %12.4e\n"
          : "%-12.3lf %-10.4lf %-10.4lf %-10ld %12.4lf %12.4lf  %-11.3lf %-10.3lf %-11.3lf %12.4lf %12.4lf %12.4lf\n";
  fprintf(f, format, line->t, line->Tstep, line->MinTstep, static_cast<long>(line->NumTsteps), line->area,
          line->volume, line->Qin, line->Hds, line->Qout, line->Qerror, line->Verror, line->net_rain);
  FlushChecked(f);
}

void WriteStageLine(FILE* f, double t, const double* values, const int32_t* on_grid, int count) {
  fprintf(f, "%12.3lf", t);
  for (int k = 0; k < count; k++) {
    if (on_grid[k] == 1) {
      fprintf(f, "%10.4lf", values[k]);
    } else {
      fprintf(f, "-\t");
    }
  }
  fprintf(f, "\n");
  FlushChecked(f);
}

void WriteDischargeLine(FILE* f, double t, const double* values, int count) {
  fprintf(f, "%12.2lf", t);
  for (int k = 0; k < count; k++) fprintf(f, " %10.3lf", values[k]);
  fprintf(f, "\n");
  FlushChecked(f);
}

void WriteDamLines(FILE* f, double t, double Tstep, const double* values, int dam_count) {
  fprintf(f, "%-12.3lf %-10.4lf", t, Tstep);
  for (int d = 0; d < dam_count; d++) {
    const double* v = values + 8 * d;
    fprintf(f, "%-10.3lf %-10.3lf %-10.3lf %-10.3lf %-10.3lf %-10.4lf %-10.4lf %-10.4lf\n", v[0], v[1], v[2], v[3],
            v[4], v[5], v[6], v[7]);
  }
  if (dam_count == 0) fprintf(f, "\n");
  FlushChecked(f);
}
