#include "input/raster.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "core/records.h"
#include "input/textfile.h"

namespace {

// Longest header word or number accepted; longer tokens are malformed.
constexpr size_t kTokenSize = 256;

// Reads the next white-space separated token into buf (kTokenSize bytes).
// Returns false at the end of the file or when the token does not fit.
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

// One header line: a word (not checked) and its value token.
bool HeaderPair(FILE* file, char* value) {
  char word[kTokenSize];
  return NextToken(file, word) && NextToken(file, value);
}

int64_t FileLength(FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
}

RasterFault ValidateHeader(const RasterHeader* header) {
  if (header->ncols <= 0 || header->nrows <= 0) return RASTER_BAD_COUNT;
  if (!(header->cellsize > 0.0) || !std::isfinite(header->cellsize)) return RASTER_BAD_CELLSIZE;
  // The cell area must neither overflow nor underflow, or every volume is inf or 0.
  if (!std::isnormal(header->cellsize * header->cellsize)) return RASTER_BAD_CELLSIZE;
  if (!std::isfinite(header->xllcorner) || !std::isfinite(header->yllcorner)) return RASTER_BAD_CORNER;
  // Face grids hold (ncols + 1) x (nrows + 1) entries indexed by int32.
  const int64_t faces = (static_cast<int64_t>(header->ncols) + 1) * (static_cast<int64_t>(header->nrows) + 1);
  if (faces > INT32_MAX) return RASTER_TOO_LARGE;
  return RASTER_OK;
}

RasterFault ParseAsciiHeader(FILE* file, RasterHeader* header) {
  char value[kTokenSize];
  bool ok = HeaderPair(file, value) && ParseDecimalInt(value, &header->ncols);
  ok = ok && HeaderPair(file, value) && ParseDecimalInt(value, &header->nrows);
  ok = ok && HeaderPair(file, value) && ParseFiniteDouble(value, &header->xllcorner);
  ok = ok && HeaderPair(file, value) && ParseFiniteDouble(value, &header->yllcorner);
  ok = ok && HeaderPair(file, value) && ParseFiniteDouble(value, &header->cellsize);
  if (!ok) return RASTER_HEADER_UNREADABLE;
  if (!(HeaderPair(file, value) && ParseFiniteDouble(value, &header->nodata))) header->nodata = kNoData;
  return ValidateHeader(header);
}

RasterFault ParseBinaryHeader(FILE* file, RasterHeader* header) {
  bool ok = fread(&header->ncols, sizeof(int32_t), 1, file) == 1;
  ok = ok && fread(&header->nrows, sizeof(int32_t), 1, file) == 1;
  ok = ok && fread(&header->xllcorner, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->yllcorner, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->cellsize, sizeof(double), 1, file) == 1;
  ok = ok && fread(&header->nodata, sizeof(double), 1, file) == 1;
  if (!ok) return RASTER_READ_ERROR;
  // The length check comes first: it is what tells a mistaken text file or
  // a file of floats apart from a binary raster of doubles.
  if (header->ncols > 0 && header->nrows > 0) {
    const int64_t count = static_cast<int64_t>(header->ncols) * header->nrows;
    if (count > (INT64_MAX - kBinaryHeaderBytes) / 8 || FileLength(file) != kBinaryHeaderBytes + 8 * count)
      return RASTER_LENGTH_MISMATCH;
  }
  return ValidateHeader(header);
}

// Every value takes at least one character and one separator (the last
// none), so a file too short for the header's count is rejected before a
// grid of that size is allocated.
RasterFault AsciiValuesFit(FILE* file, int64_t count) {
  const off_t here = ftello(file);
  const int64_t length = FileLength(file);
  if (here < 0 || length < 0 || fseeko(file, here, SEEK_SET) != 0) return RASTER_OK;
  return count > (length - here + 1) / 2 ? RASTER_SHORT : RASTER_OK;
}

RasterFault ParseAsciiValues(FILE* file, int64_t count, double* values) {
  char token[kTokenSize];
  for (int64_t k = 0; k < count; k++) {
    // An overlong token stops short of the end of the file.
    if (!NextToken(file, token)) return feof(file) ? RASTER_SHORT : RASTER_NOT_NUMBER;
    if (!ParseFiniteDouble(token, &values[k])) return RASTER_NOT_NUMBER;
  }
  return RASTER_OK;
}

RasterFault ParseBinaryValues(FILE* file, int64_t count, double* values) {
  if (fseeko(file, kBinaryHeaderBytes, SEEK_SET) != 0 ||
      fread(values, sizeof(double), static_cast<size_t>(count), file) != static_cast<size_t>(count))
    return RASTER_READ_ERROR;
  return RASTER_OK;
}

RasterFault CheckSize(const RasterHeader* header, int32_t xsz, int32_t ysz) {
  return header->ncols == xsz && header->nrows == ysz ? RASTER_OK : RASTER_SIZE_MISMATCH;
}

}  // namespace

