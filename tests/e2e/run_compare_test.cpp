// The comparison mode: snapshot tables of two result folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// The columns are two counts of nonzero cells, then sixteen thresholds from 0 down to 1e-15. The
// tab before the line end is part of the expected bytes.
const char kHeaderTail[] =
    "\tA(!=0)\tB(!=0)\t0\t1e-1\t1e-2\t1e-3\t1e-4\t1e-5\t1e-6\t1e-7\t1e-8\t1e-9\t1e-10\t1e-11\t1e-12\t1e-13\t1e-14\t"
    "1e-15\t\n";

// Two result folders a and b; snapshots are 3 x 1 depth rasters.
struct Folders {
  TempDir dir;
  Folders() {
    mkdir(dir.File("a").c_str(), 0755);
    mkdir(dir.File("b").c_str(), 0755);
  }
  // The row count is the number of values divided by ncols, so v must hold whole rows: six values
  // with the default three columns give a 3 x 2 raster.
  void Put(const char* folder, const std::string& name, const std::vector<double>& v, int ncols = 3) const {
    WriteFile(dir.File(std::string(folder) + "/" + name),
              testutil::AsciiRaster(ncols, static_cast<int>(v.size()) / ncols, 0, 0, 10, v));
  }
  // The program runs inside the temporary folder, so the relative names a and b reach its output
  // unchanged and the expected text needs no temporary path. Further options follow the suffix.
  RunResult Compare(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"-compare_results", "a", "b", ".wd"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testutil::RunTidewell(args, dir.path);
  }
};

// The heading row carries the name of snapshot 0000 whether or not that snapshot is then compared.
std::string Preamble(const std::string& root) {
  return "Compare prefix: " + root + " suffix .wd\nCompare dir1: a\nCompare dir2: b\n" + root + "-0000.wd" +
         kHeaderTail;
}

// The part of the output after the banner.
std::string Table(const std::string& out) { return out.substr(out.find("Compare prefix")); }

}  // namespace

TEST(CompareResults, IdenticalFoldersDifferNowhere) {
  Folders f;
  for (const char* d : {"a", "b"}) {
    // Neither the zero nor the -9999 cell counts as nonzero, which leaves 1 in both A and B.
    f.Put(d, "res-0000.wd", {0.0, 0.5, -9999});
    f.Put(d, "res-0001.wd", {1.0, 0.5, 2.0});
  }
  const RunResult r = f.Compare();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Table(r.out), Preamble("res") +
                              "res-0000.wd\t1\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\n"
                              "res-0001.wd\t3\t3\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\n");
}

TEST(CompareResults, DifferencesAreCountedByMagnitude) {
  Folders f;
  // Cell 0: no data in a, 2 m in b (all 16 columns); cell 1: 0.05 m apart
  // (not above 0.1); cell 2: equal.
  f.Put("a", "run2-0000.wd", {-9999, 1.0, 0.3});
  // Two cells differ by more than 0. Above 0.1 only cell 0 remains, so that column falls to 1;
  // from 0.01 down the 0.05 m of cell 1 counts again, giving 2.
  f.Put("b", "run2-0000.wd", {2.0, 1.05, 0.3});
  const RunResult r = f.Compare({"-resroot", "run2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Table(r.out), Preamble("run2") +
                              "run2-0000.wd\t2\t3\t2\t1\t2\t2\t2\t2\t2\t2\t2\t2\t2\t2\t2\t2\t2\t2\t\n");
}

TEST(CompareResults, StopsAtTheFirstMissingSnapshot) {
  Folders f;
  f.Put("a", "res-0000.wd", {1, 2, 3});
  // Snapshot 0000 is missing from b, so the table ends after its heading.
  f.Put("b", "res-0001.wd", {1, 2, 3});
  const RunResult r = f.Compare();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Table(r.out), Preamble("res"));
}

TEST(CompareResults, SizeMismatchEndsWithAnError) {
  Folders f;
  f.Put("a", "res-0000.wd", {1, 2, 3});
  f.Put("b", "res-0000.wd", {1, 2, 3, 4, 5, 6});
  // This matching pair would get a row if the run went on past the mismatch; the last check proves
  // it does not.
  f.Put("a", "res-0001.wd", {1, 2, 3});
  f.Put("b", "res-0001.wd", {1, 2, 3});
  const RunResult r = f.Compare();
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.out.find("ERROR: res-0000.wd is 3 x 1 in a but 3 x 2 in b\n") != std::string::npos) << r.out;
  EXPECT_EQ(r.err, "ERROR: res-0000.wd is 3 x 1 in a but 3 x 2 in b\n");
  EXPECT_TRUE(r.out.find("res-0001.wd") == std::string::npos);
}

TEST(CompareResults, UnreadableRasterEndsWithAnError) {
  Folders f;
  f.Put("a", "res-0000.wd", {1, 2, 3});
  WriteFile(f.dir.File("b/res-0000.wd"), "not a raster\n");
  const RunResult r = f.Compare();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(r.err.find("ERROR") != std::string::npos) << r.err;
}

TEST(CompareResults, IncompleteArgumentsAreAnError) {
  // Neither folder exists here, yet the expected message is the usage line about the missing
  // suffix.
  TempDir dir;
  const RunResult r = testutil::RunTidewell({"-compare_results", "a", "b"}, dir.path);
  EXPECT_EQ(r.status, 255);
  const std::string usage =
      "ERROR: invalid compare_results options, expect: -compare_results <dirroot> <dirroot> <suffix>\n";
  EXPECT_TRUE(r.out.find(usage) != std::string::npos) << r.out;
  EXPECT_EQ(r.err, usage);
}
