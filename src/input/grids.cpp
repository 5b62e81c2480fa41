#include "input/grids.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include <string>

#include "input/raster.h"
#include "input/textfile.h"
#include "core/memory.h"

namespace {

int64_t CellCount(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz; }

// A cell grid read from an ASCII raster of the terrain's size, with its
// no-data cells set to fill.
double* LoadFilledGrid(const char* path, const char* label, const Pars* Parptr, double fill,
                       int verbose) {
  const int64_t n = CellCount(Parptr);
  double* grid = memory_allocate_numeric_legacy(static_cast<uint64_t>(n));
  const double nodata = ReadGridRaster(path, label, Parptr->xsz, Parptr->ysz, grid, verbose);
  FillNoData(grid, n, nodata, fill);
  if (verbose == 1) printf("Done.\n\n");
  return grid;
}

// Reading state of a porosity file.
struct PorReader {
  FILE* file;
  const char* path;
  int64_t n;  // cells per grid
  int32_t xsz;
};

// Words of a porosity file are labels of at most 255 characters.
constexpr size_t kPorWordLimit = 255;

void SkipWord(const PorReader* r) {
  std::string word;
  bool too_long = false;
  if (!ReadWord(r->file, &word, kPorWordLimit, &too_long) || too_long) InputFileError("porosity file ends early or holds a malformed word", r->path);
}

double Number(const PorReader* r) {
  double v = 0.0;
  if (!ReadDouble(r->file, &v)) InputFileError("porosity file ends early or holds a non-number", r->path);
  return v;
}

// Reads one grid of n porosities; kNoData (within 1e-5) means fully open.
// A porosity is the open share of a cell or face, so it lies in [0, 1].
void ReadPorGrid(const PorReader* r, double* grid) {
  for (int64_t c = 0; c < r->n; c++) grid[c] = Number(r);
  FillNoData(grid, r->n, kNoData, 1.0);
  for (int64_t c = 0; c < r->n; c++) {
    if (grid[c] >= 0.0 && grid[c] <= 1.0) continue;
    FatalError(
        "porfile: porosity %g at column %lld, row %lld (counted from 1 at the north-west corner) "
        "lies outside [0, 1]. Aborting.\t%s\n",
        grid[c], static_cast<long long>(c % r->xsz + 1), static_cast<long long>(c / r->xsz + 1), r->path);
  }
}

// Ends the run when the rest of the file is too short to hold count more
// numbers (each at least one character and a separator), before grids are
// allocated for a level count that the file cannot fill.
void CheckValuesFit(const PorReader* r, int64_t count) {
  struct stat st;
  const long at = ftell(r->file);
  if (fstat(fileno(r->file), &st) != 0 || at < 0) return;
  const int64_t left = static_cast<int64_t>(st.st_size) - at;
  if (left < 2 * count - 1) InputFileError("porosity file too short for its level count", r->path);
}

// Level count, maximum height and step of the depth-dependent methods.  The
// porosity schemes index levels by trunc(h / trunc(step)), so the step's
// integer part must be at least 1.
void ReadLevels(const PorReader* r, int64_t grids_per_level, Pars* Parptr) {
  int levels = 0;
  SkipWord(r);
  if (!ReadInt(r->file, &levels)) InputFileError("porosity level count unreadable", r->path);
  SkipWord(r);
  Parptr->porosity_max_height = Number(r);
  SkipWord(r);
  Parptr->porosity_step = Number(r);
  Parptr->porosity_levels = levels;
  if (levels < 1) InputFileError("porosity level count must be at least 1", r->path);
  if (Parptr->porosity_step < 1.0)
    InputFileError("porosity level step must be at least 1 (its integer part is used)", r->path);
  if (Parptr->porosity_step >= 2147483648.0 || fabs(Parptr->porosity_max_height) >= 2147483648.0)
    InputFileError("porosity step and maximum height must fit 32-bit integers", r->path);
  CheckValuesFit(r, static_cast<int64_t>(levels) * grids_per_level * r->n);
}

void ReadPVar(const PorReader* r, Pars* Parptr, Arrays* Arrptr) {
  ReadLevels(r, 1, Parptr);
  const int32_t levels = Parptr->porosity_levels;
  Arrptr->porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(r->n * levels));
  for (int32_t l = 0; l < levels; l++) {
    Number(r);
    ReadPorGrid(r, Arrptr->porosity + l * r->n);
  }
}

