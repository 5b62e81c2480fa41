// Malformed rasters through the built program: the terrain and the grids
// read with it end the run naming the file (and the header line), with a
// non-zero status, before any result is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/grid_fixtures.h"

using gridtest::Put;
using testutil::AsciiRaster;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The six header lines with the given words, for a grid of ncols x nrows.
std::string Header(const char* first, int first_value, const char* second, int second_value) {
  return std::string(first) + " " + std::to_string(first_value) + "\n" + second + " " +
         std::to_string(second_value) + "\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
}

// Rows of the given length, the values counting up.
std::string Rows(int ncols, int nrows) {
  std::string text;
  for (int j = 0; j < nrows; j++) {
    for (int i = 0; i < ncols; i++) text += std::to_string(i % 7) + " ";
    text += "\n";
  }
  return text;
}

TEST(RasterInputsEndToEnd, MalformedRastersEndTheRunNamingTheFile) {
  struct Case {
    const char* name;
    const char* par;  // lines after DEMfile dem.asc
    const char* file;
    std::string content;
    std::string message;
  } cases[] = {
      // nrows and ncols swapped: once a 120 x 80 grid read as 80 x 120.
      {"swapped_words", "", "dem.asc", Header("nrows", 80, "ncols", 120) + Rows(120, 80),
       "ERROR: raster header line 1 gives nrows where ncols belongs. Aborting.\tdem.asc"},
      {"unknown_word", "", "dem.asc",
       "ncols 120\nnrows 80\nxllcenter 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n" + Rows(120, 80),
       "ERROR: raster header line 3 begins with \"xllcenter\", not a header word (xllcorner expected)"},
      // A header of 119 columns over rows of 120.
      {"extra_values", "", "dem.asc", Header("ncols", 119, "nrows", 80) + Rows(120, 80),
       "ERROR: raster holds more values than its header states. Aborting.\tdem.asc"},
      {"manning_extra", "manningfile n.asc\n", "n.asc", Header("ncols", 120, "nrows", 80) + Rows(120, 80) + "0.03\n",
       "ERROR: raster holds more values than its header states. Aborting.\tn.asc"},
      {"start_swapped", "startfile s.asc\n", "s.asc", Header("ncols", 120, "ncols", 80) + Rows(120, 80),
       "ERROR: raster header line 2 gives ncols where nrows belongs. Aborting.\ts.asc"},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    if (std::string(c.file) != "dem.asc") Put(dir, "dem.asc", AsciiRaster(120, 80, 0, 0, 10, std::vector<double>(9600, 1.0)));
    Put(dir, c.file, c.content);
    Put(dir, "run.par", std::string("DEMfile dem.asc\nresroot res\ndirroot out\nsim_time 10\nsaveint 10\nmassint 10\n") + c.par);
    const testutil::RunResult r = testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=2"});
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_TRUE(Contains(r.out, c.message)) << c.name << "\n" << r.out;
    EXPECT_FALSE(testutil::FileExists(dir.File("out/res.mass"))) << c.name;
  }
}

// White space of any kind after the last value, and CRLF line ends, load
// the grid the header states: the run ends normally.
TEST(RasterInputsEndToEnd, TrailingWhiteSpaceAndCrlfAreFine) {
  testutil::TempDir dir;
  std::string dem = Header("NCOLS", 12, "NROWS", 8) + Rows(12, 8) + "\n\n \t \n";
  for (size_t at = dem.find('\n'); at != std::string::npos; at = dem.find('\n', at + 2)) dem.insert(at, "\r");
  Put(dir, "dem.asc", dem);
  Put(dir, "run.par", "DEMfile dem.asc\nresroot res\ndirroot out\nsim_time 10\nsaveint 10\nmassint 10\n");
  const testutil::RunResult r = testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  int ncols = 0, nrows = 0;
  std::vector<double> values;
  ASSERT_TRUE(testutil::ReadAsciiRaster(dir.File("out/res.dem"), &ncols, &nrows, &values));
  EXPECT_EQ(ncols, 12);
  EXPECT_EQ(nrows, 8);
  ASSERT_EQ(values.size(), 96u);
  for (int k = 0; k < 96; k++) EXPECT_EQ(values[k], (k % 12) % 7) << k;
}

}  // namespace
