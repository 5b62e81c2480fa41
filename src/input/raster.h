// Raster grid files: the ASCII and binary layouts, the general reader
// read_file, the checked open of the loaders, and the header and value
// readers the loaders share.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest header word or number of an ASCII raster; longer ones are malformed.
constexpr int32_t kRasterTokenChars = 255;

// The first ASCII header line whose word is not the field that line fills.
struct HeaderWordFault {
  int32_t line;   // line of the file, from 1; 0 when every word is right
  int32_t field;  // 0 ncols .. 5 NODATA_value
  char word[kRasterTokenChars + 1];
};

// The six header values of a raster, ASCII or binary.
struct RasterHeader {
  int32_t ncols;
  int32_t nrows;
  double xllcorner;
  double yllcorner;
  double cellsize;
  double nodata;
  HeaderWordFault bad_word;
};

// Bytes of the binary header: two int32 and four doubles.
constexpr int64_t kBinaryHeaderBytes = 40;

// What is wrong with a raster file.
enum RasterFault : int32_t {
  RASTER_OK = 0,
  RASTER_READ_ERROR,        // too short to hold a header
  RASTER_LENGTH_MISMATCH,   // binary file not 40 + 8 ncols nrows bytes long
  RASTER_HEADER_UNREADABLE, // ASCII header line missing or not a number
  RASTER_BAD_COUNT,         // ncols or nrows not positive
  RASTER_BAD_CELLSIZE,      // cellsize not positive and finite
  RASTER_BAD_CORNER,        // corner not finite
  RASTER_TOO_LARGE,         // face count beyond 32-bit indices
  RASTER_SIZE_MISMATCH,     // not the expected columns and rows
  RASTER_SHORT,             // fewer values than the header states
  RASTER_NOT_NUMBER,        // a value that is not a finite number
  RASTER_UNKNOWN_SIZE,      // caller's array given without its size
  RASTER_HEADER_WORD,       // a header word that is not the field its line fills
  RASTER_EXTRA_VALUES,      // more values than the header states
};

// Opens path with mode; on failure prints "ERROR: <label>. Aborting.\t<path>"
// on standard error and standard output and ends the run with status -1.
// When verbose, prints the label (the loader completes the line).
FILE* fopen_or_die(const char* path, const char* mode, const char* label, int verbose);

// Reads an ASCII or binary raster (told apart by the first four characters,
// "ncol" in any case meaning ASCII).  expected_ncols and expected_nrows, when
// positive, are the size the raster must have; a caller that passes its own
// array in *values must give them (the array's size).  When *values is null
// the array is allocated.  File no-data cells become no_data_value.  Every
// failure ends the run with an "ERROR: " message and status -1.
void read_file(const char* filename, double no_data_value, int32_t expected_ncols,
               int32_t expected_nrows, int32_t* ncols, int32_t* nrows, double** values,
               double* xllcorner, double* yllcorner, double* cellsize);

// read_file on an open stream, reporting what is wrong instead of ending the
// run.  *values may have been allocated even when a fault is returned.
RasterFault ReadRasterStream(FILE* file, double no_data_value, int32_t expected_ncols,
                             int32_t expected_nrows, RasterHeader* header, double** values);

// Prints the message of a raster fault of file path on standard error and
// standard output and ends the run with status -1.
[[noreturn]] void RasterFail(RasterFault fault, const char* path, const RasterHeader* header,
                             int32_t expected_ncols, int32_t expected_nrows);
// Prints "ERROR: <what>. Aborting.\t<path>" on both streams and ends the
// run with status -1.
[[noreturn]] void InputFileError(const char* what, const char* path);
// As InputFileError for a file that could not be opened (errno
// error_number), followed by the path tried, as resolved from the folder
// the program runs in, and the reason.
[[noreturn]] void OpenFailed(const char* what, const char* path, int error_number);

// The loaders' readers: each ends the run (RasterFail) on a fault.
// The six ASCII header lines, each a word and a value: ncols, nrows,
// xllcorner, yllcorner, cellsize and NODATA_value in this order, the words
// in any case.  The no-data value is kNoData when the sixth value cannot be
// read.  The values are checked before the words.
void ReadAsciiHeader(FILE* file, const char* path, RasterHeader* header);
// The 40-byte binary header, with the file-length check.
void ReadBinaryHeader(FILE* file, const char* path, RasterHeader* header);
// The raster must have the terrain's columns and rows.
void CheckRasterMatchesGrid(const RasterHeader* header, int32_t xsz, int32_t ysz,
                            const char* path);
// Ends the run when the rest of the file is too short to hold count values
// (so that no grid is allocated for a header that the file cannot fill).
void CheckAsciiValuesFit(FILE* file, const char* path, int64_t count);
// count numbers in storage order, after an ASCII header (CheckAsciiValuesFit
// first); nothing but white space may follow them.  The text is read in
// large blocks and parsed by all threads.
void ReadAsciiValues(FILE* file, const char* path, int64_t count, double* values);
// The values of a binary raster, from byte 40 in one block.
void ReadBinaryValues(FILE* file, const char* path, const RasterHeader* header, double* values);
// Replaces every value within 1e-5 of nodata by fill.
void FillNoData(double* grid, int64_t n, double nodata, double fill);
// One raster value: the whole of [first, last) as a finite double, exactly
// the double strtod gives (ParseFiniteDouble); false when it is none.
bool ParseRasterValue(const char* first, const char* last, double* value);
// Opens an ASCII raster through fopen_or_die (with label), checks that it
// has the terrain's xsz columns and ysz rows, reads its values into grid in
// storage order and returns the file's no-data value.
double ReadGridRaster(const char* path, const char* label, int32_t xsz, int32_t ysz, double* grid,
                      int verbose);
