/*
 * Loads the reservoirs in two steps that depend on each other. LoadDamPrams takes the dam count,
 * allocates the DamData arrays and fills one entry per line, turning each output point into a grid
 * column and row. LoadDamMask then reads the mask raster, counts the cells of each dam and raises
 * wall cells in the terrain, so it needs both the filled DamData and a loaded DEM. A dam is known
 * by its position in the file: line k after the count is dam k in the mask and index k - 1 in the
 * arrays. Input that breaks a check ends the run through FatalError.
 */
#include "input/damfile.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/geometry.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "input/raster.h"

namespace {

const char* const kDamParamLabel = "Loading Dam parameter information";

// kEnd means that nothing was left to read; an empty line, or a last line without a line end, is
// still kRead.
enum class DamLine { kRead, kEnd, kTooLong };

// Reads one line without its line end; kTooLong when it holds more than
// kDamLineLength characters.
DamLine ReadDamLine(FILE* file, std::string* line) {
  line->clear();
  int c = getc(file);
  if (c == EOF) return DamLine::kEnd;
  while (c != EOF && c != '\n') {
    // Tested before the character is added, so a line of exactly kDamLineLength characters passes
    // and one more is refused. The rest of a refused line stays unread, so the caller cannot go on
    // to the next dam.
    if (line->size() == static_cast<size_t>(kDamLineLength)) return DamLine::kTooLong;
    line->push_back(static_cast<char>(c));
    c = getc(file);
  }
  return DamLine::kRead;
}

// Gives every per-dam array count entries, going through tables of member addresses; an array
// added to DamData needs its address in one of them.
void AllocateDams(int32_t count, DamData* d) {
  const uint64_t n = static_cast<uint64_t>(count);
  d->dam_count = count;
  double** values[] = {&d->Vol,         &d->Area,         &d->Initial_H,    &d->Dam_H,
                       &d->Spill_Width, &d->Spill_Cd,     &d->Spill_Height, &d->Qoperation,
                       &d->Dam_Op_Q,    &d->Vin,          &d->Qspill,       &d->Qout,
                       &d->volume,      &d->release_coef, &d->Output_X,     &d->Output_Y,
                       &d->next_update};
  for (double** v : values) *v = memory_allocate_zero_numeric_legacy(n);
  int32_t** counts[] = {&d->operation_code, &d->cell_count};
  for (int32_t** c : counts) {
    *c = memory_allocate_int_legacy(n);
    // LoadDamMask only increments cell_count, so the counts must start at zero.
    for (uint64_t k = 0; k < n; k++) (*c)[k] = 0;
  }
  d->volume_balance = 0.0;
  d->depth_bound = 0.0;
  d->total_cells = 0;
}

// The twelve columns of one dam line as read.
struct DamColumns {
  // Read to keep the columns in step; messages and the mask use the line's position instead.
  int num;
  double Vol, Area, Initial_H, Dam_H, Spill_Width, Spill_Cd, Spill_Height;
  int rule;
  double Dam_Op_Q, Output_X, Output_Y;
};

// Ends the run unless the values of dam number (1 first) make a reservoir
// that can hold water and release it into a cell of the grid.
void CheckDam(const DamColumns& c, int number, const char* path) {
  const double values[] = {c.Vol,      c.Area,         c.Initial_H, c.Dam_H,    c.Spill_Width,
                           c.Spill_Cd, c.Spill_Height, c.Dam_Op_Q,  c.Output_X, c.Output_Y};
  // Comes first because sscanf accepts "nan" and "inf", and a NaN would slip through comparisons
  // such as Spill_Width < 0.0 below.
  for (const double v : values)
    if (!std::isfinite(v))
      FatalError(
          "dam %d of the dam file holds a value that is not a finite number. Aborting.\t%s\n",
          number, path);
  // Levels, the crest height and the operation discharge of no reservoir
  // reach 1e6 m or m3/s.
  const struct {
    const char* name;
    double value;
  } magnitudes[] = {{"Initial_H", c.Initial_H}, {"Dam_H", c.Dam_H}, {"Spill_Height", c.Spill_Height},
                    {"Dam_Op_Q", c.Dam_Op_Q}};
  for (const auto& m : magnitudes)
    if (Absurd(m.value))
      FatalError("dam %d of the dam file: %s %g must be below 1e6 in magnitude. Aborting.\t%s\n", number,
                 m.name, m.value, path);
  if (!(c.Vol > 0.0))
    FatalError(
        "dam %d of the dam file: its volume at the spillway crest (Vol %g) must be above 0. "
        "Aborting.\t%s\n",
        number, c.Vol, path);
  if (!(c.Dam_H > 0.0))
    FatalError(
        "dam %d of the dam file: its crest height above the reservoir bottom (Dam_H %g) must be "
        "above 0. "
        "Aborting.\t%s\n",
        number, c.Dam_H, path);
  if (c.Spill_Width < 0.0 || c.Spill_Cd < 0.0 || c.Dam_Op_Q < 0.0)
    FatalError(
        "dam %d of the dam file: Spill_Width, Spill_Cd and Dam_Op_Q must not be negative. "
        "Aborting.\t%s\n",
        number, path);
  // Spill_Height is a level and Dam_H the height of the crest above the bottom. With Spill_Height
  // 120 and Dam_H 30 the bottom is 90, so an Initial_H of 90 is accepted and 85 is refused.
  const double bottom = c.Spill_Height - c.Dam_H;
  if (c.Initial_H < bottom)
    FatalError(
        "dam %d of the dam file: its initial level %g lies below the reservoir bottom %g "
        "(Spill_Height - "
        "Dam_H). Aborting.\t%s\n",
        number, c.Initial_H, bottom, path);
}

// Column and row of the cell that holds point (x, y); false off the grid.
bool OutputCell(const Pars* Parptr, double x, double y, double* col, double* row) {
  const double i = std::floor((x - Parptr->xllcorner) / Parptr->dx);
  // Rows count from the north while y grows from the south, hence the flip. With yllcorner 0, dy
  // 10 and ysz 5, y = 12 lies in the second row from the south and gives row 3. A point on the
  // northern edge, y = 50, gives row -1 and is off the grid.
  const double j = (Parptr->ysz - 1) - std::floor((y - Parptr->yllcorner) / Parptr->dy);
  *col = i;
  *row = j;
  // The comparison is made on doubles, so a far-off point is refused before anything is converted
  // to an integer.
  return i >= 0.0 && i < Parptr->xsz && j >= 0.0 && j < Parptr->ysz;
}

}  // namespace