FILE* fopen_or_die(const char* path, const char* mode, const char* label, int verbose) {
  FILE* file = fopen(path, mode);
  if (file == nullptr) InputFileError(label, path);
  if (verbose == 1) printf("%s", label);
  return file;
}

void InputFileError(const char* what, const char* path) { FatalError("%s. Aborting.\t%s\n", what, path); }

void RasterFail(RasterFault fault, const char* path, const RasterHeader* header,
                int32_t expected_ncols, int32_t expected_nrows) {
  switch (fault) {
    case RASTER_READ_ERROR:
      FatalError("File read error %s\n", path);
    case RASTER_LENGTH_MISMATCH:
      FatalError("File read error: length mismatch, possible incorrect precision. Expect: %s %s\n", "double", path);
    case RASTER_HEADER_UNREADABLE:
      InputFileError("raster header unreadable", path);
    case RASTER_BAD_COUNT:
      InputFileError("raster ncols and nrows must be positive", path);
    case RASTER_BAD_CELLSIZE:
      InputFileError("raster cellsize must be positive and finite, its square a normal number", path);
    case RASTER_BAD_CORNER:
      InputFileError("raster corner must be finite", path);
    case RASTER_TOO_LARGE:
      InputFileError("raster too large for 32-bit cell indices", path);
    case RASTER_SIZE_MISMATCH:
      FatalError("raster is %dx%d but the terrain is %dx%d. Aborting.\t%s\n", header->ncols, header->nrows,
                 expected_ncols, expected_nrows, path);
    case RASTER_SHORT:
      InputFileError("raster holds fewer values than its header states", path);
    case RASTER_NOT_NUMBER:
      InputFileError("raster value is not a number", path);
    case RASTER_UNKNOWN_SIZE:
    case RASTER_OK:
      break;
  }
  InputFileError("raster read into an array of unknown size", path);
}

void ReadAsciiHeader(FILE* file, const char* path, RasterHeader* header) {
  const RasterFault fault = ParseAsciiHeader(file, header);
  if (fault != RASTER_OK) RasterFail(fault, path, header, 0, 0);
}

void ReadBinaryHeader(FILE* file, const char* path, RasterHeader* header) {
  const RasterFault fault = ParseBinaryHeader(file, header);
  if (fault != RASTER_OK) RasterFail(fault, path, header, 0, 0);
}

void CheckRasterMatchesGrid(const RasterHeader* header, int32_t xsz, int32_t ysz, const char* path) {
  if (CheckSize(header, xsz, ysz) != RASTER_OK) RasterFail(RASTER_SIZE_MISMATCH, path, header, xsz, ysz);
}

void CheckAsciiValuesFit(FILE* file, const char* path, int64_t count) {
  if (AsciiValuesFit(file, count) != RASTER_OK) RasterFail(RASTER_SHORT, path, nullptr, 0, 0);
}

