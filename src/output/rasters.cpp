#include "output/rasters.h"

#include <cstdio>
#include <vector>

#include "core/spawn.h"

namespace {

// Columns, rows, corner and row stride of the values a kind writes.
struct RasterShape {
  int32_t ncols;
  int32_t nrows;
  double xll;
  double yll;
  int32_t stride;
};

RasterShape ShapeOf(int32_t kind, const Pars* Parptr) {
  const int32_t xsz = Parptr->xsz;
  const int32_t ysz = Parptr->ysz;
  const double half = 0.5 * Parptr->dx;
  switch (kind) {
    case OUT_XFACE:
      return {xsz + 1, ysz, Parptr->xllcorner - half, Parptr->yllcorner, xsz + 1};
    case OUT_YFACE:
      return {xsz, ysz + 1, Parptr->xllcorner, Parptr->yllcorner - half, xsz + 1};
    default:
      return {xsz, ysz, Parptr->xllcorner, Parptr->yllcorner, xsz};
  }
}

// Water surface of one cell: depth plus terrain where depth > threshold.
inline double WaterSurface(double depth, double terrain, double threshold) {
  return depth <= threshold ? kNoData : depth + terrain;
}

// Fills one row of values as the kind writes them.
void FillRow(const double* grid, const double* terrain, int32_t kind, double threshold,
             const RasterShape& shape, int32_t row, double* out) {
  const int64_t base = static_cast<int64_t>(row) * shape.stride;
  if (kind == OUT_ELEV) {
    for (int32_t i = 0; i < shape.ncols; i++)
      out[i] = WaterSurface(grid[base + i], terrain[base + i], threshold);
  } else {
    for (int32_t i = 0; i < shape.ncols; i++) out[i] = grid[base + i];
  }
}

void WriteAscHeader(FILE* fp, int32_t kind, const RasterShape& shape, const States* Statesptr,
                    const Pars* Parptr) {
  const bool cell_kind = kind == OUT_CELL || kind == OUT_ELEV;
  if (cell_kind && Statesptr->ascheader == 1 && Parptr->ascheader != nullptr) {
    for (int k = 0; k < 6; k++) fputs(Parptr->ascheader[k], fp);
    return;
  }
  fprintf(fp, "ncols         %i\n", shape.ncols);
  fprintf(fp, "nrows         %i\n", shape.nrows);
  if (Statesptr->latlong == 1) {
    // Geographic cell sizes are tiny fractions of a degree: keep every digit.
    fprintf(fp, "xllcorner     %.15lf\n", shape.xll);
    fprintf(fp, "yllcorner     %.15lf\n", shape.yll);
    fprintf(fp, "cellsize      %.15lf\n", Parptr->dx);
  } else {
    fprintf(fp, "xllcorner     %lf\n", shape.xll);
    fprintf(fp, "yllcorner     %lf\n", shape.yll);
    fprintf(fp, "cellsize      %lf\n", Parptr->dx);
  }
  fprintf(fp, "NODATA_value  %lf\n", kNoData);
}

// Opens a raster for writing, replacing an older file; reports a failure.
FILE* OpenRaster(const std::string& name) {
  FILE* fp = fopen(name.c_str(), "wb");
  if (fp == nullptr) printf("Problems writing to file %s\n", name.c_str());
  return fp;
}

// Closes the file; reports a failed write or close like a failed open.
void CloseOrReport(FILE* fp, const std::string& name) {
  const bool failed = ferror(fp) != 0;
  if (fclose(fp) != 0 || failed) printf("Problems writing to file %s\n", name.c_str());
}

}  // namespace

std::string make_filename(const char* root, int32_t number, const char* suffix) {
  char digits[16];
  if (number < 0) return std::string(root) + suffix;
  snprintf(digits, sizeof digits, number <= 9999 ? "-%.4d" : "-%d", number);
  return std::string(root) + digits + suffix;
}

namespace {

// Runs gzip with one mode option on a file, forcing overwrite.
void RunGzip(const char* mode, const char* path) {
  const char* const argv[] = {"gzip", mode, "-f", "--", path, nullptr};
  RunProgram(argv);
}

}  // namespace

void gzip_file(const char* path) { RunGzip("-9", path); }

void gunzip_file(const char* path) { RunGzip("-d", path); }

void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, double threshold, const States* Statesptr,
                   const Pars* Parptr) {
  const std::string name = make_filename(root, number, suffix);
  FILE* fp = OpenRaster(name);
  if (fp == nullptr) return;
  const RasterShape shape = ShapeOf(kind, Parptr);
  WriteAscHeader(fp, kind, shape, Statesptr, Parptr);
  std::vector<double> row(shape.ncols);
  for (int32_t j = 0; j < shape.nrows; j++) {
    FillRow(grid, terrain, kind, threshold, shape, j, row.data());
    for (int32_t i = 0; i < shape.ncols; i++) fprintf(fp, "%.3lf\t", row[i]);
    fputc('\n', fp);
  }
  CloseOrReport(fp, name);
  if (Statesptr->gzip == 1) gzip_file(name.c_str());
}

void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, const States* Statesptr,
                   const Pars* Parptr) {
  write_ascfile(root, number, suffix, grid, terrain, kind, kWetOutputDepth, Statesptr, Parptr);
}

void write_binrasterfile(const char* root, int32_t number, const char* suffix, const double* grid,
                         const double* terrain, int32_t kind, const States* Statesptr,
                         const Pars* Parptr, double threshold) {
  const std::string name = make_filename(root, number, suffix);
  FILE* fp = OpenRaster(name);
  if (fp == nullptr) return;
  const RasterShape shape = ShapeOf(kind, Parptr);
  const double nodata = kNoData;
  fwrite(&shape.ncols, sizeof(int32_t), 1, fp);
  fwrite(&shape.nrows, sizeof(int32_t), 1, fp);
  fwrite(&shape.xll, sizeof(double), 1, fp);
  fwrite(&shape.yll, sizeof(double), 1, fp);
  fwrite(&Parptr->dx, sizeof(double), 1, fp);
  fwrite(&nodata, sizeof(double), 1, fp);
  if (kind == OUT_CELL || kind == OUT_XFACE) {
    // The rows written are contiguous in the grid: one block.
    const size_t n = static_cast<size_t>(shape.ncols) * shape.nrows;
    fwrite(grid, sizeof(double), n, fp);
  } else {
    std::vector<double> row(shape.ncols);
    for (int32_t j = 0; j < shape.nrows; j++) {
      FillRow(grid, terrain, kind, threshold, shape, j, row.data());
      fwrite(row.data(), sizeof(double), row.size(), fp);
    }
  }
  CloseOrReport(fp, name);
}
