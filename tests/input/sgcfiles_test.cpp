// Inputs of the sub-grid channels: the channel parameter file, the width,
// bank, group and mask rasters and the optional bed and catchment rasters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "input/grid_fixtures.h"
#include "input/sgcfiles.h"

using gridtest::Put;
using gridtest::SetName;
using testutil::AsciiRaster;

namespace {

// Fields stand in the order of the columns after the class number on a file line, so "7 5 1 2 3 4
// 5 6" is written {5, 1, 2, 3, 4, 5, 6}. Both the case tables and Class() fill it by position, so
// reordering the fields would silently shift the values.
struct ClassValues {
  int32_t type;
  double p, r, sl, n, m, a;
};

// The classes read into a record, and the text printed meanwhile.
struct ChanParams : gridtest::Records {
  std::string out;
  // Writes the text to chan.txt, overwriting the file of an earlier call in the same directory,
  // then runs the loader with stdout captured. Defaults held in p must be set before this call,
  // because the loader fills unnamed columns from them while it reads.
  void Load(const testutil::TempDir& dir, const std::string& text, int verbose = 0) {
    SetName(f.SGCchanprams, Put(dir, "chan.txt", text));
    testing::internal::CaptureStdout();
    LoadSGCChanPrams(&f, &p, &sgc, verbose);
    out = testing::internal::GetCapturedStdout();
  }
  // Gathers entry k of the parallel arrays into one row for comparison. The index is not checked,
  // so compare sgc.count first.
  ClassValues Class(int k) const {
    return {sgc.type[k], sgc.p[k], sgc.r[k], sgc.sl[k], sgc.n[k], sgc.m[k], sgc.a[k]};
  }
};

// Doubles are compared within a few units in the last place. The label names the case, since the
// check runs inside loops and a bare failure would not tell which row was wrong.
void ExpectClass(const ClassValues& got, const ClassValues& want, const std::string& what) {
  EXPECT_EQ(got.type, want.type) << what;
  EXPECT_DOUBLE_EQ(got.p, want.p) << what;
  EXPECT_DOUBLE_EQ(got.r, want.r) << what;
  EXPECT_DOUBLE_EQ(got.sl, want.sl) << what;
  EXPECT_DOUBLE_EQ(got.n, want.n) << what;
  EXPECT_DOUBLE_EQ(got.m, want.m) << what;
  EXPECT_DOUBLE_EQ(got.a, want.a) << what;
}

// The Pars defaults of a class.
const ClassValues kDefaults = {1, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0};

// Columns are taken by position and the first is ignored: "3 4 0.9" gives type 4 and a first
// parameter of 0.9, and the five columns not given keep their defaults. The count line alone
// decides how many classes exist, so a count of 3 over two lines still yields a third class, made
// wholly of defaults.
TEST(LoadSGCChanPrams, ClassesFromTheFile) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    // The over-long case is sized exactly: "0 2 0.5" is 7 characters, and 793 spaces bring it to
    // 800, so "1 3 0.9" starts the next piece and is read as the second class. Changing either
    // length would split the text elsewhere.
    std::string text;
    // Expected classes in file order; the length of this list is also the expected class count.
    std::vector<ClassValues> classes;
  } cases[] = {
      {"full lines", "2\n0 1 0.5 0.2 3 0.04 1.1 250\n7 5 1 2 3 4 5 6\n",
       {{1, 0.5, 0.2, 3, 0.04, 1.1, 250}, {5, 1, 2, 3, 4, 5, 6}}},
      {"a line of 1 and 2: type 2 with the defaults", "1\n1 2\n", {{2, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0}}},
      {"short lines keep the later defaults", "1\n3 4 0.9\n", {{4, 0.9, 0.12, 2.0, 0.035, 1.0, -1.0}}},
      {"fewer lines than the count: defaults", "3\n0 2 0.5\n1 3\n",
       {{2, 0.5, 0.12, 2.0, 0.035, 1.0, -1.0}, {3, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0}, kDefaults}},
      {"class numbers play no part", "2\n9 3\n-4 6\n",
       {{3, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0}, {6, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0}}},
      {"a class of type 7 is kept for the geometry to reject", "1\n0 7\n", {{7, 0.78, 0.12, 2.0, 0.035, 1.0, -1.0}}},
      {"a line longer than 800 characters goes on as the next line",
       "2\n0 2 0.5" + std::string(793, ' ') + "1 3 0.9\n",
       {{2, 0.5, 0.12, 2.0, 0.035, 1.0, -1.0}, {3, 0.9, 0.12, 2.0, 0.035, 1.0, -1.0}}},
      {"Windows line ends", "1\r\n0 4 1.5 0.2\r\n", {{4, 1.5, 0.2, 2.0, 0.035, 1.0, -1.0}}},
  };
  for (const Case& c : cases) {
    ChanParams r;
    r.Load(dir, c.text);
    // Fatal on purpose: with a wrong count the loop below could index past the loaded arrays.
    ASSERT_EQ(r.sgc.count, static_cast<int32_t>(c.classes.size())) << c.name;
    for (size_t k = 0; k < c.classes.size(); k++) ExpectClass(r.Class(static_cast<int>(k)), c.classes[k], c.name);
    // Without verbose nothing is printed, not even for the class of type 7 or for a file with
    // fewer lines than its count.
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Each Pars value differs from the one in kDefaults, so a default fixed inside the loader would
// show up here.
TEST(LoadSGCChanPrams, DefaultsComeFromThePars) {
  testutil::TempDir dir;
  ChanParams r;
  r.p.SGCp = 0.6;
  r.p.SGCr = 0.3;
  r.p.SGCs = 1.7;
  r.p.SGCn = 0.05;
  r.p.SGCm = 1.4;
  r.p.SGCa = 30;
  // The line gives only a class number and type 5, which leaves all six other columns to come from
  // the Pars.
  r.Load(dir, "1\n0 5\n");
  ExpectClass(r.Class(0), {5, 0.6, 0.3, 1.7, 0.05, 1.4, 30}, "Pars defaults");
}

TEST(LoadSGCChanPrams, VerboseTableAndWarnings) {
  testutil::TempDir dir;
  ChanParams r;
  // The third column after the type drives the exponent warnings: for type 2, 25 is reported as
  // above and 1.0 as below the recommended range, while type 1 with the same 25 draws no warning.
  // The last class has -0.5 to trigger the meander message.
  r.Load(dir, "4\n0 2 0.78 0.12 25 0.035 1 -1\n1 2 0.78 0.12 1.0 0.035 1 -1\n2 1 0.78 0.12 25 0.035 1 -1\n"
              "3 1 0.78 0.12 2 0.035 -0.5 -1\n", 1);
  // The whole output is compared, so order and spacing count: a warning comes before the row of
  // its class and has no line end, which puts both on one printed line.
  EXPECT_EQ(r.out,
            "Loading SGC channel parameter information"
            "Num   Type  p     r     sl    n     m     a    \n"
            "Warning channel shape exponent above recomended value"
            "0     2     0.780 0.120 25.000 0.035 1.000 -1.000\n"
            "Warning channel shape exponent below recomended value"
            "1     2     0.780 0.120 1.000 0.035 1.000 -1.000\n"
            "2     1     0.780 0.120 25.000 0.035 1.000 -1.000\n"
            "ERROR SGC meander coefficient is too low!"
            "3     1     0.780 0.120 2.000 0.035 -0.500 -1.000\n"
            "Done.\n\n");
  // The low meander coefficient is kept here; the geometry rejects it.
  EXPECT_DOUBLE_EQ(r.sgc.m[3], -0.5);
}

// The count is checked against the file size in bytes before it is believed, so an absurd count
// ends the run with a message. The first such text has 3 + 4 + 4 + 4 = 15 bytes against a count of
// 16, the second 11 + 12 = 23 bytes.
TEST(LoadSGCChanParamsDeathTest, CountAndMissingFile) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty file", "", "ERROR: the channel class count of the channel parameter file is unreadable"},
      {"a word", "classes\n0 1\n", "ERROR: the channel class count of the channel parameter file is unreadable"},
      {"count 0", "0\n", "ERROR: the channel parameter file gives 0 channel classes; at least 1 is needed"},
      {"count -2", "-2\n0 1\n", "ERROR: the channel parameter file gives -2 channel classes"},
      // 15 bytes cannot announce 16 classes, nor three lines two billion.
      {"a count above the file's bytes", "16\n0 1\n1 2\n2 1\n",
       "ERROR: the channel parameter file gives 16 channel classes but holds only 15 bytes"},
      {"two billion classes in three lines", "2000000000\n0 1\n1 1\n2 1\n",
       "gives 2000000000 channel classes but holds only 23 bytes; it is too short for its class count"},
  };
  for (const Case& c : cases) {
    ChanParams r;
    SetName(r.f.SGCchanprams, Put(dir, "chan.txt", c.text));
    // The loader runs in a child process, so its exit does not stop the loop. The expected code
    // 255 is how an exit status of -1 appears to the parent, and the message is a regular
    // expression matched against stderr.
    EXPECT_EXIT(LoadSGCChanPrams(&r.f, &r.p, &r.sgc, 0), testing::ExitedWithCode(255), c.message) << c.name;
  }
  ChanParams r;
  // File() only builds the path here; nothing is written there, so opening it must fail.
  SetName(r.f.SGCchanprams, dir.File("none.txt"));
  EXPECT_EXIT(LoadSGCChanPrams(&r.f, &r.p, &r.sgc, 0), testing::ExitedWithCode(255),
              "ERROR: Loading SGC channel parameter information. Aborting.\t.*none.txt");
}

