// Raster writer of the sub-grid path: one row-padded grid (row stride given)
// into an ASCII or binary raster.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

std::string make_filename(const char* root, int32_t number, const char* suffix,
                          const OutputParams* output, bool binary);
void write_grid(const char* root, int32_t number, const char* suffix, const double* grid,
                int32_t ncols, int32_t nrows, double xllcorner, double yllcorner, double cellsize,
                int32_t stride, const OutputParams* output);
