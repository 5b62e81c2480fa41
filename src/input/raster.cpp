#include "input/raster.h"

#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "core/memory.h"
#include "core/paths.h"
#include "core/records.h"
#include "input/textfile.h"

namespace {

constexpr size_t kTokenSize = kRasterTokenChars + 1;

// The words of the six header lines, in the order their fields are read.
const char* const kHeaderWords[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};

// White space as isspace sees it in the "C" locale.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The header is read a character at a time, counting lines so that a wrong
// word can be placed.
struct HeaderReader {
  FILE* file;
  int32_t line;        // line of the next character
  int32_t token_line;  // line of the last token read
};

// Reads the next white-space separated token into buf (kTokenSize bytes).
// Returns false at the end of the file or when the token does not fit.
bool NextToken(HeaderReader* r, char* buf) {
  int c = getc_unlocked(r->file);
  for (; c != EOF && isspace(c); c = getc_unlocked(r->file))
    if (c == '\n') r->line++;
  if (c == EOF) return false;
  r->token_line = r->line;
  size_t n = 0;
  while (c != EOF && !isspace(c)) {
    // A zero byte would cut the token short and pass its head for the value.
    if (n + 1 >= kTokenSize || c == '\0') return false;
    buf[n++] = static_cast<char>(c);
    c = getc_unlocked(r->file);
  }
  if (c == '\n') r->line++;
  buf[n] = '\0';
  return true;
}

// One header line: its word, checked against the field it fills, and its
// value token.
bool HeaderPair(HeaderReader* r, int32_t field, HeaderWordFault* fault, char* value) {
  char word[kTokenSize];
  if (!NextToken(r, word)) return false;
  if (fault->line == 0 && strcasecmp(word, kHeaderWords[field]) != 0) {
    fault->line = r->token_line;
    fault->field = field;
    memcpy(fault->word, word, strlen(word) + 1);
  }
  return NextToken(r, value);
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

// The six header lines.  The values are checked before the words, so that a
// header rejected for its values keeps that message.
RasterFault ParseAsciiHeader(FILE* file, RasterHeader* header) {
  HeaderReader r{file, 1, 1};
  HeaderWordFault* words = &header->bad_word;
  words->line = 0;
  char value[kTokenSize];
  bool ok = HeaderPair(&r, 0, words, value) && ParseDecimalInt(value, &header->ncols);
  ok = ok && HeaderPair(&r, 1, words, value) && ParseDecimalInt(value, &header->nrows);
  ok = ok && HeaderPair(&r, 2, words, value) && ParseFiniteDouble(value, &header->xllcorner);
  ok = ok && HeaderPair(&r, 3, words, value) && ParseFiniteDouble(value, &header->yllcorner);
  ok = ok && HeaderPair(&r, 4, words, value) && ParseFiniteDouble(value, &header->cellsize);
  if (!ok) return RASTER_HEADER_UNREADABLE;
  if (!(HeaderPair(&r, 5, words, value) && ParseFiniteDouble(value, &header->nodata))) header->nodata = kNoData;
  const RasterFault fault = ValidateHeader(header);
  if (fault != RASTER_OK) return fault;
  return words->line == 0 ? RASTER_OK : RASTER_HEADER_WORD;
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

// Powers of ten that doubles hold exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals ("-12.345", "1e-3") whose digits make an integer of at most
// 2^53 and whose power of ten is exact: the value is then one correctly
// rounded multiplication or division of two exact doubles, the double strtod
// gives.  Anything else is left to the general parsers.
bool ParseSimpleDecimal(const char* p, const char* end, double* value) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
  for (; p < end && IsDigit(*p); p++, count++) digits = 10 * digits + (*p - '0');
  if (p < end && *p == '.')
    for (p++; p < end && IsDigit(*p); p++, count++, exponent--) digits = 10 * digits + (*p - '0');
  if (count == 0 || count > 18) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    p++;
    bool down = false;
    if (p < end && (*p == '-' || *p == '+')) down = *p++ == '-';
    int e = 0, e_digits = 0;
    for (; p < end && IsDigit(*p) && e_digits < 4; p++, e_digits++) e = 10 * e + (*p - '0');
    if (e_digits == 0) return false;
    exponent += down ? -e : e;
  }
  if (p != end || digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const double m = static_cast<double>(digits);
  const double v = exponent < 0 ? m / kExactPowers[-exponent] : m * kExactPowers[exponent];
  *value = negative ? -v : v;
  return true;
}

// The text still unread, taken in large blocks, each cut after its last
// white space so that no block ends inside a number.
struct TextBlocks {
  FILE* file;
  std::unique_ptr<char[]> buffer;
  size_t size;    // bytes of the buffer
  size_t filled;  // bytes held
  size_t whole;   // bytes of whole tokens, from the start
  bool at_end;
  bool failed;
};

constexpr size_t kBlockBytes = size_t{8} << 20;

// A block buffer no larger than the rest of the file needs (plus one byte,
// so that the whole of it is seen to end).
TextBlocks StartBlocks(FILE* file) {
  size_t size = kBlockBytes;
  const off_t here = ftello(file);
  const int64_t length = FileLength(file);
  if (here >= 0 && length >= here && fseeko(file, here, SEEK_SET) == 0)
    size = std::min<size_t>(size, static_cast<size_t>(length - here) + 1);
  return TextBlocks{file, std::unique_ptr<char[]>(new char[size]), size, 0, 0, false, false};
}

// Makes the next block of whole tokens available in [0, whole); false at the
// end of the file or on a read error.
bool NextBlock(TextBlocks* b) {
  // The unfinished token of the last block moves to the front.
  const size_t carry = b->filled - b->whole;
  char* const buffer = b->buffer.get();
  memmove(buffer, buffer + b->whole, carry);
  b->filled = carry;
  if (!b->at_end) {
    b->filled += fread(buffer + b->filled, 1, b->size - b->filled, b->file);
    if (b->filled < b->size) {
      b->at_end = true;
      b->failed = ferror(b->file) != 0;
    }
  }
  b->whole = b->filled;
  if (!b->at_end) {
    // A block without white space is one overlong token: it is passed whole
    // and rejected as such.
    size_t cut = b->filled;
    while (cut > 0 && !IsSpace(buffer[cut - 1])) cut--;
    if (cut > 0) b->whole = cut;
  }
  return b->whole > 0 && !b->failed;
}

// Tokens of [p, end): the characters that are not white space and follow
// white space or the start (a piece starts after white space or at the
// start of a block).
int64_t CountTokens(const char* p, const char* end) {
  if (p == end) return 0;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  const int64_t n = end - p;
  int64_t count = IsSpace(u[0]) ? 0 : 1;
  for (int64_t k = 1; k < n; k++) count += static_cast<int>(IsSpace(u[k - 1])) & static_cast<int>(!IsSpace(u[k]));
  return count;
}

// The token at *at (not white space) into *out; *at moves past it.  Plain
// decimals without an exponent, the common case, are parsed as they are
// scanned; any other token goes to ParseRasterValue.
inline bool ParseToken(const char** at, const char* end, double* out) {
  const char* const start = *at;
  const char* p = start;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  for (; p < end && IsDigit(*p); p++, count++) digits = 10 * digits + (*p - '0');
  if (p < end && *p == '.')
    for (p++; p < end && IsDigit(*p); p++, count++, decimals++) digits = 10 * digits + (*p - '0');
  if ((p == end || IsSpace(*p)) && count > 0 && count <= 18 && digits <= (uint64_t{1} << 53)) {
    // One correctly rounded division of two exact doubles, as in
    // ParseSimpleDecimal.
    const double v = static_cast<double>(digits) / kExactPowers[decimals];
    *out = negative ? -v : v;
    *at = p;
    return true;
  }
  while (p < end && !IsSpace(*p)) p++;
  *at = p;
  return p - start <= kRasterTokenChars && ParseRasterValue(start, p, out);
}

// Parses at most limit tokens of [p, end) into out; returns how many were
// numbers, stopping at the first that is not.
int64_t ParseTokens(const char* p, const char* end, int64_t limit, double* out) {
  int64_t n = 0;
  while (n < limit) {
    while (p < end && IsSpace(*p)) p++;
    if (p == end || !ParseToken(&p, end, &out[n])) break;
    n++;
  }
  return n;
}

// A block is shared out in pieces of at least this size, cut at white space.
constexpr int64_t kPieceBytes = int64_t{256} << 10;

std::vector<const char*> CutPieces(const char* begin, const char* end) {
  const int64_t bytes = end - begin;
  const int64_t pieces = std::max<int64_t>(1, std::min<int64_t>(omp_get_max_threads(), bytes / kPieceBytes));
  std::vector<const char*> cuts(pieces + 1, end);
  cuts[0] = begin;
  for (int64_t k = 1; k < pieces; k++) {
    const char* c = std::max(cuts[k - 1], begin + bytes * k / pieces);
    while (c < end && !IsSpace(*c)) c++;
    cuts[k] = c;
  }
  return cuts;
}

// count values in storage order from the current position, then nothing but
// white space to the end of the file.  The threads count the tokens of their
// pieces of a block, then parse them straight into place; the first token in
// file order that is not a number decides the fault.
RasterFault ParseAsciiValues(FILE* file, int64_t count, double* values) {
  TextBlocks blocks = StartBlocks(file);
  int64_t done = 0;
  while (NextBlock(&blocks)) {
    const char* const begin = blocks.buffer.get();
    const std::vector<const char*> cuts = CutPieces(begin, begin + blocks.whole);
    const int64_t pieces = static_cast<int64_t>(cuts.size()) - 1;
    std::vector<int64_t> before(pieces + 1, 0);  // tokens of the block before each piece
    std::vector<int64_t> wanted(pieces, 0);
    std::vector<int64_t> parsed(pieces, 0);
#pragma omp parallel for schedule(static, 1) if (pieces > 1)
    for (int64_t k = 0; k < pieces; k++) before[k + 1] = CountTokens(cuts[k], cuts[k + 1]);
    for (int64_t k = 0; k < pieces; k++) {
      const int64_t room = std::max<int64_t>(count - done - before[k], 0);
      wanted[k] = std::min(before[k + 1], room);
      before[k + 1] += before[k];
    }
#pragma omp parallel for schedule(static, 1) if (pieces > 1)
    for (int64_t k = 0; k < pieces; k++)
      if (wanted[k] > 0) parsed[k] = ParseTokens(cuts[k], cuts[k + 1], wanted[k], values + done + before[k]);
    for (int64_t k = 0; k < pieces; k++)
      if (parsed[k] < wanted[k]) return RASTER_NOT_NUMBER;
    if (done + before[pieces] > count) return RASTER_EXTRA_VALUES;
    done += before[pieces];
  }
  if (blocks.failed) return RASTER_READ_ERROR;
  return done < count ? RASTER_SHORT : RASTER_OK;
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

[[noreturn]] void HeaderWordFail(const HeaderWordFault* fault, const char* path) {
  const char* expected = kHeaderWords[fault->field];
  for (const char* other : kHeaderWords)
    if (strcasecmp(fault->word, other) == 0)
      FatalError("raster header line %d gives %s where %s belongs. Aborting.\t%s\n", fault->line, other,
                 expected, path);
  FatalError("raster header line %d begins with \"%s\", not a header word (%s expected). Aborting.\t%s\n",
             fault->line, fault->word, expected, path);
}

}  // namespace

bool ParseRasterValue(const char* first, const char* last, double* value) {
  if (ParseSimpleDecimal(first, last, value)) return true;
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(first, last, v);
  if (r.ec == std::errc() && r.ptr == last && std::isfinite(v)) {
    *value = v;
    return true;
  }
  // Signs, hexadecimal forms, values beyond the range of from_chars, words.
  // A zero byte would end the copy early and pass its head for the value.
  const size_t n = static_cast<size_t>(last - first);
  if (n > static_cast<size_t>(kRasterTokenChars) || memchr(first, '\0', n) != nullptr) return false;
  char word[kTokenSize];
  memcpy(word, first, n);
  word[n] = '\0';
  return ParseFiniteDouble(word, value);
}

FILE* fopen_or_die(const char* path, const char* mode, const char* label, int verbose) {
  FILE* file = fopen(path, mode);
  if (file == nullptr) OpenFailed(label, path, errno);
  if (verbose == 1) printf("%s", label);
  return file;
}

void InputFileError(const char* what, const char* path) { FatalError("%s. Aborting.\t%s\n", what, path); }

void OpenFailed(const char* what, const char* path, int error_number) {
  FatalError("%s. Aborting.\t%s%s\n", what, path, TriedPath(path, error_number).c_str());
}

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
    case RASTER_HEADER_WORD:
      HeaderWordFail(&header->bad_word, path);
    case RASTER_EXTRA_VALUES:
      InputFileError("raster holds more values than its header states", path);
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
#pragma omp parallel for schedule(static) if (n >= (int64_t{1} << 18))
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
  if (file == nullptr) FatalError("File not found %s%s\n", filename, TriedPath(filename, errno).c_str());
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