// A 3 x 1 terrain (elevations 5, 6, 1e10: the last a wall) and the grids
// LoadSGC fills.
struct SubGridInputs : gridtest::Records {
  // The grids to be filled start at -1, a value the loader does not leave in a cell it sets in
  // these tests, so untouched cells can be told from written ones.
  std::vector<double> dem = {5.0, 6.0, kWallElevation}, bed = {-1, -1, -1}, width = {-1, -1, -1};
  std::vector<int32_t> group = {-1, -1, -1}, mask = {-1, -1, -1};
  // The Arrays members point into this object's own vectors. Copying the object or resizing a
  // vector would leave them pointing at the wrong storage, so each test builds its own.
  SubGridInputs() {
    p.xsz = 3;
    p.ysz = 1;
    s.SGC = 1;
    a.DEM = dem.data();
    a.sgc_bed = bed.data();
    a.SGCwidth = width.data();
    a.sgc_group = group.data();
    a.channel_mask = mask.data();
  }
  // The raster is always 3 x 1 to match p.xsz and p.ysz, so values needs exactly three entries;
  // misfit sizes are built by hand in the death test.
  void Raster(const testutil::TempDir& dir, char* name, const char* file, const std::vector<double>& values) {
    SetName(name, Put(dir, file, AsciiRaster(3, 1, 0, 0, 10, values)));
  }
};

