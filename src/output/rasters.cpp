#include "output/rasters.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/compress.h"
#include "output/status.h"

namespace {

// Columns, rows, corner and row stride of the values a kind writes.
struct RasterShape {
  int32_t ncols;
  int32_t nrows;
  double xll;
  double yll;
  int32_t stride;
};

RasterShape ShapeOf(int32_t kind, const Pars* Parptr) {
  const int32_t xsz = Parptr->xsz;
  const int32_t ysz = Parptr->ysz;
  const double half = 0.5 * Parptr->dx;
  switch (kind) {
    case OUT_XFACE:
      return {xsz + 1, ysz, Parptr->xllcorner - half, Parptr->yllcorner, xsz + 1};
    case OUT_YFACE:
      return {xsz, ysz + 1, Parptr->xllcorner, Parptr->yllcorner - half, xsz + 1};
    default:
      return {xsz, ysz, Parptr->xllcorner, Parptr->yllcorner, xsz};
  }
}

// Water surface of one cell: depth plus terrain where depth > threshold.
inline double WaterSurface(double depth, double terrain, double threshold) {
  return depth <= threshold ? kNoData : depth + terrain;
}

// What a kind writes from one grid (and the terrain for OUT_ELEV).
struct RasterSource {
  const double* grid;
  const double* terrain;
  bool surface;  // OUT_ELEV
  double threshold;
  RasterShape shape;
};

inline double ValueAt(const RasterSource& s, int64_t k) {
  return s.surface ? WaterSurface(s.grid[k], s.terrain[k], s.threshold) : s.grid[k];
}

void WriteAscHeader(FILE* fp, int32_t kind, const RasterShape& shape, const States* Statesptr,
                    const Pars* Parptr) {
  const bool cell_kind = kind == OUT_CELL || kind == OUT_ELEV;
  if (cell_kind && Statesptr->ascheader == 1 && Parptr->ascheader != nullptr) {
    for (int k = 0; k < 6; k++) fputs(Parptr->ascheader[k], fp);
    return;
  }
  fprintf(fp, "ncols         %i\n", shape.ncols);
  fprintf(fp, "nrows         %i\n", shape.nrows);
  if (Statesptr->latlong == 1) {
    // Geographic cell sizes are tiny fractions of a degree: keep every digit.
    fprintf(fp, "xllcorner     %.15lf\n", shape.xll);
    fprintf(fp, "yllcorner     %.15lf\n", shape.yll);
    fprintf(fp, "cellsize      %.15lf\n", Parptr->dx);
  } else {
    fprintf(fp, "xllcorner     %lf\n", shape.xll);
    fprintf(fp, "yllcorner     %lf\n", shape.yll);
    fprintf(fp, "cellsize      %lf\n", Parptr->dx);
  }
  fprintf(fp, "NODATA_value  %lf\n", kNoData);
}

// A failed open, write or close: the line the run has always printed, and
// the run's record that its results are incomplete.
void ReportFailure(const std::string& name) {
  printf("Problems writing to file %s\n", name.c_str());
  NoteOutputFailure(name.c_str());
}

// Bytes written per block of a file: large enough for the disk to stream,
// small enough to stay out of the memory figures.
constexpr size_t kBlockBytes = size_t{8} << 20;

bool WriteBytes(FILE* fp, const void* data, size_t bytes) {
  return bytes == 0 || fwrite(data, 1, bytes, fp) == bytes;
}

// Characters of "%.3f\t" of a value within the fast range (sign, 15 digits,
// point, 3 decimals, tab).
constexpr size_t kShortValueChars = 21;

// Values from which the rows of an ASCII raster are formatted by all threads.
constexpr int64_t kTeamValues = int64_t{1} << 16;

// Formats rows [first, last) of the values, each value "%.3f\t" and each row
// ended by "\n", into text (grown as needed); returns the bytes used.
size_t FormatRows(const RasterSource& s, int32_t first, int32_t last, std::vector<char>* text) {
  size_t used = 0;
  for (int32_t j = first; j < last; j++) {
    const int64_t base = static_cast<int64_t>(j) * s.shape.stride;
    for (int32_t i = 0; i < s.shape.ncols; i++) {
      if (text->size() - used < kFixed3Chars + 2)
        text->resize(std::max(2 * text->size(), used + kFixed3Chars + 2));
      char* out = FormatFixed3(ValueAt(s, base + i), text->data() + used);
      *out++ = '\t';
      used = static_cast<size_t>(out - text->data());
    }
    text->data()[used++] = '\n';
  }
  return used;
}

// The values as text: blocks of rows shared out to the threads, each
// formatting a run of consecutive rows into its own buffer; the buffers are
// written in row order.
bool WriteAsciiValues(FILE* fp, const RasterSource& s) {
  const int32_t ncols = s.shape.ncols;
  const int32_t nrows = s.shape.nrows;
  const size_t row_bytes = static_cast<size_t>(ncols) * kShortValueChars + 1;
  const int32_t block_rows = static_cast<int32_t>(std::clamp<size_t>(kBlockBytes / row_bytes, 1, nrows));
  // Small rasters are not worth a thread team.
  const bool team = static_cast<int64_t>(ncols) * nrows >= kTeamValues;
  const int parts = team ? std::max(1, std::min(omp_get_max_threads(), block_rows)) : 1;
  std::vector<std::vector<char>> text(parts);
  std::vector<size_t> used(parts, 0);
  bool ok = true;
  for (int32_t first = 0; first < nrows && ok; first += block_rows) {
    const int32_t rows = std::min(block_rows, nrows - first);
    // One part is formatted outside any parallel region: a region of one
    // thread in a process that keeps idle threads waits for them to dock.
    if (parts == 1) {
      used[0] = FormatRows(s, first, first + rows, &text[0]);
    } else {
#pragma omp parallel for schedule(static, 1) num_threads(parts)
      for (int p = 0; p < parts; p++) {
        const int32_t a = first + static_cast<int32_t>(static_cast<int64_t>(rows) * p / parts);
        const int32_t b = first + static_cast<int32_t>(static_cast<int64_t>(rows) * (p + 1) / parts);
        used[p] = FormatRows(s, a, b, &text[p]);
      }
    }
    for (int p = 0; p < parts && ok; p++) ok = WriteBytes(fp, text[p].data(), used[p]);
  }
  return ok;
}

// The values as doubles.  Rows that lie one after another in the grid go
// out straight from it in large blocks; others are gathered a block of rows
// at a time.
bool WriteBinaryValues(FILE* fp, const RasterSource& s) {
  const int64_t ncols = s.shape.ncols;
  const int64_t nrows = s.shape.nrows;
  if (!s.surface && s.shape.stride == ncols) {
    const char* bytes = reinterpret_cast<const char*>(s.grid);
    const size_t total = static_cast<size_t>(ncols * nrows) * sizeof(double);
    bool ok = true;
    for (size_t done = 0; done < total && ok; done += kBlockBytes)
      ok = WriteBytes(fp, bytes + done, std::min(kBlockBytes, total - done));
    return ok;
  }
  const int64_t block_rows = std::clamp<int64_t>(kBlockBytes / (ncols * sizeof(double)), 1, nrows);
  std::vector<double> rows(static_cast<size_t>(block_rows * ncols));
  bool ok = true;
  for (int64_t first = 0; first < nrows && ok; first += block_rows) {
    const int64_t count = std::min(block_rows, nrows - first);
    for (int64_t j = 0; j < count; j++) {
      const int64_t base = (first + j) * s.shape.stride;
      for (int64_t i = 0; i < ncols; i++) rows[j * ncols + i] = ValueAt(s, base + i);
    }
    ok = WriteBytes(fp, rows.data(), static_cast<size_t>(count * ncols) * sizeof(double));
  }
  return ok;
}

// "00" to "99", two characters each.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int k = 0; k < 100; k++) {
      text[2 * k] = static_cast<char>('0' + k / 10);
      text[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
  }
};
constexpr DigitPairs kPairs;

