/*
 * Loads the SGC input: a text table of channel classes goes into the arrays of SGCprams, and
 * rasters of the terrain's size go into per-cell arrays. LoadSGC reads each raster into a scratch
 * grid, replaces no-data cells and copies the result into Arrays, so the DEM must be filled before
 * it runs. Required input that cannot be used ends the run, while an optional raster that cannot
 * be opened only clears its flag in States. The optional rasters stay in grids of their own until
 * FreeSGCOptionalRasters releases them.
 */
#include "input/sgcfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/geometry.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "input/raster.h"

namespace {

const char* const kChanParamLabel = "Loading SGC channel parameter information";

// Reads one line of at most kChanParamLineLength characters, without its
// line end.  False at the end of the file when nothing was read.
bool ReadChanParamLine(FILE* file, std::string* line) {
  // An empty line gives true with an empty string, so a blank line still uses up one class; false
  // means that not even a line end was left.
  line->clear();
  int c = getc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    if (line->size() == static_cast<size_t>(kChanParamLineLength)) break;
    c = getc(file);
  }
  return true;
}

// One channel class line; fields the line lacks keep the defaults.
void ScanClassLine(const std::string& line, int32_t* type, double* p, double* r, double* sl, double* n,
                   double* m, double* a) {
  // The leading number is read only to step over it: a class takes its index from the order of the
  // lines. Starting t from *type keeps the default type when the scan stops early. The line "3 2
  // 0.5" sets type 2 and p 0.5 and leaves r, sl, n, m and a alone.
  int num = 0, t = *type;
  sscanf(line.c_str(), "%i%i%lf%lf%lf%lf%lf%lf", &num, &t, p, r, sl, n, m, a);
  *type = t;
}

// The count must be positive, since a negative one would turn into a huge size in the unsigned
// cast.
void AllocateClasses(int32_t count, SGCprams* SGCptr) {
  const uint64_t n = static_cast<uint64_t>(count);
  SGCptr->count = count;
  SGCptr->type = memory_allocate_int_legacy(n);
  for (uint64_t k = 0; k < n; k++) SGCptr->type[k] = 0;
  SGCptr->p = memory_allocate_zero_numeric_legacy(n);
  SGCptr->r = memory_allocate_zero_numeric_legacy(n);
  SGCptr->sl = memory_allocate_zero_numeric_legacy(n);
  SGCptr->n = memory_allocate_zero_numeric_legacy(n);
  SGCptr->m = memory_allocate_zero_numeric_legacy(n);
  SGCptr->a = memory_allocate_zero_numeric_legacy(n);
}

// Messages only: the values are stored unchanged and the run goes on. The exponent range applies
// to type 2 alone, and 1.3 and 20 themselves raise no warning.
void PrintClassWarnings(int32_t type, double sl, double m) {
  if (type == 2) {
    if (sl > 20.0) printf("Warning channel shape exponent above recomended value");
    if (sl < 1.3) printf("Warning channel shape exponent below recomended value");
  }
  if (m < 0) printf("ERROR SGC meander coefficient is too low!");
}

// Reads a raster of the terrain's size into a new grid; returns its no-data value.
double ReadSubGridRaster(const char* path, const char* label, const Pars* Parptr, double** grid,
                         int verbose) {
  *grid = memory_allocate_numeric_legacy(static_cast<uint64_t>(CellCount(Parptr)));
  // The new grid belongs to the caller, which frees it after copying the cells out.
  return ReadGridRaster(path, label, Parptr->xsz, Parptr->ysz, *grid, verbose);
}

// The tolerance is absolute: with a no-data value of -9999, a cell of -9999.000001 also counts as
// no data.
bool IsNoData(double v, double nodata) { return std::fabs(v - nodata) < 1e-5; }