TEST(LoadSGC, RastersAndTheirNoDataCells) {
  testutil::TempDir dir;
  SubGridInputs r;
  // The third cell is a wall in the terrain, yet its bank value 3.0 is still expected in the bed:
  // only no-data falls back to the terrain.
  r.Raster(dir, r.f.SGCbank, "bank.asc", {4.5, -9999, 3.0});
  r.Raster(dir, r.f.SGCwidth, "width.asc", {2.0, -9999, 7.5});
  r.Raster(dir, r.f.SGCchangroup, "group.asc", {2.7, -3, -9999});
  r.Raster(dir, r.f.chan_mask, "mask.asc", {5, -9999, -1});
  // Group and mask rasters get a state flag as well as a file name, unlike bank and width.
  r.s.SGCchangroup = 1;
  r.s.chan_mask = 1;
  testing::internal::CaptureStdout();
  LoadSGC(&r.f, &r.p, &r.a, &r.s, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Bank no-data: the terrain; width no-data: no channel.
  EXPECT_EQ(r.bed, (std::vector<double>{4.5, 6.0, 3.0}));
  EXPECT_EQ(r.width, (std::vector<double>{2.0, 0.0, 7.5}));
  // Groups truncated; negative and no-data values: class 0.
  EXPECT_EQ(r.group, (std::vector<int32_t>{2, 0, 0}));
  // Mask 1 where positive; no-data and the rest 0.
  EXPECT_EQ(r.mask, (std::vector<int32_t>{1, 0, 0}));
}

// With neither file named, the loader still has to overwrite the width and bed grids: width 0
// marks no channel, and the bed copies the terrain, wall cell included.
TEST(LoadSGC, WithoutWidthAndBankNoCellHoldsAChannel) {
  SubGridInputs r;
  testing::internal::CaptureStdout();
  LoadSGC(&r.f, &r.p, &r.a, &r.s, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating empty SGCwidth and bed arrays\tDone.\n\n");
  EXPECT_EQ(r.width, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(r.bed, r.dem);
  // Groups and mask untouched without their rasters.
  EXPECT_EQ(r.group, (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(r.mask, (std::vector<int32_t>{-1, -1, -1}));
}

TEST(LoadSGC, VerboseMessages) {
  testutil::TempDir dir;
  SubGridInputs r;
  r.Raster(dir, r.f.SGCbank, "bank.asc", {5, 6, 7});
  r.Raster(dir, r.f.SGCwidth, "width.asc", {1, 1, 1});
  r.Raster(dir, r.f.SGCchangroup, "group.asc", {0, 0, 0});
  r.Raster(dir, r.f.chan_mask, "mask.asc", {1, 1, 1});
  r.s.SGCchangroup = 1;
  r.s.chan_mask = 1;
  testing::internal::CaptureStdout();
  LoadSGC(&r.f, &r.p, &r.a, &r.s, 1);
  // One comparison of the full text also fixes the reading order: bank, width, group, mask.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Loading SGCbank Done.\nLoading SGCwidth Done.\n\nLoading SGC channel groupDone.\n\n"
            "Creating and Loading SGC Channel Mask Done.\n");
}

TEST(LoadSGCDeathTest, MissingAndMisfitRasters) {
  testutil::TempDir dir;
  const std::string good = AsciiRaster(3, 1, 0, 0, 10, {1, 2, 3});
  // One raster has a column too many and the other a row too many, so both dimensions are tested
  // separately.
  const std::string wide = AsciiRaster(4, 1, 0, 0, 10, {1, 2, 3, 4});
  const std::string tall = AsciiRaster(3, 2, 0, 0, 10, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    std::string bank, width, group, mask;  // "" no file given, "-" a missing file
    const char* message;
  } cases[] = {
      {"missing bank", "-", good, "", "", "ERROR: Loading SGCbank . Aborting.\t.*bank.asc"},
      {"missing width", good, "-", "", "", "ERROR: Loading SGCwidth . Aborting.\t.*width.asc"},
      {"width without bank", "", good, "", "", "ERROR: SGCbank is required with SGCwidth"},
      {"bank without width", good, "", "", "", "ERROR: SGCwidth is required with SGCbank"},
      {"missing group", good, good, "-", "", "ERROR: Loading SGC channel group. Aborting.\t.*group.asc"},
      {"missing mask", good, good, "", "-", "ERROR: Creating and Loading SGC Channel Mask . Aborting.\t.*mask.asc"},
      {"bank of another size", wide, good, "", "", "ERROR: raster is 4x1 but the terrain is 3x1. Aborting.\t.*bank.asc"},
      {"width of another size", good, tall, "", "", "ERROR: raster is 3x2 but the terrain is 3x1. Aborting.\t.*width.asc"},
      {"group of another size", good, good, wide, "", "ERROR: raster is 4x1 but the terrain is 3x1. Aborting.\t.*group.asc"},
      {"mask of another size", good, good, "", tall, "ERROR: raster is 3x2 but the terrain is 3x1. Aborting.\t.*mask.asc"},
      {"short width", good, "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n1 2\n", "", "",
       "ERROR: raster holds fewer values than its header states"},
  };
  for (const Case& c : cases) {
    SubGridInputs r;
    // Ties each column of the case to the name buffer and file it feeds. The pointers refer to c
    // and r, so the table is valid for this pass of the loop only.
    const std::pair<const std::string*, std::pair<char*, const char*>> files[] = {
        {&c.bank, {r.f.SGCbank, "bank.asc"}},
        {&c.width, {r.f.SGCwidth, "width.asc"}},
        {&c.group, {r.f.SGCchangroup, "group.asc"}},
        {&c.mask, {r.f.chan_mask, "mask.asc"}}};
    for (const auto& file : files) {
      // An empty entry leaves the name unset, which is how a raster is not given at all.
      if (file.first->empty()) continue;
      const std::string path = dir.File(file.second.second);
      // The directory is shared by all cases, so a file left by an earlier one would make a "-"
      // case find its raster. Removing it first keeps it missing, while the name is still set
      // below.
      std::remove(path.c_str());
      if (*file.first != "-") Put(dir, file.second.second, *file.first);
      SetName(file.second.first, path);
    }
    // The flag is set for a "-" entry too, so the loader tries the file and fails on it.
    r.s.SGCchangroup = c.group.empty() ? 0 : 1;
    r.s.chan_mask = c.mask.empty() ? 0 : 1;
    EXPECT_EXIT(LoadSGC(&r.f, &r.p, &r.a, &r.s, 0), testing::ExitedWithCode(255), c.message) << c.name;
  }
}

TEST(LoadSGCOptionalRasters, ReadOrSwitchedOff) {
  testutil::TempDir dir;
  SubGridInputs r;
  r.s.SGCbed = 1;
  r.s.SGCcat_area = 1;
  // This raster declares -77 as its no-data value and also holds it in the middle cell, which
  // makes it possible to see below which file's value was kept.
  SetName(r.f.SGCbed, Put(dir, "bed.asc", AsciiRaster(3, 1, 0, 0, 10, {1, -77, 3}, -77)));
  SetName(r.f.SGCcat_area, Put(dir, "cat.asc", AsciiRaster(3, 1, 0, 0, 10, {10, 20, 30})));
  SGCOptionalRasters o{};
  LoadSGCOptionalRasters(&r.f, &r.s, &r.p, &o, 0);
  ASSERT_NE(o.bed, nullptr);
  ASSERT_NE(o.cat_area, nullptr);
  // The -77 stays in the data: unlike the bank raster in LoadSGC, no-data cells are not replaced
  // here, so a reader of the grid has to compare with o.nodata.
  EXPECT_EQ(std::vector<double>(o.bed, o.bed + 3), (std::vector<double>{1, -77, 3}));
  EXPECT_EQ(std::vector<double>(o.cat_area, o.cat_area + 3), (std::vector<double>{10, 20, 30}));
  // The bed raster is read last: its no-data value is the one kept.
  EXPECT_EQ(o.nodata, -77);
  EXPECT_EQ(r.s.SGCbed, 1);
  EXPECT_EQ(r.s.SGCcat_area, 1);
  // The same record is loaded again below, so the first grids are released before their pointers
  // can be overwritten.
  FreeSGCOptionalRasters(&o);
  EXPECT_EQ(o.bed, nullptr);

  // Files that cannot be opened switch their rasters off.
  SetName(r.f.SGCbed, dir.File("nobed.asc"));
  SetName(r.f.SGCcat_area, dir.File("nocat.asc"));
  testing::internal::CaptureStdout();
  LoadSGCOptionalRasters(&r.f, &r.s, &r.p, &o, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string missing = ": No such file or directory)\n";
  // The catchment warning comes first, matching the reading order with the bed last. Each path
  // appears twice, once as the name given and once as the path tried, followed by the system's
  // error text.
  EXPECT_EQ(out, "WARNING: Failed to Load SGCcat_area:\t" + dir.File("nocat.asc") + "\t using channel width (tried " +
                     dir.File("nocat.asc") + missing + "WARNING: Failed to Load SGCbed:\t" + dir.File("nobed.asc") +
                     "\t using hydraulic geometry (tried " + dir.File("nobed.asc") + missing);
  EXPECT_EQ(o.bed, nullptr);
  EXPECT_EQ(o.cat_area, nullptr);
  // Both flags were still 1 from the first load, so the zeros show that the loader itself clears
  // them in the States it is given.
  EXPECT_EQ(r.s.SGCbed, 0);
  EXPECT_EQ(r.s.SGCcat_area, 0);
}

// A file that opens but has the wrong size is fatal, whereas one that cannot be opened only
// switches its raster off. Each pass enables a single raster, so the check is reached for both in
// turn.
TEST(LoadSGCOptionalRastersDeathTest, AnotherSizeEndsTheRun) {
  testutil::TempDir dir;
  for (const bool bed : {true, false}) {
    SubGridInputs r;
    (bed ? r.s.SGCbed : r.s.SGCcat_area) = 1;
    SetName(bed ? r.f.SGCbed : r.f.SGCcat_area, Put(dir, "o.asc", AsciiRaster(2, 1, 0, 0, 10, {1, 2})));
    SGCOptionalRasters o{};
    EXPECT_EXIT(LoadSGCOptionalRasters(&r.f, &r.s, &r.p, &o, 0), testing::ExitedWithCode(255),
                "ERROR: raster is 2x1 but the terrain is 3x1. Aborting.\t.*o.asc")
        << bed;
  }
}

}  // namespace
