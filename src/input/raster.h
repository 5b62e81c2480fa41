// Raster grid files: the ASCII and binary layouts, the general reader
// read_file, the checked open of the loaders, and the header and value
// readers the loaders share.
#pragma once

#include <cstdint>
#include <cstdio>

// The six header values of a raster, ASCII or binary.
struct RasterHeader {
  int32_t ncols;
  int32_t nrows;
  double xllcorner;
  double yllcorner;
  double cellsize;
  double nodata;
};

// Bytes of the binary header: two int32 and four doubles.
constexpr int64_t kBinaryHeaderBytes = 40;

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

// Prints "ERROR: <what>. Aborting.\t<path>" on standard error and standard
// output and ends the run with status -1.
[[noreturn]] void InputFileError(const char* what, const char* path);
// Prints "ERROR: <message>" on standard error and standard output and ends
// the run with status -1.
[[noreturn]] void InputError(const char* message);

// Reads the six ASCII header lines (word and value each); the no-data value
// is -9999 when the sixth value cannot be read.  Ends the run when the
// header is unreadable or invalid.
void ReadAsciiHeader(FILE* file, const char* path, RasterHeader* header);
// Reads the 40-byte binary header and checks that the file is exactly the
// header plus the values; ends the run when short, of another length or
// invalid.
void ReadBinaryHeader(FILE* file, const char* path, RasterHeader* header);
// Ends the run unless ncols, nrows > 0, cellsize > 0 and finite, and the
// cell and face counts fit 32-bit indices.
void ValidateRasterHeader(const RasterHeader* header, const char* path);
// Ends the run unless the raster has the terrain's columns and rows.
void CheckRasterMatchesGrid(const RasterHeader* header, int32_t xsz, int32_t ysz,
                            const char* path);
// Opens an ASCII raster through fopen_or_die (with label), checks that it
// has the terrain's xsz columns and ysz rows, reads its values into grid in
// storage order and returns the file's no-data value.
double ReadGridRaster(const char* path, const char* label, int32_t xsz, int32_t ysz, double* grid,
                      int verbose);
// The next white-space separated word (at most 255 characters), number or
// integer of a text file; false at the end of the file or when malformed.
constexpr int kWordSize = 256;
bool ReadWord(FILE* file, char* word);
bool ReadNumber(FILE* file, double* value);
bool ReadInteger(FILE* file, int32_t* value);
// Reads count numbers in storage order; a missing value or a non-number
// ends the run.
void ReadAsciiValues(FILE* file, const char* path, int64_t count, double* values);
// Reads the values of a binary raster from byte 40 in one block.
void ReadBinaryValues(FILE* file, const char* path, const RasterHeader* header, double* values);