int32_t DamOfMaskValue(double value, int32_t dam_count) {
  // The negated test also turns away NaN, and the range test keeps the cast below within int32.
  // With 3 dams, 2 gives 2, while 0, 2.5 and 4 all give 0.
  if (!(value >= 1.0) || value > dam_count || value != std::floor(value)) return 0;
  return static_cast<int32_t>(value);
}

void LoadDamPrams(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                  DamData* DamDataptr, int verbose) {
  const char* path = Fnameptr->damfile;
  FILE* file = fopen_or_die(path, "r", kDamParamLabel, verbose);
  std::string line;
  int count = 0;
  const DamLine first = ReadDamLine(file, &line);
  if (first == DamLine::kTooLong)
    FatalError("line 1 of the dam file is longer than %d characters. Aborting.\t%s\n",
               kDamLineLength, path);
  if (first == DamLine::kEnd || sscanf(line.c_str(), "%i", &count) != 1)
    FatalError("the dam count of the dam file is unreadable. Aborting.\t%s\n", path);
  // Each dam needs a cell of the mask of its own.
  if (count < 1 || count > CellCount(Parptr))
    FatalError(
        "the dam file gives %d dams; between 1 and the %lld cells of the grid are allowed. "
        "Aborting.\t%s\n",
        count, static_cast<long long>(CellCount(Parptr)), path);
  // Only reached once the count is bounded by the grid, so a wild number in the file cannot ask
  // for huge arrays.
  AllocateDams(count, DamDataptr);
  if (verbose == 1)
    printf(
        "Num   Vol\tArea\tInitial_H\tDam_H     Spill_Width     Spill_Cd    Spill_Height     "
        "Dam_Op_Q     "
        "Output_X\tOutput_Y    \n");
  DamData* d = DamDataptr;
  for (int32_t j = 0; j < count; j++) {
    const DamLine status = ReadDamLine(file, &line);
    if (status == DamLine::kEnd)
      FatalError("the dam file ends before the line of dam %d of %d. Aborting.\t%s\n", j + 1, count,
                 path);
    if (status == DamLine::kTooLong)
      FatalError("the line of dam %d of the dam file is longer than %d characters. Aborting.\t%s\n",
                 j + 1, kDamLineLength, path);
    // sscanf stops at a zero byte and would parse only the text before it.
    if (HasZeroByte(line))
      FatalError("the line of dam %d of the dam file holds a zero byte. Aborting.\t%s\n", j + 1, path);
    DamColumns c{};
    const int read = sscanf(line.c_str(), "%i%lf%lf%lf%lf%lf%lf%lf%i%lf%lf%lf", &c.num, &c.Vol,
                            &c.Area, &c.Initial_H, &c.Dam_H, &c.Spill_Width, &c.Spill_Cd,
                            &c.Spill_Height, &c.rule, &c.Dam_Op_Q, &c.Output_X, &c.Output_Y);
    // sscanf returns a negative number for a blank line, which is reported as 0 values.
    if (read != 12)
      FatalError("the line of dam %d of the dam file holds %d of its 12 values. Aborting.\t%s\n",
                 j + 1, read < 0 ? 0 : read, path);
    CheckDam(c, j + 1, path);
    if (verbose == 1)
      printf("%i     %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf  %lf  %lf\n", j, c.Vol, c.Area,
             c.Initial_H, c.Dam_H, c.Spill_Width, c.Spill_Cd, c.Spill_Height, c.Dam_Op_Q,
             c.Output_X, c.Output_Y);
    double col = 0.0, row = 0.0;
    if (!OutputCell(Parptr, c.Output_X, c.Output_Y, &col, &row))
      FatalError("the output point (%g, %g) of dam %d lies off the grid. Aborting.\t%s\n",
                 c.Output_X, c.Output_Y, j + 1, path);
    d->Vol[j] = c.Vol;
    d->Area[j] = c.Area;
    d->Initial_H[j] = c.Initial_H;
    d->Dam_H[j] = c.Dam_H;
    d->Spill_Width[j] = c.Spill_Width;
    d->Spill_Cd[j] = c.Spill_Cd;
    d->Spill_Height[j] = c.Spill_Height;
    d->operation_code[j] = c.rule;
    d->Dam_Op_Q[j] = c.Dam_Op_Q;
    // From here on these fields hold whole cell indices, no longer coordinates; LoadDamMask casts
    // them back to integers.
    d->Output_X[j] = col;
    d->Output_Y[j] = row;
  }
  fclose(file);
  if (verbose == 1) printf("Done.\n\n");
}