// A channel group as the integer part of the raster value; no-data and
// negative values give class 0.  Values beyond the int32 range are kept at
// its top, so that the class check of the geometry reports them.
int32_t GroupOf(double v, double nodata) {
  // No-data is tested by itself because a raster may use a positive marker, which would otherwise
  // pass as a class. A value of 2.9 gives class 2, and -3 gives class 0.
  if (IsNoData(v, nodata) || v < 0.0) return 0;
  // Converting a double beyond the int32 range is undefined in C++, so a value such as 3e9 has to
  // be caught before the cast.
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void LoadWidthAndBank(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose) {
  // The bank fixes the bed of every channel, the width where channels are:
  // neither means anything without the other.
  if (Fnameptr->SGCbank[0] == '\0')
    FatalError("SGCbank is required with SGCwidth: name the bank elevation raster with the keyword SGCbank. "
               "Aborting.\n");
  if (Fnameptr->SGCwidth[0] == '\0')
    FatalError("SGCwidth is required with SGCbank: name the channel width raster with the keyword SGCwidth. "
               "Aborting.\n");
  const int64_t cells = CellCount(Parptr);
  double* grid = nullptr;
  double nodata = ReadSubGridRaster(Fnameptr->SGCbank, "Loading SGCbank ", Parptr, &grid, verbose);
  // A cell without a bank level falls back to the terrain height, the same bed that LoadSGC gives
  // when no rasters are named.
  for (int64_t c = 0; c < cells; c++) Arrptr->sgc_bed[c] = IsNoData(grid[c], nodata) ? Arrptr->DEM[c] : grid[c];
  if (verbose == 1) printf("Done.\n");
  // The scratch grid is used again, so the bank values must have been copied out by now. The
  // no-data value is replaced too, as each raster has its own.
  nodata = ReadGridRaster(Fnameptr->SGCwidth, "Loading SGCwidth ", Parptr->xsz, Parptr->ysz, grid, verbose);
  for (int64_t c = 0; c < cells; c++) Arrptr->SGCwidth[c] = IsNoData(grid[c], nodata) ? 0.0 : grid[c];
  memory_free_legacy(&grid);
}

void LoadGroups(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose) {
  double* grid = nullptr;
  const double nodata = ReadSubGridRaster(Fnameptr->SGCchangroup, "Loading SGC channel group", Parptr, &grid, verbose);
  const int64_t cells = CellCount(Parptr);
  for (int64_t c = 0; c < cells; c++) Arrptr->sgc_group[c] = GroupOf(grid[c], nodata);
  memory_free_legacy(&grid);
  if (verbose == 1) printf("Done.\n\n");
}

void LoadChannelMask(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose) {
  const int64_t cells = CellCount(Parptr);
  for (int64_t c = 0; c < cells; c++) Arrptr->channel_mask[c] = 0;
  double* grid = nullptr;
  const double nodata =
      ReadSubGridRaster(Fnameptr->chan_mask, "Creating and Loading SGC Channel Mask ", Parptr, &grid, verbose);
  // Any positive value marks the cell: with a no-data value of -9999, 2.5 gives 1, while 0 and -1
  // give 0.
  for (int64_t c = 0; c < cells; c++) Arrptr->channel_mask[c] = !IsNoData(grid[c], nodata) && grid[c] > 0.0 ? 1 : 0;
  memory_free_legacy(&grid);
  if (verbose == 1) printf("Done.\n");
}

// An optional raster: false (and a message) when it cannot be opened.
bool LoadOptionalRaster(const char* path, const char* what, const char* fallback, const Pars* Parptr,
                        double** grid, double* nodata, int verbose) {
  FILE* file = fopen(path, "r");
  // Returning here leaves *grid and *nodata as the caller set them.
  if (file == nullptr) {
    // The run goes on without the raster, so say so whatever the verbosity.
    printf("WARNING: Failed to Load %s:\t%s\t using %s%s\n", what, path, fallback, TriedPath(path, errno).c_str());
    return false;
  }
  if (verbose == 1) printf("Loading %s:\t%s\t", what, path);
  RasterHeader header{};
  ReadAsciiHeader(file, path, &header);
  // The number of values to read comes from the terrain grid, not from this header, so the two
  // sizes are compared before anything is allocated or read.
  CheckRasterMatchesGrid(&header, Parptr->xsz, Parptr->ysz, path);
  const int64_t count = CellCount(Parptr);
  CheckAsciiValuesFit(file, path, count);
  *grid = memory_allocate_numeric_legacy(static_cast<uint64_t>(count));
  ReadAsciiValues(file, path, count, *grid);
  fclose(file);
  *nodata = header.nodata;
  return true;
}

}  // namespace

