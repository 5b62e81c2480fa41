#include "input/raster.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/memory.h"

namespace {

// Longest header word or number accepted; longer tokens are malformed.
constexpr size_t kTokenSize = kWordSize;

// Reads the next white-space separated token into buf.  Returns false at
// the end of the file or when the token does not fit.
bool NextToken(FILE* file, char* buf) {
  int c = getc_unlocked(file);
  while (c != EOF && isspace(c)) c = getc_unlocked(file);
  if (c == EOF) return false;
  size_t n = 0;
  while (c != EOF && !isspace(c)) {
    if (n + 1 >= kTokenSize) return false;
    buf[n++] = static_cast<char>(c);
    c = getc_unlocked(file);
  }
  buf[n] = '\0';
  return true;
}

// The whole token as a finite double.
bool ParseDouble(const char* token, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = strtod(token, &end);
  if (end == token || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The whole token as a 32-bit integer.
bool ParseInt(const char* token, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long v = strtol(token, &end, 10);
  if (end == token || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// Reads one header line as a word and a value token.
bool HeaderPair(FILE* file, char* value) {
  char word[kTokenSize];
  return NextToken(file, word) && NextToken(file, value);
}

[[noreturn]] void ReadFailure(const char* format, const char* path) {
  fprintf(stderr, format, path);
  printf(format, path);
  fflush(stdout);
  exit(-1);
}

int64_t FileLength(FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
}

}  // namespace

FILE* fopen_or_die(const char* path, const char* mode, const char* label, int verbose) {
  FILE* file = fopen(path, mode);
  if (file == nullptr) {
    fprintf(stderr, "ERROR: %s. Aborting.\t%s\n", label, path);
    printf("ERROR: %s. Aborting.\t%s\n", label, path);
    fflush(stdout);
    exit(-1);
  }
  if (verbose == 1) printf("%s", label);
  return file;
}

void InputFileError(const char* what, const char* path) {
  fprintf(stderr, "ERROR: %s. Aborting.\t%s\n", what, path);
  printf("ERROR: %s. Aborting.\t%s\n", what, path);
  fflush(stdout);
  exit(-1);
}

void InputError(const char* message) {
  fprintf(stderr, "ERROR: %s\n", message);
  printf("ERROR: %s\n", message);
  fflush(stdout);
  exit(-1);
}

void ValidateRasterHeader(const RasterHeader* header, const char* path) {
  if (header->ncols <= 0 || header->nrows <= 0) InputFileError("raster ncols and nrows must be positive", path);
  if (!(header->cellsize > 0.0) || !std::isfinite(header->cellsize))
    InputFileError("raster cellsize must be positive and finite", path);
  if (!std::isfinite(header->xllcorner) || !std::isfinite(header->yllcorner))
    InputFileError("raster corner must be finite", path);
  // Face grids hold (ncols + 1) x (nrows + 1) entries indexed by int32.
  const int64_t faces = (static_cast<int64_t>(header->ncols) + 1) * (static_cast<int64_t>(header->nrows) + 1);
  if (faces > INT32_MAX) InputFileError("raster too large for 32-bit cell indices", path);
}

void CheckRasterMatchesGrid(const RasterHeader* header, int32_t xsz, int32_t ysz, const char* path) {
  if (header->ncols != xsz || header->nrows != ysz) {
    char what[160];
    snprintf(what, sizeof what, "raster is %dx%d but the terrain is %dx%d", header->ncols,
             header->nrows, xsz, ysz);
    InputFileError(what, path);
  }
}

void ReadAsciiHeader(FILE* file, const char* path, RasterHeader* header) {
  char value[kTokenSize];
  bool ok = HeaderPair(file, value) && ParseInt(value, &header->ncols);
  ok = ok && HeaderPair(file, value) && ParseInt(value, &header->nrows);
  ok = ok && HeaderPair(file, value) && ParseDouble(value, &header->xllcorner);
  ok = ok && HeaderPair(file, value) && ParseDouble(value, &header->yllcorner);
  ok = ok && HeaderPair(file, value) && ParseDouble(value, &header->cellsize);
  if (!ok) InputFileError("raster header unreadable", path);
  if (!(HeaderPair(file, value) && ParseDouble(value, &header->nodata))) header->nodata = -9999.0;
  ValidateRasterHeader(header, path);
}

void ReadBinaryHeader(FILE* file, const char* path, RasterHeader* header) {
  bool ok = fread(&header->ncols, sizeof(int32_t), 1, file) == 1;
  ok = ok && fread(&header->nrows, sizeof(int32_t), 1, file) == 1;
  ok = ok && fread(&header->xllcorner, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->yllcorner, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->cellsize, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->nodata, sizeof(double), 1, file) == 1;
  if (!ok) ReadFailure("ERROR: File read error %s\n", path);
  // The length check comes first: it is what tells a mistaken text file or
  // a file of floats apart from a binary raster of doubles.
  if (header->ncols > 0 && header->nrows > 0) {
    const int64_t count = static_cast<int64_t>(header->ncols) * header->nrows;
    const int64_t length = FileLength(file);
    if (count > (INT64_MAX - kBinaryHeaderBytes) / 8 || length != kBinaryHeaderBytes + 8 * count)
      ReadFailure("ERROR: File read error: length mismatch, possible incorrect precision. Expect: double %s\n", path);
  }
  ValidateRasterHeader(header, path);
}

void ReadAsciiValues(FILE* file, const char* path, int64_t count, double* values) {
  char token[kTokenSize];
  for (int64_t k = 0; k < count; k++) {
    if (!NextToken(file, token)) InputFileError("raster holds fewer values than its header states", path);
    if (!ParseDouble(token, &values[k])) InputFileError("raster value is not a number", path);
  }
}

void ReadBinaryValues(FILE* file, const char* path, const RasterHeader* header, double* values) {
  const int64_t count = static_cast<int64_t>(header->ncols) * header->nrows;
  if (fseeko(file, kBinaryHeaderBytes, SEEK_SET) != 0 ||
      fread(values, sizeof(double), static_cast<size_t>(count), file) != static_cast<size_t>(count))
    ReadFailure("ERROR: File read error %s\n", path);
}

bool ReadWord(FILE* file, char* word) { return NextToken(file, word); }

bool ReadNumber(FILE* file, double* value) {
  char token[kTokenSize];
  return NextToken(file, token) && ParseDouble(token, value);
}

bool ReadInteger(FILE* file, int32_t* value) {
  char token[kTokenSize];
  return NextToken(file, token) && ParseInt(token, value);
}

double ReadGridRaster(const char* path, const char* label, int32_t xsz, int32_t ysz, double* grid,
                      int verbose) {
  FILE* file = fopen_or_die(path, "r", label, verbose);
  RasterHeader header{};
  ReadAsciiHeader(file, path, &header);
  CheckRasterMatchesGrid(&header, xsz, ysz, path);
  ReadAsciiValues(file, path, static_cast<int64_t>(xsz) * ysz, grid);
  fclose(file);
  return header.nodata;
}

void read_file(const char* filename, double no_data_value, int32_t expected_ncols,
               int32_t expected_nrows, int32_t* ncols, int32_t* nrows, double** values,
               double* xllcorner, double* yllcorner, double* cellsize) {
  FILE* file = fopen(filename, "rb");
  if (file == nullptr) ReadFailure("ERROR: File not found %s\n", filename);

  char magic[4];
  if (fread(magic, 1, 4, file) != 4 || fseeko(file, 0, SEEK_SET) != 0)
    ReadFailure("ERROR: File read error %s\n", filename);
  for (char& c : magic) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const bool ascii = memcmp(magic, "ncol", 4) == 0;

  RasterHeader header{};
  if (ascii)
    ReadAsciiHeader(file, filename, &header);
  else
    ReadBinaryHeader(file, filename, &header);
  if (expected_ncols > 0 || expected_nrows > 0)
    CheckRasterMatchesGrid(&header, expected_ncols, expected_nrows, filename);
  else if (*values != nullptr)
    InputFileError("raster read into an array of unknown size", filename);

  *ncols = header.ncols;
  *nrows = header.nrows;
  *xllcorner = header.xllcorner;
  *yllcorner = header.yllcorner;
  *cellsize = header.cellsize;
  const int64_t count = static_cast<int64_t>(header.ncols) * header.nrows;
  if (*values == nullptr) *values = memory_allocate_numeric_legacy(static_cast<uint64_t>(count));
  double* grid = *values;

  if (ascii) {
    ReadAsciiValues(file, filename, count, grid);
    for (int64_t k = 0; k < count; k++)
      if (std::fabs(grid[k] - header.nodata) < 1e-5) grid[k] = no_data_value;
  } else {
    ReadBinaryValues(file, filename, &header, grid);
    if (header.nodata != no_data_value)
      for (int64_t k = 0; k < count; k++)
        if (grid[k] == header.nodata) grid[k] = no_data_value;
  }
  fclose(file);
}
