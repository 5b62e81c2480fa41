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

// Replaces the file by its gzip -9 form (forced overwrite); true when gzip
// ran and succeeded (on failure gzip leaves the file as it was).
bool gzip_file(const char* path);
// Replaces path (a .gz file) by its decompressed form (forced overwrite);
// true when gzip ran and succeeded.
bool gunzip_file(const char* path);

// Bytes of the binary raster header: two int32 and four doubles.
constexpr size_t kBinaryRasterHeaderBytes = 40;

// Room FormatFixed3 needs: the longest "%.3f" of a double and its end.
constexpr size_t kFixed3Chars = 320;
// Writes value exactly as printf's "%.3f" does (no terminating zero) and
// returns the end of the text.
char* FormatFixed3(double value, char* out);

// Every writer reports a failed open, write, flush or close with "Problems
// writing to file <name>" and notes it in output/status.h; a file that could
// not be written in full is not compressed.

// One ASCII raster; OUT_ELEV writes kNoData where depth <= threshold.
// Honours States.ascheader (cell grids) and States.gzip.  The rows are
// formatted by all threads and written in large blocks.
void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, double threshold, const States* Statesptr,
                   const Pars* Parptr);
// The same with the threshold kWetOutputDepth.
void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, const States* Statesptr,
                   const Pars* Parptr);

// One binary raster (40-byte header, then the values, in large blocks);
// reads no switch.
void write_binrasterfile(const char* root, int32_t number, const char* suffix, const double* grid,
                         const double* terrain, int32_t kind, const States* Statesptr,
                         const Pars* Parptr, double threshold);