void LoadDamMask(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, DamData* DamDataptr,
                 int verbose) {
  const char* path = Fnameptr->dammask;
  int32_t ncols = 0, nrows = 0;
  double xll = 0.0, yll = 0.0, cellsize = 0.0;
  // A raster of another size ends the run here. No-data cells come back as kNoData, so they count
  // as walls below even if the file marks them with a positive number.
  read_file(path, kNoData, Parptr->xsz, Parptr->ysz, &ncols, &nrows, &Arrptr->dam_mask, &xll, &yll,
            &cellsize);
  DamData* d = DamDataptr;
  const int32_t xsz = Parptr->xsz;
  const int64_t cells = CellCount(Parptr);
  for (int64_t c = 0; c < cells; c++) {
    const double v = Arrptr->dam_mask[c];
    if (v < 0.0) {
      // This changes the terrain itself, so code that looks for walls in DEM, such as FlowDirDEM,
      // sees them only when it runs afterwards.
      Arrptr->DEM[c] = kWallElevation;
      continue;
    }
    const int32_t k = DamOfMaskValue(v, d->dam_count);
    if (k > 0) {
      d->cell_count[k - 1] += 1;
    } else if (v >= 1.0 && v == std::floor(v)) {
      FatalError(
          "cell (%lld, %lld) of the dam mask names dam %g, but the dam file has %d dams. "
          "Aborting.\t%s\n",
          static_cast<long long>(c % xsz), static_cast<long long>(c / xsz), v, d->dam_count, path);
    }
  }
  // Needs a pass of its own, since counts and walls are final only after the whole mask is read.
  for (int32_t k = 0; k < d->dam_count; k++) {
    if (d->cell_count[k] == 0)
      FatalError("dam %d owns no cell of the dam mask. Aborting.\t%s\n", k + 1, path);
    const int32_t col = static_cast<int32_t>(d->Output_X[k]),
                  row = static_cast<int32_t>(d->Output_Y[k]);
    if (Arrptr->DEM[CellIndex(col, row, xsz)] >= kWallElevation)
      FatalError(
          "the output cell (%d, %d) of dam %d lies in a wall (no-data terrain or a negative dam "
          "mask "
          "value). Aborting.\t%s\n",
          col, row, k + 1, path);
  }
}
