// Raster reader: both layouts, no-data rules and every rejected file.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/numbers.h"
#include "input/grid_fixtures.h"
#include "input/raster.h"
#include "core/memory.h"

using gridtest::BinaryRaster;
using gridtest::Put;
using testutil::AsciiRaster;

namespace {

struct Grid {
  int32_t ncols = 0, nrows = 0;
  double* values = nullptr;
  double xll = 0, yll = 0, cellsize = 0;
};

Grid Read(const std::string& path, double nodata, int32_t ecols = 0, int32_t erows = 0,
          double* into = nullptr) {
  Grid g;
  g.values = into;
  read_file(path.c_str(), nodata, ecols, erows, &g.ncols, &g.nrows, &g.values, &g.xll, &g.yll, &g.cellsize);
  return g;
}

TEST(ReadFile, AsciiHeaderAndValuesInStorageOrder) {
  testutil::TempDir dir;
  // Any capitalisation of the first word selects the text layout.
  for (const char* first : {"ncols", "NCOLS", "nCoLs"}) {
    std::string text = AsciiRaster(3, 2, 100.0, 200.0, 5.0, {1, 2, 3, 4, -9999, 6});
    text.replace(0, 5, first);
    const Grid g = Read(Put(dir, "a.asc", text), -1.0);
    ASSERT_EQ(g.ncols, 3) << first;
    EXPECT_EQ(g.nrows, 2);
    EXPECT_EQ(g.xll, 100.0);
    EXPECT_EQ(g.yll, 200.0);
    EXPECT_EQ(g.cellsize, 5.0);
    const double expected[] = {1, 2, 3, 4, -1.0, 6};  // no-data becomes the caller's value
    for (int k = 0; k < 6; k++) EXPECT_EQ(g.values[k], expected[k]) << k;
  }
}

TEST(ReadFile, AsciiNoDataMatchesWithinTolerance) {
  // A no-data value of 0 must not wipe values in (-1, 1): only values within
  // 1e-5 of it are no-data.
  testutil::TempDir dir;
  struct Case {
    double file_nodata, value;
    bool is_nodata;
  } cases[] = {{0.0, 0.5, false},        {0.0, -0.5, false},      {0.0, 0.0, true},
               {-9999.0, -9999.000001, true}, {-9999.0, -9999.5, false}, {-9999.0, -9998.9, false}};
  for (const Case& c : cases) {
    const Grid g = Read(Put(dir, "n.asc", AsciiRaster(1, 1, 0, 0, 1, {c.value}, c.file_nodata)), -7.0);
    EXPECT_EQ(g.values[0], c.is_nodata ? -7.0 : c.value) << c.file_nodata << " " << c.value;
  }
}

TEST(ReadFile, UnreadableNoDataValueIsMinus9999) {
  testutil::TempDir dir;
  const Grid g = Read(
      Put(dir, "h.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value none\n-9999 5\n"),
      0.0);
  EXPECT_EQ(g.values[0], 0.0);
  EXPECT_EQ(g.values[1], 5.0);
}

TEST(ReadFile, BinaryValuesAndNoData) {
  testutil::TempDir dir;
  const std::vector<double> v = {1.5, -9999.0, 3.25, -9999.0};
  // Same no-data on both sides: values untouched.
  Grid g = Read(Put(dir, "b.bin", BinaryRaster(2, 2, 10, 20, 2.5, -9999.0, v)), -9999.0);
  ASSERT_EQ(g.ncols, 2);
  EXPECT_EQ(g.nrows, 2);
  EXPECT_EQ(g.xll, 10.0);
  EXPECT_EQ(g.yll, 20.0);
  EXPECT_EQ(g.cellsize, 2.5);
  for (int k = 0; k < 4; k++) EXPECT_EQ(g.values[k], v[k]);
  // Different caller no-data: exact file no-data values are replaced.
  g = Read(Put(dir, "b.bin", BinaryRaster(2, 2, 10, 20, 2.5, -9999.0, v)), 0.0);
  const double expected[] = {1.5, 0.0, 3.25, 0.0};
  for (int k = 0; k < 4; k++) EXPECT_EQ(g.values[k], expected[k]);
}

TEST(ReadFile, CallersArrayIsFilledNotReallocated) {
  testutil::TempDir dir;
  double own[2] = {0, 0};
  const int64_t before = total_legacy_allocated;
  const Grid g = Read(Put(dir, "c.asc", AsciiRaster(2, 1, 0, 0, 1, {7, 8})), -9999.0, 2, 1, own);
  EXPECT_EQ(g.values, own);
  EXPECT_EQ(total_legacy_allocated, before);
  EXPECT_EQ(own[0], 7.0);
  EXPECT_EQ(own[1], 8.0);
}

// Every malformed file ends the run with status -1 and an ERROR message,
// never a crash or a silently wrong grid.
TEST(ReadFileDeathTest, RejectedFiles) {
  testutil::TempDir dir;
  const std::vector<double> four = {1, 2, 3, 4};
  std::string nrows_first = AsciiRaster(2, 2, 0, 0, 1, four);
  nrows_first.replace(0, 5, "nrows");
  const gridtest::BadFile cases[] = {
      {"three_bytes", "nco", "File read error"},
      {"binary_one_byte_long", BinaryRaster(2, 2, 0, 0, 1, -9999, four, 1), "length mismatch"},
      {"binary_one_byte_short", BinaryRaster(2, 2, 0, 0, 1, -9999, four, -1), "length mismatch"},
      {"binary_short_header", BinaryRaster(2, 2, 0, 0, 1, -9999, {}).substr(0, 30), "File read error"},
      {"binary_zero_rows", BinaryRaster(2, 0, 0, 0, 1, -9999, {}), "ncols and nrows must be positive"},
      {"binary_nan_cellsize", BinaryRaster(1, 1, 0, 0, NAN, -9999, {1}), "cellsize must be positive"},
      {"binary_huge", BinaryRaster(70000, 70000, 0, 0, 1, -9999, {}), "length mismatch"},
      {"nrows_first_is_binary", nrows_first, "length mismatch"},
      {"ascii_short", AsciiRaster(3, 1, 0, 0, 1, {1, 2, 3}).replace(6, 1, "4"), "fewer values"},
      {"ascii_non_number", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 x\n",
       "not a number"},
      {"ascii_overlong_value", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n" + std::string(300, '1') + " 2\n",
       "not a number"},
      {"ascii_zero_cols", AsciiRaster(0, 2, 0, 0, 1, {}), "ncols and nrows must be positive"},
      {"ascii_negative_cellsize", AsciiRaster(1, 1, 0, 0, -1, {1}), "cellsize must be positive"},
      {"ascii_cell_area_overflows", AsciiRaster(1, 1, 0, 0, 1e200, {1}), "cellsize must be positive"},
      {"ascii_cell_area_underflows", AsciiRaster(1, 1, 0, 0, 1e-200, {1}), "cellsize must be positive"},
      {"ascii_fractional_ncols", "ncols 2.5\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n",
       "header unreadable"},
      {"ascii_too_many_faces", "ncols 65536\nnrows 65536\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "too large"},
      {"ascii_empty_header", "ncols", "header unreadable"},
      // A zero byte inside a header value or a grid value would pass its head.
      {"ascii_zero_byte_in_ncols",
       std::string("ncols 2") + '\0' + "7\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n1 2\n",
       "header unreadable"},
      {"ascii_zero_byte_in_value",
       std::string("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n1 2") + '\0' + "5\n",
       "not a number"},
      // Rejected before a grid of 1.6e9 values is allocated.
      {"ascii_huge_header_tiny_file",
       "ncols 40000\nnrows 40000\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n", "fewer values"},
  };
  for (const gridtest::BadFile& c : cases) {
    const std::string path = Put(dir, c.name, c.content);
    EXPECT_EXIT(Read(path, -9999.0), ::testing::ExitedWithCode(255), std::string("ERROR: .*") + c.message)
        << c.name;
  }
  EXPECT_EXIT(Read(dir.File("missing.asc"), -9999.0), ::testing::ExitedWithCode(255),
              "ERROR: File not found .*missing.asc");
  const std::string ok = Put(dir, "ok.asc", AsciiRaster(2, 2, 0, 0, 1, four));
  EXPECT_EXIT(Read(ok, -9999.0, 3, 2), ::testing::ExitedWithCode(255), "ERROR: raster is 2x2 but the terrain is 3x2");
}

TEST(FopenOrDieDeathTest, MissingFileNamesWhatWasLoaded) {
  EXPECT_EXIT(fopen_or_die("/nonexistent/dem.asc", "r", "Loading DEM", 0), ::testing::ExitedWithCode(255),
              "ERROR: Loading DEM. Aborting.\t/nonexistent/dem.asc");
}

// The six header lines of a raster, each word as given.
std::string Header(const char* const words[6], const char* line_end = "\n") {
  const char* values[6] = {"3", "2", "100", "200", "5", "-9999"};
  std::string h;
  for (int k = 0; k < 6; k++) h += std::string(words[k]) + " " + values[k] + line_end;
  return h;
}
const char* const kWords[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};
const std::string kSixValues = "1 2 3\n4 5 6\n";

// Header words in any case are the fields they fill; the six values come in
// their order whatever the spacing and line ends.
TEST(ReadFile, HeaderWordsInAnyCase) {
  testutil::TempDir dir;
  const char* const upper[6] = {"NCOLS", "NROWS", "XLLCORNER", "YLLCORNER", "CELLSIZE", "NODATA_VALUE"};
  const char* const mixed[6] = {"nCols", "nRows", "XllCorner", "YllCorner", "CellSize", "nodata_value"};
  const std::string texts[] = {Header(kWords), Header(upper), Header(mixed), Header(kWords, "\r\n"),
                               "ncols\t3 nrows 2\n\nxllcorner   100\r\nyllcorner 200 cellsize 5\nNODATA_value -9999\n"};
  for (const std::string& text : texts) {
    const Grid g = Read(Put(dir, "w.asc", text + kSixValues), -1.0);
    EXPECT_EQ(g.ncols, 3) << text;
    EXPECT_EQ(g.nrows, 2);
    EXPECT_EQ(g.xll, 100.0);
    EXPECT_EQ(g.yll, 200.0);
    EXPECT_EQ(g.cellsize, 5.0);
    EXPECT_EQ(g.values[5], 6.0);
  }
}

// A header word that names another field, or none, ends the run naming the
// file and the line of the word; the loaders' reader says the same.
TEST(ReadFileDeathTest, HeaderWordNotTheFieldOfItsLine) {
  testutil::TempDir dir;
  struct Case {
    int line;          // header line whose word is replaced
    const char* word;  // the word put there
    const char* line_end;
    std::string message;
  } cases[] = {
      {1, "ncolumns", "\n", "line 1 begins with \"ncolumns\", not a header word \\(ncols expected\\)"},
      {2, "ncols", "\n", "line 2 gives ncols where nrows belongs"},
      {3, "xllcenter", "\n", "line 3 begins with \"xllcenter\", not a header word \\(xllcorner expected\\)"},
      {4, "XLLCORNER", "\r\n", "line 4 gives xllcorner where yllcorner belongs"},
      {5, "dx", "\n", "line 5 begins with \"dx\", not a header word \\(cellsize expected\\)"},
      {6, "cellsize", "\n", "line 6 gives cellsize where NODATA_value belongs"},
      {6, "nodata", "\n", "line 6 begins with \"nodata\", not a header word \\(NODATA_value expected\\)"},
  };
  for (const Case& c : cases) {
    const char* words[6];
    std::copy(kWords, kWords + 6, words);
    words[c.line - 1] = c.word;
    const std::string path = Put(dir, "w.asc", Header(words, c.line_end) + kSixValues);
    const std::string message = "ERROR: raster header " + c.message + ". Aborting.\t.*w.asc";
    EXPECT_EXIT(Read(path, -9999.0), ::testing::ExitedWithCode(255), message) << c.word;
    double grid[6];
    EXPECT_EXIT(ReadGridRaster(path.c_str(), "Loading", 3, 2, grid, 0), ::testing::ExitedWithCode(255), message)
        << c.word;
  }
  // Lines are counted as they stand in the file, blank lines included.
  const std::string blank = "ncols 3\n\nncols 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n1 2 3 4 5 6\n";
  EXPECT_EXIT(Read(Put(dir, "b.asc", blank), -9999.0), ::testing::ExitedWithCode(255),
              "line 3 gives ncols where nrows belongs");
  // The swap that once loaded a grid of the wrong shape: the terrain loader's
  // header reader stops it before any value is read.
  const char* swapped[6] = {"nrows", "ncols", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};
  const std::string dem = Put(dir, "dem.asc", Header(swapped) + kSixValues);
  EXPECT_EXIT(
      {
        FILE* file = fopen(dem.c_str(), "r");
        RasterHeader header{};
        ReadAsciiHeader(file, dem.c_str(), &header);
      },
      ::testing::ExitedWithCode(255), "ERROR: raster header line 1 gives nrows where ncols belongs");
}

// Values past the header's count are an error; white space after the last
// value, of any kind, is not.
TEST(ReadFile, TrailingWhiteSpaceIsFine) {
  testutil::TempDir dir;
  for (const char* tail : {"", "\n", "\r\n", " \t \n\n\n", "\r\n\r\n   \f\v"}) {
    const std::string text = Header(kWords) + "1 2 3\n4 5 6" + tail;
    const Grid g = Read(Put(dir, "t.asc", text), -9999.0);
    EXPECT_EQ(g.values[5], 6.0) << tail;
    double grid[6] = {};
    ReadGridRaster(Put(dir, "t.asc", text).c_str(), "Loading", 3, 2, grid, 0);
    EXPECT_EQ(grid[5], 6.0) << tail;
  }
}

TEST(ReadFileDeathTest, MoreValuesThanTheHeaderStates) {
  testutil::TempDir dir;
  // A header of 119 columns over rows of 120 values.
  std::string rows;
  for (int j = 0; j < 2; j++) {
    for (int i = 0; i < 120; i++) rows += std::to_string(i) + " ";
    rows += "\n";
  }
  const std::string cases[] = {
      "ncols 119\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n" + rows,
      Header(kWords) + kSixValues + "7\n",
      Header(kWords) + kSixValues + "\n\n  x",
  };
  for (const std::string& text : cases) {
    const std::string path = Put(dir, "m.asc", text);
    EXPECT_EXIT(Read(path, -9999.0), ::testing::ExitedWithCode(255),
                "ERROR: raster holds more values than its header states. Aborting.\t.*m.asc");
  }
  double grid[6];
  EXPECT_EXIT(ReadGridRaster(Put(dir, "m.asc", Header(kWords) + kSixValues + "7").c_str(), "Loading", 3, 2, grid, 0),
              ::testing::ExitedWithCode(255), "raster holds more values than its header states");
}

// The value parser gives what strtod gives, bit for bit, and accepts and
// rejects the same words; a word with a zero byte inside is no number.
TEST(ParseRasterValue, SameAsStrtod) {
  std::vector<std::string> words = {
      "0", "-0", "+0", "0.000", "-0.000", "1", "-1", "+1.5", "1.", ".5", "-.5", "5e3", "5E-3", "1e+05", "-9999",
      "-9999.000", "123.456", "0.1", "0.3", "9007199254740992", "9007199254740993", "900719925474099.3",
      "123456789012345678", "1234567890123456789", "0.12345678901234567", "3.141592653589793238462643",
      "1e22", "1e23", "1e-22", "1e-23", "4.9e-324", "2.4e-324", "1e-400", "1.7976931348623157e308", "1e308",
      "1e309", "-1e309", "0x1p3", "0X1.8p1", "inf", "-infinity", "nan", "NaN(1)", "", "-", "+", ".", "e5", "1e",
      "1e+", "1.5.5", "1,5", "12a", "--1", "1e99999", "1e-99999", "0001.2500", "00000000000000000000001",
      std::string("1\0x", 3)};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> spread(-1e4, 1e4);
  char text[64];
  for (int k = 0; k < 20000; k++) {
    const double v = spread(rng) * std::pow(10.0, static_cast<int>(rng() % 20) - 10);
    for (const char* format : {"%.3f", "%.17g", "%g", "%.6e", "%a"}) {
      snprintf(text, sizeof text, format, v);
      words.push_back(text);
    }
  }
  for (const std::string& w : words) {
    double strtod_value = 12345.0, value = 12345.0;
    const bool strtod_ok = w.find('\0') == std::string::npos && ParseFiniteDouble(w, &strtod_value);
    const bool ok = ParseRasterValue(w.data(), w.data() + w.size(), &value);
    ASSERT_EQ(ok, strtod_ok) << w;
    if (ok) {
      EXPECT_EQ(std::memcmp(&value, &strtod_value, sizeof value), 0) << w << " " << value << " " << strtod_value;
    }
  }
}

// A raster of several reading blocks (numbers cut by the block ends) reads
// the same with one thread and with several; the first bad value in file
// order decides the message, even in the last block.
class LargeRaster : public ::testing::Test {
 protected:
  static constexpr int kCols = 1000, kRows = 1100, kPeriod = 100003;
  void SetUp() override {
    values_.resize(static_cast<size_t>(kCols) * kRows);
    for (size_t k = 0; k < values_.size(); k++) values_[k] = static_cast<double>(k % kPeriod) / 8.0 - 5000.0;
    text_ = "ncols " + std::to_string(kCols) + "\nnrows " + std::to_string(kRows) +
            "\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1e300\n";
    // The values repeat with period kPeriod: each is printed once.
    std::vector<std::string> printed(kPeriod);
    char number[32];
    for (size_t k = 0; k < printed.size(); k++) {
      snprintf(number, sizeof number, "%.3f", values_[k]);
      printed[k] = number;
    }
    text_.reserve(values_.size() * 11);
    for (size_t k = 0; k < values_.size(); k++) {
      text_ += printed[k % kPeriod];
      text_ += (k + 1) % kCols == 0 ? '\n' : ' ';
    }
    ASSERT_GT(text_.size(), size_t{9} << 20) << "the file must span more than one block";
  }
  std::vector<double> values_;
  std::string text_;
  testutil::TempDir dir_;
};

TEST_F(LargeRaster, SameValuesWithAnyThreadCount) {
  const std::string path = Put(dir_, "big.asc", text_);
  const int threads = omp_get_max_threads();
  for (int t : {1, 3, 8}) {
    omp_set_num_threads(t);
    const Grid g = Read(path, -9999.0);
    ASSERT_EQ(static_cast<size_t>(g.ncols) * g.nrows, values_.size());
    EXPECT_EQ(std::memcmp(g.values, values_.data(), values_.size() * sizeof(double)), 0) << t << " threads";
    double* v = g.values;
    memory_free_legacy(&v);
  }
  omp_set_num_threads(threads);
}

TEST_F(LargeRaster, FaultsInFileOrder) {
  // The reader's thread team does not survive a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string bad_last = text_, bad_early = text_, extra = text_ + "1.0\n", short_one = text_;
  bad_last.replace(bad_last.size() - 3, 1, "x");                // last value of the file
  bad_early.replace(bad_early.find(' ', 4 << 20) + 1, 1, "?");  // mid file ...
  bad_early.resize(bad_early.size() - 20);                      // ... and short of values after it
  short_one.resize(short_one.rfind(' ') + 1);
  omp_set_num_threads(4);
  const struct {
    const char* name;
    const std::string& text;
    const char* message;
  } cases[] = {{"bad_last", bad_last, "raster value is not a number"},
               {"bad_early", bad_early, "raster value is not a number"},
               {"extra", extra, "raster holds more values than its header states"},
               {"short", short_one, "raster holds fewer values than its header states"}};
  for (const auto& c : cases)
    EXPECT_EXIT(Read(Put(dir_, c.name, c.text), -9999.0), ::testing::ExitedWithCode(255), c.message) << c.name;
}

}  // namespace