// The first line holds the class count, then one line follows per class. With a count of 3 and
// only two class lines, class 2 gets type 1 and the default values of Parptr.
void LoadSGCChanPrams(const Fnames* Fnameptr, const Pars* Parptr, SGCprams* SGCptr, int verbose) {
  const char* path = Fnameptr->SGCchanprams;
  FILE* file = fopen_or_die(path, "r", kChanParamLabel, verbose);
  std::string line;
  int count = 0;
  // A blank line makes sscanf return EOF rather than 0, hence the comparison with 1.
  if (!ReadChanParamLine(file, &line) || sscanf(line.c_str(), "%i", &count) != 1)
    FatalError("the channel class count of the channel parameter file is unreadable. Aborting.\t%s\n", path);
  if (count < 1)
    FatalError("the channel parameter file gives %d channel classes; at least 1 is needed. Aborting.\t%s\n", count,
               path);
  // Classes past the last line keep the defaults, but a file cannot
  // announce more classes than it has bytes.
  struct stat st;
  // This comes before the allocation, so a count of 5000000 in a file of 40 bytes ends the run
  // without asking for the memory. If fstat fails, the comparison is skipped.
  if (fstat(fileno(file), &st) == 0 && static_cast<int64_t>(count) > static_cast<int64_t>(st.st_size))
    FatalError("the channel parameter file gives %d channel classes but holds only %lld bytes; it is too short "
               "for its class count. Aborting.\t%s\n", count, static_cast<long long>(st.st_size), path);
  AllocateClasses(count, SGCptr);
  if (verbose == 1) printf("Num   Type  p     r     sl    n     m     a    \n");
  for (int32_t k = 0; k < count; k++) {
    // The defaults are set anew for every class, so a short line never inherits values from the
    // class before it.
    int32_t type = 1;
    double p = Parptr->SGCp, r = Parptr->SGCr, sl = Parptr->SGCs, n = Parptr->SGCn, m = Parptr->SGCm,
           a = Parptr->SGCa;
    if (ReadChanParamLine(file, &line)) {
      // The scan would stop at a zero byte and give the rest the defaults.
      if (HasZeroByte(line))
        FatalError("the line of channel class %d holds a zero byte. Aborting.\t%s\n", k, path);
      // The scan accepts "nan" as a number. The range test on n below is written as a negation so
      // that NaN, which fails every comparison, is rejected too; it also covers an n that came
      // from the defaults.
      ScanClassLine(line, &type, &p, &r, &sl, &n, &m, &a);
    }
    // The friction terms take n squared.
    if (!(n >= 0.0 && n < kLargestManningsN))
      FatalError("channel class %d has Manning's n %g; it must lie in [0, 1e6). Aborting.\t%s\n", k, n, path);
    SGCptr->type[k] = type;
    SGCptr->p[k] = p;
    SGCptr->r[k] = r;
    SGCptr->sl[k] = sl;
    SGCptr->n[k] = n;
    SGCptr->m[k] = m;
    SGCptr->a[k] = a;
    if (verbose == 1) {
      PrintClassWarnings(type, sl, m);
      printf("%i     %i     %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf\n", k, type, p, r, sl, n, m, a);
    }
  }
  fclose(file);
  if (verbose == 1) printf("Done.\n\n");
}

void LoadSGC(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, const States* Statesptr, int verbose) {
  const int64_t cells = CellCount(Parptr);
  // One name is enough to enter this branch, so that LoadWidthAndBank can report the missing
  // partner instead of the run silently going on without channels.
  if (Fnameptr->SGCwidth[0] != '\0' || Fnameptr->SGCbank[0] != '\0') {
    LoadWidthAndBank(Fnameptr, Parptr, Arrptr, verbose);
  } else {
    if (verbose == 1) printf("Creating empty SGCwidth and bed arrays\t");
    for (int64_t c = 0; c < cells; c++) {
      // Width 0 is also what a no-data cell of a width raster gets, so both branches mark a cell
      // without a channel the same way.
      Arrptr->SGCwidth[c] = 0.0;
      Arrptr->sgc_bed[c] = Arrptr->DEM[c];
    }
  }
  if (verbose == 1) printf("Done.\n\n");
  if (Statesptr->SGCchangroup == 1) LoadGroups(Fnameptr, Parptr, Arrptr, verbose);
  if (Statesptr->chan_mask == 1) LoadChannelMask(Fnameptr, Parptr, Arrptr, verbose);
}

void LoadSGCOptionalRasters(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                            SGCOptionalRasters* rasters, int verbose) {
  *rasters = SGCOptionalRasters{nullptr, nullptr, kNoData};
  // The flag is tested first, so a raster that was not asked for is never opened. Clearing the
  // flag on failure keeps it in step with the grid pointer, which is then still null.
  if (Statesptr->SGCcat_area == 1 &&
      !LoadOptionalRaster(Fnameptr->SGCcat_area, "SGCcat_area", "channel width", Parptr, &rasters->cat_area,
                          &rasters->nodata, verbose))
    Statesptr->SGCcat_area = 0;
  if (Statesptr->SGCbed == 1 &&
      !LoadOptionalRaster(Fnameptr->SGCbed, "SGCbed", "hydraulic geometry", Parptr, &rasters->bed, &rasters->nodata,
                          verbose))
    Statesptr->SGCbed = 0;
}

// Either pointer may still be null here, when its raster was not requested or could not be opened.
void FreeSGCOptionalRasters(SGCOptionalRasters* rasters) {
  memory_free_legacy(&rasters->bed);
  memory_free_legacy(&rasters->cat_area);
}
