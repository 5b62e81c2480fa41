/*
 * Turns the map coordinates of reporting points and discharge sections into grid cells. Both
 * loaders take the same path: a leading count, then one record after another into vectors, then a
 * copy into parallel arrays of Locptr in file order. They read the grid's origin, cell size and
 * extent from Parptr, so the terrain must be loaded before them. An unreadable record ends the
 * run, while a place off the grid only draws a warning.
 */
#include "input/stages.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input/raster.h"
#include "input/textfile.h"
#include "core/memory.h"

namespace {

// Kept as doubles because a point far off the grid can give a value that no int holds; range tests
// and clamps come before the conversion.
struct Position {
  double col;  // floor((x - xllcorner) / dx)
  double row;  // ysz - floor((y - yllcorner) / dy) - 1, rows from the top
};

// With ysz 10, yllcorner 0 and dy 5, y = 12 gives floor(2.4) = 2 rows from the bottom, so row 10 -
// 2 - 1 = 7. A point on a cell's western or southern edge belongs to that cell, so one on the
// grid's eastern edge gets col = xsz and counts as off the grid.
Position GridPosition(const Pars* Parptr, double x, double y) {
  Position p;
  p.col = std::floor((x - Parptr->xllcorner) / Parptr->dx);
  p.row = Parptr->ysz - std::floor((y - Parptr->yllcorner) / Parptr->dy) - 1;
  return p;
}

// Casting a double outside the int32_t range is undefined, so far-off positions saturate at the
// limits first.
int32_t ToIndex(double v) {
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Zero is accepted and leads to empty arrays.
int ReadCount(FILE* file, const char* path) {
  int count = 0;
  if (!ReadInt(file, &count) || count < 0)
    FatalError("%s must begin with the number of locations\n", path);
  return count;
}

int32_t* IntArray(const std::vector<int32_t>& v) {
  int32_t* a = memory_allocate_int_legacy(v.size());
  std::copy(v.begin(), v.end(), a);
  return a;
}

double* DoubleArray(const std::vector<double>& v) {
  double* a = memory_allocate_numeric_legacy(v.size());
  std::copy(v.begin(), v.end(), a);
  return a;
}

int32_t GaugeDirection(const std::string& word) {
  if (SameWord(word, "N")) return DIR_N;
  if (SameWord(word, "E")) return DIR_E;
  if (SameWord(word, "S")) return DIR_S;
  if (SameWord(word, "W")) return DIR_W;
  return DIR_NONE;
}

}  // namespace

void LoadStages(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                Stage* Locptr, int verbose) {
  const char* path = Fnameptr->stagefile;
  FILE* file = fopen_or_die(path, "r", "Loading stage information", verbose);
  const int count = ReadCount(file, path);
  // Gathered first, so a count far beyond the file allocates nothing.
  std::vector<double> xs, ys;
  std::vector<int32_t> cols, rows, on_grid;
  for (int p = 0; p < count; p++) {
    double x = 0.0;
    double y = 0.0;
    if (!ReadDouble(file, &x) || !ReadDouble(file, &y))
      FatalError("%s: stage point %d has no readable x and y\n", path, p + 1);
    const Position pos = GridPosition(Parptr, x, y);
    const bool inside = pos.col >= 0 && pos.col < Parptr->xsz && pos.row >= 0 &&
                        pos.row < Parptr->ysz;
    xs.push_back(x);
    ys.push_back(y);
    cols.push_back(ToIndex(pos.col));
    rows.push_back(ToIndex(pos.row));
    // Off-grid points keep their place in the arrays, so index p still matches the file. Their
    // column and row may lie outside the grid; test this flag before using them as an index.
    on_grid.push_back(inside ? 1 : 0);
    // Its column of the .stage file would hold only "-".
    if (!inside) printf("WARNING: Stage off-image: %d (point [%lf,%lf] of %s)\n", p + 1, x, y, path);
  }
  Locptr->stage_count = count;
  Locptr->stage_x = DoubleArray(xs);
  Locptr->stage_y = DoubleArray(ys);
  Locptr->stage_col = IntArray(cols);
  Locptr->stage_row = IntArray(rows);
  Locptr->stage_on_grid = IntArray(on_grid);
  if (verbose == 1) printf("Done.\n\n");
  fclose(file);
}

void LoadGauges(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Stage* Locptr,
                int verbose) {
  const char* path = Fnameptr->gaugefile;
  FILE* file = fopen_or_die(path, "r", "Gauge section information", verbose);
  Statesptr->gaugefile = 1;
  const int count = ReadCount(file, path);
  std::vector<double> xs, ys, lengths;
  std::vector<int32_t> cols, rows, ncells, directions;
  const int xsz = Parptr->xsz;
  const int ysz = Parptr->ysz;
  for (int g = 0; g < count; g++) {
    double x = 0.0;
    double y = 0.0;
    double length = 0.0;
    std::string word;
    if (!ReadDouble(file, &x) || !ReadDouble(file, &y) || !ReadWord(file, &word, 79, nullptr) ||
        !ReadDouble(file, &length))
      FatalError("%s: gauge %d needs x, y, a direction and a length\n", path, g + 1);
    const int32_t direction = GaugeDirection(word);
    const Position pos = GridPosition(Parptr, x, y);
    // The gauge is still stored, to keep the numbering of the file, and its section is laid out
    // along the row like that of N or S.
    if (direction == DIR_NONE)
      printf("WARNING: gauge %d of %s: direction '%s' is none of N, E, S and W; its discharge is written as 0\n",
             g + 1, path, word.c_str());
    if (!(pos.col >= 0 && pos.col < xsz && pos.row >= 0 && pos.row < ysz))
      printf("WARNING: gauge %d of %s: point [%lf,%lf] lies off the grid; the section starts at the nearest edge "
             "cell\n",
             g + 1, path, x, y);
    // Clamped before the cast, so the start is a real cell: with xsz 100, a col of 130 becomes 99.
    int col = static_cast<int>(std::clamp(pos.col, 0.0, double(xsz - 1)));
    int row = static_cast<int>(std::clamp(pos.row, 0.0, double(ysz - 1)));
    // The section runs along the row (N, S) or down the column (E, W) and
    // ends one face before the last column or row.
    const bool down = direction == DIR_E || direction == DIR_W;
    const int first = down ? row : col;
    const int limit = down ? ysz : xsz;
    // A partly covered cell counts whole: length 45 with dx 10 gives 5. A negative length gives 0,
    // and staying in double lets a huge length reach the test below without overflow.
    double n = std::max(0.0, std::ceil(length / Parptr->dx));
    // With limit 100 and first 97, a length of 5 cells is cut to 100 - 97 - 1 = 2; a section
    // starting in the last cell gets 0.
    if (first + n >= limit) n = limit - first - 1;
    // E and S sections are stored one column or row further on, as rows count from the top. In the
    // last column or row the stored index therefore equals xsz or ysz, which is no cell index.
    if (direction == DIR_E) col += 1;
    if (direction == DIR_S) row += 1;
    xs.push_back(x);
    ys.push_back(y);
    lengths.push_back(length);
    cols.push_back(col);
    rows.push_back(row);
    ncells.push_back(static_cast<int32_t>(n));
    directions.push_back(direction);
  }
  Locptr->gauge_count = count;
  Locptr->gauge_x = DoubleArray(xs);
  Locptr->gauge_y = DoubleArray(ys);
  Locptr->gauge_length = DoubleArray(lengths);
  Locptr->gauge_col = IntArray(cols);
  Locptr->gauge_row = IntArray(rows);
  Locptr->gauge_ncells = IntArray(ncells);
  Locptr->gauge_direction = IntArray(directions);
  if (verbose == 1) printf("Done.\n\n");
  fclose(file);
}
