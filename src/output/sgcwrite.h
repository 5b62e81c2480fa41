// Raster writer of the sub-grid path: one grid stored with a row stride of
// its own (the padded row arrays, or a packed copy) into a binary raster, an
// ASCII raster or both, as OutputParams asks.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

// Name of a binary (binary true) or ASCII raster: root, "-NNNN" for numbers
// 0..9999 or "-N" from 10000 on (nothing for a negative number), suffix, then
// ".bin" or "b" for binary files, ".asc" for ASCII files with standard
// extensions and ASCII output on.
std::string make_filename(const char* root, int32_t number, const char* suffix,
                          const OutputParams* output, bool binary);

// Writes ncols values of each of nrows rows, row r beginning at element
// r * stride; binary when output->binary, ASCII when output->ascii or
// output->netcdf (NetCDF falls back to ASCII).  The files are written as the
// classic rasters are (same checked calls, text and blocks): a failed open,
// write, flush or close is reported, noted in output/status.h and the file
// skipped; only a file written whole is compressed when output->gzip.
void write_grid(const char* root, int32_t number, const char* suffix, const double* grid,
                int32_t ncols, int32_t nrows, double xllcorner, double yllcorner, double cellsize,
                int32_t stride, const OutputParams* output);