// Decimal digits of v written at out, two at a time from the end; returns
// the end.
char* WriteDigits(uint64_t v, char* out) {
  int n = 1;
  for (uint64_t bound = 10; n < 20 && v >= bound; bound *= 10) n++;
  char* p = out + n;
  while (v >= 100) {
    p -= 2;
    memcpy(p, kPairs.text + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    memcpy(p - 2, kPairs.text + 2 * v, 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return out + n;
}

}  // namespace

FILE* OpenRasterFile(const std::string& name) {
  FILE* fp = fopen(name.c_str(), "wb");
  if (fp == nullptr) ReportFailure(name);
  return fp;
}

bool CloseRasterFile(FILE* fp, const std::string& name, bool ok) {
  ok = fflush(fp) == 0 && ok && ferror(fp) == 0;
  ok = fclose(fp) == 0 && ok;
  if (!ok) ReportFailure(name);
  return ok;
}

bool WriteBinaryRasterHeader(FILE* fp, int32_t ncols, int32_t nrows, double xll, double yll,
                             double cellsize) {
  char header[kBinaryRasterHeaderBytes];
  const double corner_size_nodata[4] = {xll, yll, cellsize, kNoData};
  memcpy(header, &ncols, 4);
  memcpy(header + 4, &nrows, 4);
  memcpy(header + 8, corner_size_nodata, sizeof corner_size_nodata);
  return WriteBytes(fp, header, sizeof header);
}

bool WriteRasterText(FILE* fp, const double* grid, int32_t ncols, int32_t nrows, int32_t stride) {
  return WriteAsciiValues(fp, RasterSource{grid, grid, false, 0.0, RasterShape{ncols, nrows, 0.0, 0.0, stride}});
}

bool WriteRasterDoubles(FILE* fp, const double* grid, int32_t ncols, int32_t nrows, int32_t stride) {
  return WriteBinaryValues(fp, RasterSource{grid, grid, false, 0.0, RasterShape{ncols, nrows, 0.0, 0.0, stride}});
}

char* FormatFixed3(double value, char* out) {
  // Within the fast range |value| = m 2^-s exactly, with m below 2^53 and
  // s > 0; 1000 |value| rounded half to even, as printf rounds the exact
  // binary value, is then integer arithmetic on m 1000 < 2^63.
  if (!(std::fabs(value) < 1e15)) return out + snprintf(out, kFixed3Chars, "%.3lf", value);
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int shift = biased == 0 ? 1074 : 1075 - biased;
  const uint64_t scaled = m * 1000;
  uint64_t thousandths = 0;
  if (shift < 64) {
    thousandths = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (thousandths & 1) != 0)) thousandths++;
  }
  if (bits >> 63) *out++ = '-';
  out = WriteDigits(thousandths / 1000, out);
  const unsigned decimals = static_cast<unsigned>(thousandths % 1000);
  out[0] = '.';
  out[1] = static_cast<char>('0' + decimals / 100);
  memcpy(out + 2, kPairs.text + 2 * (decimals % 100), 2);
  return out + 4;
}

