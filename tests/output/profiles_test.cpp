// River long profiles: file names, one file per river with the blocks of its
// segments, every column format, the junction values on the last line of a
// tributary, the debug columns, and a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "core/records.h"
#include "output/profiles.h"
#include "output/status.h"

namespace {

// The number is padded to at least four digits and not cut, so 12345 keeps all five. A negative
// number leaves its place empty, as in res-river0-.profile.
TEST(ProfileNames, NumberedLikeSnapshots) {
  EXPECT_EQ(ProfileFileName("res", 0, 12, ".profile"), "res-river0-0012.profile");
  EXPECT_EQ(ProfileFileName("res", 0, -1, ".profile"), "res-river0-.profile");
  EXPECT_EQ(ProfileFileName("out/run", 3, 0, "-T.profile"), "out/run-river3-0000-T.profile");
  EXPECT_EQ(ProfileFileName("res", 1, 9999, ".profile"), "res-river1-9999.profile");
  EXPECT_EQ(ProfileFileName("res", 1, 12345, ".profile"), "res-river1-12345.profile");
}

// One segment's cells, each line's values given by hand.
struct CellValues {
  // The field order is that of the brace lists passed to Add, so neither can change without the
  // other.
  int x, y;
  double chainage, width, n, slope_root, bank, flow;
  int32_t code;
  double value;
};

// The same values turned into one vector per column, because a segment record holds a separate
// pointer for each column.
struct SegmentData {
  std::vector<double> chainage, width, n, slope_root, bank, flow, value;
  std::vector<int32_t> x, y, code;
};

// Two rivers on a grid of 3 x 2 cells of 10 m at (100, 200): river 0 holds
// segments 0..2 (1 and 2 join 0), river 1 segments 3 and 4 (4 joins 3).
struct ProfileCase {
  testutil::TempDir dir;
  States states{};
  Pars pars{};
  Arrays arrays{};
  // Stored row by row from the top: cell (0, 1) is index 3, with a bed of 19 and a depth of 1.5.
  // Row 1 is the lower one, so its centre lies at y = 200 + 5 = 205 and that of row 0 at 215.
  std::vector<double> dem = {20, 21, 22, 19, 18, 17};
  std::vector<double> H = {0.5, 0.25, 0, 1.5, 2.0, 1.0};
  std::vector<SegmentData> data;
  std::vector<ChannelSegmentType> segments;
  // Each entry is one past the last segment of a river, so river 1 runs from 3 up to but not
  // including 5.
  std::vector<int> rivers = {3, 5};

