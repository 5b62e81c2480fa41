// Raster writers of the classic path: one grid into one ASCII or binary
// raster file, named from a root, an optional snapshot number and a suffix.
#pragma once

#include <cstdint>
#include <cstdio>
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
// ran and succeeded.  A failure leaves the file as it was and is noted as
// CompressResultFile notes it (output/compress.h).
bool gzip_file(const char* path);
// Replaces path (a .gz file) by its decompressed form (forced overwrite),
// with failures noted the same way.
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

// The pieces of the writers, for any raster writer: opening a raster file
// ("wb", replacing an older one; null when it cannot be opened, reported);
// the values of a grid of ncols x nrows stored with a row stride of its own,
// row 0 first, as text ("%.3f\t" each value, "\n" after each row, rows
// formatted by all threads) or as doubles, both written in large blocks
// (false when a write failed); and flushing and closing the file, ok saying
// whether every write went through (a failure of any is reported; true when
// the file is complete).
FILE* OpenRasterFile(const std::string& name);
bool WriteRasterText(FILE* fp, const double* grid, int32_t ncols, int32_t nrows, int32_t stride);
bool WriteRasterDoubles(FILE* fp, const double* grid, int32_t ncols, int32_t nrows, int32_t stride);
bool CloseRasterFile(FILE* fp, const std::string& name, bool ok);
// The binary raster header (ncols, nrows as int32; xll, yll, cellsize and
// kNoData as doubles; native order) in one write; false when it failed.
bool WriteBinaryRasterHeader(FILE* fp, int32_t ncols, int32_t nrows, double xll, double yll,
                             double cellsize);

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
