#include "output/sgcwrite.h"

#include <cstdio>

#include "output/rasters.h"

namespace {

// Each writer returns whether the file was written whole; a failed open,
// write, flush or close is reported and noted by the raster file calls.
bool WriteBinary(const std::string& name, const double* grid, int32_t ncols, int32_t nrows, double xll,
                 double yll, double cellsize, int32_t stride) {
  FILE* fp = OpenRasterFile(name);
  if (fp == nullptr) return false;
  const bool ok = WriteBinaryRasterHeader(fp, ncols, nrows, xll, yll, cellsize) &&
                  WriteRasterDoubles(fp, grid, ncols, nrows, stride);
  return CloseRasterFile(fp, name, ok);
}

// The header keeps every digit of the corner and cell size; a header line
// that fails to print leaves the stream in error, which the close finds.
bool WriteAscii(const std::string& name, const double* grid, int32_t ncols, int32_t nrows, double xll,
                double yll, double cellsize, int32_t stride) {
  FILE* fp = OpenRasterFile(name);
  if (fp == nullptr) return false;
  fprintf(fp, "ncols         %i\n", ncols);
  fprintf(fp, "nrows         %i\n", nrows);
  fprintf(fp, "xllcorner     %.15lf\n", xll);
  fprintf(fp, "yllcorner     %.15lf\n", yll);
  fprintf(fp, "cellsize      %.15lf\n", cellsize);
  fprintf(fp, "NODATA_value  %lf\n", kNoData);
  const bool ok = WriteRasterText(fp, grid, ncols, nrows, stride);
  return CloseRasterFile(fp, name, ok);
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
  // A file left incomplete is not compressed.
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