  // A target of -1 marks a main channel. On the last line of a tributary the junction values
  // replace those of the grid: segment 1 shows 18.75 + 1.125 = 19.875 where its cell holds a bed
  // of 22 and no water. The column pointers are still null here and are set by the constructor.
  void Add(const std::vector<CellValues>& cells, int target, double junction_bed, double junction_depth) {
    data.emplace_back();
    SegmentData& d = data.back();
    for (const CellValues& c : cells) {
      d.x.push_back(c.x);
      d.y.push_back(c.y);
      d.chainage.push_back(c.chainage);
      d.width.push_back(c.width);
      d.n.push_back(c.n);
      d.slope_root.push_back(c.slope_root);
      d.bank.push_back(c.bank);
      d.flow.push_back(c.flow);
      d.code.push_back(c.code);
      d.value.push_back(c.value);
    }
    ChannelSegmentType s{};
    s.cell_count = static_cast<int32_t>(cells.size());
    s.target_segment = target;
    s.target_point = target >= 0 ? 0 : -1;
    s.junction_bed = junction_bed;
    s.junction_depth = junction_depth;
    segments.push_back(s);
  }
  ProfileCase() {
    pars.xsz = 3;
    pars.ysz = 2;
    pars.dx = pars.dy = 10.0;
    pars.xllcorner = 100.0;
    pars.yllcorner = 200.0;
    arrays.DEM = dem.data();
    arrays.H = H.data();
    // Slopes are given as signed roots: 0.1 is printed as 0.01 and -0.01 as -0.0001, so the sign
    // has to survive the squaring.
    Add({{0, 1, 0, 8, 0.03, 0.1, 20.5, 4, QID_QFIX, 4}, {1, 1, 10, 8, 0.03, 0.1, 19.5, 4.5, 0, 0}}, -1, 0, 0);
    Add({{2, 0, 0, 4, 0.045, -0.01, 22.25, 0.5, 0, 0}}, 0, 18.75, 1.125);
    Add({{1, 0, 5, 3, 0.05, 0.2, 21.5, -1.25, 0, 0}}, 0, 17.5, 0.25);
    // A second river's main channel: its last cell shows the grid.
    Add({{2, 1, 0, 12, 0.025, 0.05, 17.5, 10, QID_HFIX, 21.75}}, -1, 99, 99);
    // Both cells lie on grid cell (0, 0), so bed and depth show their source: the first line takes
    // 20 and 0.5 from the grid, the last 19.5 and 0.75 from the junction.
    Add({{0, 0, 0, 6, 0.04, 0.1, 20.25, 2, 0, 0}, {0, 0, 14.142, 6, 0.04, 0.1, 19.75, 2.5, QID_TRIB, -1}}, 3, 19.5,
        0.75);
    // The pointers are taken after the last push_back, because a growing column may move its
    // buffer.
    for (size_t s = 0; s < segments.size(); s++) {
      SegmentData& d = data[s];
      ChannelSegmentType& g = segments[s];
      g.ChanX = d.x.data();
      g.ChanY = d.y.data();
      g.Chainage = d.chainage.data();
      g.Width = d.width.data();
      g.Mannings = d.n.data();
      g.slope_root = d.slope_root.data();
      g.BankZ = d.bank.data();
      g.Flow = d.flow.data();
      g.Q_Ident = d.code.data();
      g.Q_Val = d.value.data();
    }
  }
  void Write(int number, const char* suffix) {
    const std::string root = dir.File("res");
    write_profile(root.c_str(), number, suffix, &states, segments.data(), static_cast<int>(segments.size()), &arrays,
                  &pars, &rivers);
  }
};

const char kHeader[] = "ChanX ChanY Chainage Width Mannings Slope BankZ BedElev WaterElev WaterDepth Flow\n";

TEST(Profiles, EveryColumnAsFormatted) {
  ProfileCase c;
  // One call writes a file for each river. Segment numbers run on across the files, so river 1
  // starts with segment 3.
  c.Write(12, ".profile");
  const std::string river0 = std::string("Channel_segment: 0\n") + kHeader +
                             "105.000       205.000      0.000      8.000    0.03000 0.01000000     20.500     19.000     20.500      1.500      4.000\n"
                             "115.000       205.000     10.000      8.000    0.03000 0.01000000     19.500     18.000     20.000      2.000      4.500\n"
                             "Channel_segment: 1\n" + kHeader +
                             "125.000       215.000      0.000      4.000    0.04500 -0.00010000     22.250     18.750     19.875      1.125      0.500\n"
                             "Channel_segment: 2\n" + kHeader +
                             "115.000       215.000      5.000      3.000    0.05000 0.04000000     21.500     17.500     17.750      0.250     -1.250\n";
  EXPECT_EQ(testutil::ReadFile(c.dir.File("res-river0-0012.profile")), river0);
  const std::string river1 = std::string("Channel_segment: 3\n") + kHeader +
                             "125.000       205.000      0.000     12.000    0.02500 0.00250000     17.500     17.000     18.000      1.000     10.000\n"
                             "Channel_segment: 4\n" + kHeader +
                             "105.000       215.000      0.000      6.000    0.04000 0.01000000     20.250     20.000     20.500      0.500      2.000\n"
                             "105.000       215.000     14.142      6.000    0.04000 0.01000000     19.750     19.500     20.250      0.750      2.500\n";
  EXPECT_EQ(testutil::ReadFile(c.dir.File("res-river1-0012.profile")), river1);
}

TEST(Profiles, DebugAddsTheBoundaryColumns) {
  ProfileCase c;
  // With debug set, lines end with Q_Ident and Q_Val, the code as a bare number: QID_HFIX is
  // expected as 2 and QID_TRIB as 7, so the literals below depend on the values of these
  // constants.
  c.states.debug = 1;
  c.Write(-1, ".profile");
  const std::string river1 =
      "Channel_segment: 3\n"
      "ChanX ChanY Chainage Width Mannings Slope BankZ BedElev WaterElev WaterDepth Flow Q_Ident Q_Val\n"
      "125.000       205.000      0.000     12.000    0.02500 0.00250000     17.500     17.000     18.000      1.000     10.000          2     21.750\n"
      "Channel_segment: 4\n"
      "ChanX ChanY Chainage Width Mannings Slope BankZ BedElev WaterElev WaterDepth Flow Q_Ident Q_Val\n"
      "105.000       215.000      0.000      6.000    0.04000 0.01000000     20.250     20.000     20.500      0.500      2.000          0      0.000\n"
      "105.000       215.000     14.142      6.000    0.04000 0.01000000     19.750     19.500     20.250      0.750      2.500          7     -1.000\n";
  EXPECT_EQ(testutil::ReadFile(c.dir.File("res-river1-.profile")), river1);
  EXPECT_TRUE(testutil::FileExists(c.dir.File("res-river0-.profile")));
}

TEST(Profiles, NothingWithoutRivers) {
  ProfileCase c;
  // The segments are still passed in; an empty list of rivers is enough to keep files from being
  // written.
  c.rivers.clear();
  c.Write(1, ".profile");
  EXPECT_FALSE(testutil::FileExists(c.dir.File("res-river0-0001.profile")));
}

// A file that cannot be opened is reported, and the rivers after it get no
// file at this call; the run goes on, its results marked incomplete.
TEST(Profiles, UnopenableFileIsReported) {
  ProfileCase c;
  // The failure mark outlives a single call, so it is cleared before the write and again at the
  // end, which keeps one test's outcome from reaching another.
  ClearOutputFailure();
  const std::string root = c.dir.File("missing/res");
  testing::internal::CaptureStdout();
  write_profile(root.c_str(), 3, ".profile", &c.states, c.segments.data(), 5, &c.arrays, &c.pars, &c.rivers);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string name = root + "-river0-0003.profile";
  // Comparing the whole output, not just a part, also proves that river 1 drew no message of its
  // own.
  EXPECT_EQ(out, "WARNING: Problems writing to file " + name + "\nERROR: could not write file " + name +
                     "; results are incomplete\n");
  EXPECT_TRUE(OutputFailed());
  ClearOutputFailure();
}

}  // namespace