void ReadPBound(const PorReader* r, Arrays* Arrptr) {
  SkipWord(r);
  Arrptr->porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(r->n));
  ReadPorGrid(r, Arrptr->porosity);
  SkipWord(r);
  Arrptr->boundary_porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(4 * r->n));
  for (int d = 0; d < 4; d++) ReadPorGrid(r, Arrptr->boundary_porosity + d * r->n);
}

// Boundary grid d of level l is stored at block l + d, so neighbouring
// levels share blocks and a later level overwrites an earlier one.
void ReadPBVar(const PorReader* r, Pars* Parptr, Arrays* Arrptr) {
  // A porosity grid and four boundary grids per level.
  ReadLevels(r, 5, Parptr);
  const int32_t levels = Parptr->porosity_levels;
  SkipWord(r);
  Arrptr->porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(r->n * levels));
  for (int32_t l = 0; l < levels; l++) {
    Number(r);
    ReadPorGrid(r, Arrptr->porosity + l * r->n);
  }
  SkipWord(r);
  Arrptr->boundary_porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(4 * r->n * levels));
  for (int32_t l = 0; l < levels; l++) {
    Number(r);
    for (int d = 0; d < 4; d++) ReadPorGrid(r, Arrptr->boundary_porosity + (l + d) * r->n);
  }
}

}  // namespace

void LoadManningsn(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose) {
  if (Fnameptr->manningfile[0] == '\0') return;
  Arrptr->manning = LoadFilledGrid(Fnameptr->manningfile, "Loading floodplain Manning's n data",
                                   Parptr, Parptr->fpfric, verbose);
}

void LoadSGCManningsn(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose) {
  if (Fnameptr->SGCmanningfile[0] == '\0') return;
  Arrptr->sgc_manning = LoadFilledGrid(Fnameptr->SGCmanningfile, "Loading SGC Manning's n data",
                                       Parptr, Parptr->SGCn, verbose);
}

void LoadRainmask(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr,
                  const States* Statesptr, int verbose) {
  Arrptr->rain_mask = LoadFilledGrid(Fnameptr->rainfallmask, "Loading distributed rain mask",
                                     Parptr, 0.0, verbose);
}

void LoadPor(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Arrays* Arrptr, int verbose) {
  if (Fnameptr->porfile[0] == '\0') {
    Statesptr->porfile = 0;
    if (verbose == 1) printf("Porosity off\n");
    return;
  }
  const PorReader r{fopen_or_die(Fnameptr->porfile, "r", "Loading porosity data", 0),
                    Fnameptr->porfile, CellCount(Parptr), Parptr->xsz};
  if (verbose == 1) printf("Loading porosity data:\t%s\n", Fnameptr->porfile);
  Statesptr->porfile = 1;

  std::string method;
  bool too_long = false;
  if (!ReadWord(r.file, &method, kPorWordLimit, &too_long) || too_long)
    InputFileError("porosity method word unreadable", r.path);
  if (SameWord(method, "PFIX")) {
    Parptr->porosity_method = POR_PFIX;
    if (verbose == 1) printf("Fixed Aerial Porosity Method\n");
    Arrptr->porosity = memory_allocate_numeric_legacy(static_cast<uint64_t>(r.n));
    ReadPorGrid(&r, Arrptr->porosity);
  } else if (SameWord(method, "PVAR")) {
    Parptr->porosity_method = POR_PVAR;
    if (verbose == 1) printf("Water Height Dependent Aerial Porosity Method\n");
    ReadPVar(&r, Parptr, Arrptr);
  } else if (SameWord(method, "PBOUND")) {
    Parptr->porosity_method = POR_PBOUND;
    if (verbose == 1) printf("Fixed Boundary Porosity Method\n");
    ReadPBound(&r, Arrptr);
  } else if (SameWord(method, "PBVAR")) {
    Parptr->porosity_method = POR_PBVAR;
    if (verbose == 1) printf("Water Height Dependent Boundary Porosity Method\n");
    ReadPBVar(&r, Parptr, Arrptr);
  } else {
    InputFileError("unknown porosity method (expected PFIX, PVAR, PBOUND or PBVAR)", r.path);
  }
  fclose(r.file);
  if (verbose == 1) printf("Done.\n\n");
}
