#include "output/sgcwrite.h"

#include <cstdio>

#include "output/rasters.h"

namespace {

FILE* OpenOrReport(const std::string& name) {
  FILE* fp = fopen(name.c_str(), "wb");
  if (fp == nullptr) printf("Problems writing to file %s\n", name.c_str());
  return fp;
}

bool CloseOrReport(FILE* fp, const std::string& name) {
  const bool failed = ferror(fp) != 0;
  if (fclose(fp) != 0 || failed) {
    printf("Problems writing to file %s\n", name.c_str());
    return false;
  }
  return true;
}

// Each writer returns whether the file was written whole.
// One block write per row, straight from the strided grid.
bool WriteBinary(const std::string& name, const double* grid, int32_t ncols, int32_t nrows, double xll,
                 double yll, double cellsize, int32_t stride) {
  FILE* fp = OpenOrReport(name);
  if (fp == nullptr) return false;
  const double nodata = kNoData;
  fwrite(&ncols, sizeof(int32_t), 1, fp);
  fwrite(&nrows, sizeof(int32_t), 1, fp);
  fwrite(&xll, sizeof(double), 1, fp);
  fwrite(&yll, sizeof(double), 1, fp);
  fwrite(&cellsize, sizeof(double), 1, fp);
  fwrite(&nodata, sizeof(double), 1, fp);
  for (int32_t r = 0; r < nrows; r++)
    fwrite(grid + static_cast<int64_t>(r) * stride, sizeof(double), static_cast<size_t>(ncols), fp);
  return CloseOrReport(fp, name);
}

bool WriteAscii(const std::string& name, const double* grid, int32_t ncols, int32_t nrows, double xll,
                double yll, double cellsize, int32_t stride) {
  FILE* fp = OpenOrReport(name);
  if (fp == nullptr) return false;
  fprintf(fp, "ncols         %i\n", ncols);
  fprintf(fp, "nrows         %i\n", nrows);
  fprintf(fp, "xllcorner     %.15lf\n", xll);
  fprintf(fp, "yllcorner     %.15lf\n", yll);
  fprintf(fp, "cellsize      %.15lf\n", cellsize);
  fprintf(fp, "NODATA_value  %lf\n", kNoData);
  for (int32_t r = 0; r < nrows; r++) {
    const double* row = grid + static_cast<int64_t>(r) * stride;
    for (int32_t c = 0; c < ncols; c++) fprintf(fp, "%.3lf\t", row[c]);
    fputc('\n', fp);
  }
  return CloseOrReport(fp, name);
}

}  // namespace

std::string make_filename(const char* root, int32_t number, const char* suffix, const OutputParams* output,
                          bool binary) {
  std::string name = make_filename(root, number, suffix);
  if (binary)
    name += output->standard_extensions == 1 ? ".bin" : "b";
  else if (output->standard_extensions == 1 && output->ascii == 1)
    name += ".asc";
  return name;
}

void write_grid(const char* root, int32_t number, const char* suffix, const double* grid, int32_t ncols,
                int32_t nrows, double xllcorner, double yllcorner, double cellsize, int32_t stride,
                const OutputParams* output) {
  if (output->binary == 1) {
    const std::string name = make_filename(root, number, suffix, output, true);
    if (WriteBinary(name, grid, ncols, nrows, xllcorner, yllcorner, cellsize, stride) && output->gzip == 1)
      gzip_file(name.c_str());
  }
  if (output->ascii == 1 || output->netcdf == 1) {
    const std::string name = make_filename(root, number, suffix, output, false);
    if (WriteAscii(name, grid, ncols, nrows, xllcorner, yllcorner, cellsize, stride) && output->gzip == 1)
      gzip_file(name.c_str());
  }
}