std::string make_filename(const char* root, int32_t number, const char* suffix) {
  char digits[16];
  if (number < 0) return std::string(root) + suffix;
  snprintf(digits, sizeof digits, number <= 9999 ? "-%.4d" : "-%d", number);
  return std::string(root) + digits + suffix;
}

bool gzip_file(const char* path) { return CompressResultFile(path); }

bool gunzip_file(const char* path) { return DecompressResultFile(path); }

void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, double threshold, const States* Statesptr,
                   const Pars* Parptr) {
  const std::string name = make_filename(root, number, suffix);
  FILE* fp = OpenRasterFile(name);
  if (fp == nullptr) return;
  const RasterSource source{grid, terrain, kind == OUT_ELEV, threshold, ShapeOf(kind, Parptr)};
  WriteAscHeader(fp, kind, source.shape, Statesptr, Parptr);
  const bool ok = WriteAsciiValues(fp, source);
  // A file left incomplete is not compressed.
  if (CloseRasterFile(fp, name, ok) && Statesptr->gzip == 1) gzip_file(name.c_str());
}

void write_ascfile(const char* root, int32_t number, const char* suffix, const double* grid,
                   const double* terrain, int32_t kind, const States* Statesptr,
                   const Pars* Parptr) {
  write_ascfile(root, number, suffix, grid, terrain, kind, kWetOutputDepth, Statesptr, Parptr);
}

void write_binrasterfile(const char* root, int32_t number, const char* suffix, const double* grid,
                         const double* terrain, int32_t kind, const States* Statesptr,
                         const Pars* Parptr, double threshold) {
  const std::string name = make_filename(root, number, suffix);
  FILE* fp = OpenRasterFile(name);
  if (fp == nullptr) return;
  const RasterSource source{grid, terrain, kind == OUT_ELEV, threshold, ShapeOf(kind, Parptr)};
  const RasterShape& shape = source.shape;
  const bool ok = WriteBinaryRasterHeader(fp, shape.ncols, shape.nrows, shape.xll, shape.yll, Parptr->dx) &&
                  WriteBinaryValues(fp, source);
  CloseRasterFile(fp, name, ok);
}
