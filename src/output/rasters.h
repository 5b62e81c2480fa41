// Raster writers of the classic path: one grid into one ASCII or binary
// raster file, named from a root, an optional snapshot number and a suffix.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

// What a grid passed to the writers holds.
enum OutputKind : int32_t {
  OUT_CELL = 0,   // cell grid, xsz x ysz
  OUT_XFACE = 1,  // x-face grid (row stride xsz + 1), written (xsz + 1) x ysz
  OUT_YFACE = 2,  // y-face grid (row stride xsz + 1), written xsz x (ysz + 1)
  OUT_ELEV = 3,   // depth grid with terrain: water surface where depth > threshold
};

// Output file name: root+suffix for number < 0, root-NNNN+suffix for
// 0..9999, root-N+suffix from 10000 on.
std::string make_filename(const char* root, int32_t number, const char* suffix);

// Replaces the file by its gzip -9 form (forced overwrite); the result is
// not examined.
void gzip_file(const char* path);
// Replaces path (a .gz file) by its decompressed form (forced overwrite);
// the result is not examined.
void gunzip_file(const char* path);

// One ASCII raster; OUT_ELEV writes kNoData where depth <= threshold.
// Honours States.ascheader (cell grids) and States.gzip.
void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, double threshold, const States* Statesptr,
                   const Pars* Parptr);
// The same with the threshold kWetOutputDepth.
void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, const States* Statesptr,
                   const Pars* Parptr);

// One binary raster (40-byte header, then the values); reads no switch.
void write_binrasterfile(const char* root, int32_t number, const char* suffix, const double* grid,
                         const double* terrain, int32_t kind, const States* Statesptr,
                         const Pars* Parptr, double threshold);