void ReadAsciiValues(FILE* file, const char* path, int64_t count, double* values) {
  const RasterFault fault = ParseAsciiValues(file, count, values);
  if (fault != RASTER_OK) RasterFail(fault, path, nullptr, 0, 0);
}

void ReadBinaryValues(FILE* file, const char* path, const RasterHeader* header, double* values) {
  const RasterFault fault = ParseBinaryValues(file, static_cast<int64_t>(header->ncols) * header->nrows, values);
  if (fault != RASTER_OK) RasterFail(fault, path, header, 0, 0);
}

void FillNoData(double* grid, int64_t n, double nodata, double fill) {
  for (int64_t k = 0; k < n; k++)
    if (std::fabs(grid[k] - nodata) < 1e-5) grid[k] = fill;
}

double ReadGridRaster(const char* path, const char* label, int32_t xsz, int32_t ysz, double* grid,
                      int verbose) {
  FILE* file = fopen_or_die(path, "r", label, verbose);
  RasterHeader header{};
  ReadAsciiHeader(file, path, &header);
  CheckRasterMatchesGrid(&header, xsz, ysz, path);
  const int64_t count = static_cast<int64_t>(xsz) * ysz;
  CheckAsciiValuesFit(file, path, count);
  ReadAsciiValues(file, path, count, grid);
  fclose(file);
  return header.nodata;
}

RasterFault ReadRasterStream(FILE* file, double no_data_value, int32_t expected_ncols,
                             int32_t expected_nrows, RasterHeader* header, double** values) {
  char magic[4];
  if (fread(magic, 1, 4, file) != 4 || fseeko(file, 0, SEEK_SET) != 0) return RASTER_READ_ERROR;
  for (char& c : magic) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const bool ascii = memcmp(magic, "ncol", 4) == 0;

  RasterFault fault = ascii ? ParseAsciiHeader(file, header) : ParseBinaryHeader(file, header);
  if (fault != RASTER_OK) return fault;
  if (expected_ncols > 0 || expected_nrows > 0) {
    fault = CheckSize(header, expected_ncols, expected_nrows);
    if (fault != RASTER_OK) return fault;
  } else if (*values != nullptr) {
    return RASTER_UNKNOWN_SIZE;
  }
  const int64_t count = static_cast<int64_t>(header->ncols) * header->nrows;
  if (ascii && (fault = AsciiValuesFit(file, count)) != RASTER_OK) return fault;
  if (*values == nullptr) *values = memory_allocate_numeric_legacy(static_cast<uint64_t>(count));
  double* grid = *values;

  if (ascii) {
    if ((fault = ParseAsciiValues(file, count, grid)) != RASTER_OK) return fault;
    FillNoData(grid, count, header->nodata, no_data_value);
  } else {
    if ((fault = ParseBinaryValues(file, count, grid)) != RASTER_OK) return fault;
    if (header->nodata != no_data_value)
      for (int64_t k = 0; k < count; k++)
        if (grid[k] == header->nodata) grid[k] = no_data_value;
  }
  return RASTER_OK;
}

void read_file(const char* filename, double no_data_value, int32_t expected_ncols,
               int32_t expected_nrows, int32_t* ncols, int32_t* nrows, double** values,
               double* xllcorner, double* yllcorner, double* cellsize) {
  FILE* file = fopen(filename, "rb");
  if (file == nullptr) FatalError("File not found %s\n", filename);
  RasterHeader header{};
  const RasterFault fault = ReadRasterStream(file, no_data_value, expected_ncols, expected_nrows, &header, values);
  if (fault != RASTER_OK) RasterFail(fault, filename, &header, expected_ncols, expected_nrows);
  fclose(file);
  *ncols = header.ncols;
  *nrows = header.nrows;
  *xllcorner = header.xllcorner;
  *yllcorner = header.yllcorner;
  *cellsize = header.cellsize;
}
