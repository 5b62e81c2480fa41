// River files: the cells a polyline crosses, chainage with and without the
// cell-size correction, sections interpolated between points, boundary
// words onto cells, tributaries within a file and across a river list, bank
// smoothing, and every degenerate input ending the run with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "core/records.h"
#include "input/rivers.h"

namespace {

// A grid of nx x ny cells of 10 m with its lower-left corner at (0, 0) and
// flat terrain at 20 m.
struct RiverGrid {
  testutil::TempDir dir;
  Fnames names{};
  States states{};
  Pars pars{};
  Solver solver{};
  Arrays arrays{};
  std::vector<double> dem;
  std::vector<int32_t> chmask, segmask;
  std::vector<ChannelSegmentType> segments;
  std::vector<QID7_Store> tribs;
  std::vector<int> rivers;
  std::string out;

  RiverGrid(int nx, int ny) {
    SetDefaults(&names, &states, &pars, &solver);
    pars.xsz = nx;
    pars.ysz = ny;
    pars.dx = pars.dy = 10.0;
    pars.top_x = 0.0;
    pars.top_y = 10.0 * ny;
    dem.assign(static_cast<size_t>(nx * ny), 20.0);
    chmask.assign(dem.size(), -1);
    segmask.assign(dem.size(), -1);
    arrays.DEM = dem.data();
    arrays.channel_mask = chmask.data();
    arrays.segment_mask = segmask.data();
  }
  std::string Put(const std::string& name, const std::string& text) {
    testutil::WriteFile(dir.File(name), text);
    return dir.File(name);
  }
  // Loads a single river file.
  void Load(const std::string& text, int verbose = 0) {
    const std::string path = Put("test.river", text);
    snprintf(names.riverfile, sizeof(names.riverfile), "%s", path.c_str());
    Network(verbose);
  }
  void Network(int verbose = 0) {
    testing::internal::CaptureStdout();
    LoadRiverNetwork(&names, &states, &pars, &segments, &arrays, &tribs, &rivers, verbose);
    UpdateChannelsVector(&states, &segments, &tribs, &rivers);
    out = testing::internal::GetCapturedStdout();
  }
  int Cell(int i, int j) const { return i + j * pars.xsz; }
};

std::vector<std::pair<int, int>> CellsOf(const ChannelSegmentType& s) {
  std::vector<std::pair<int, int>> c;
  for (int k = 0; k < s.cell_count; k++) c.emplace_back(s.ChanX[k], s.ChanY[k]);
  return c;
}

// Along row 2 of a 10 x 5 grid, from the centre of cell 0 to that of cell
// 9: ten cells 10 m apart; width, n and bed linear in chainage.
TEST(RiverReader, StraightLegInterpolatesSectionsAndBurnsTheBed) {
  RiverGrid g(10, 5);
  g.Load("2\n5 25 10 0.03 12.0 QFIX 7.5\n95 25 28 0.06 10.2\n", 1);
  ASSERT_EQ(g.segments.size(), 1u);
  EXPECT_EQ(g.states.channels, 1);
  EXPECT_EQ(g.rivers, std::vector<int>({1}));
  const ChannelSegmentType& s = g.segments[0];
  ASSERT_EQ(s.cell_count, 10);
  EXPECT_EQ(s.segment_count, 1);
  EXPECT_EQ(s.target_segment, -1);
  for (int k = 0; k < 10; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(s.ChanX[k], k);
    EXPECT_EQ(s.ChanY[k], 2);
    EXPECT_DOUBLE_EQ(s.spacing[k], 10.0);
    EXPECT_NEAR(s.Chainage[k], 10.0 * k, 1e-9);
    EXPECT_NEAR(s.Width[k], 10.0 + 2.0 * k, 1e-9);
    EXPECT_NEAR(s.Mannings[k], 0.03 + 0.003333333333333 * k, 1e-9);
    const double bed = 12.0 - 0.2 * k;
    EXPECT_NEAR(g.dem[g.Cell(k, 2)], bed, 1e-9);
    EXPECT_DOUBLE_EQ(s.BankZ[k], 20.0);
    // The bed falls 0.2 m every 10 m: slope 0.02.
    EXPECT_NEAR(s.slope_root[k], std::sqrt(0.02), 1e-9);
    EXPECT_EQ(g.chmask[g.Cell(k, 2)], k);
    EXPECT_EQ(g.segmask[g.Cell(k, 2)], 0);
  }
  EXPECT_EQ(s.Q_Ident[0], QID_QFIX);
  EXPECT_DOUBLE_EQ(s.Q_Val[0], 7.5);
  for (int k = 1; k < 10; k++) EXPECT_EQ(s.Q_Ident[k], QID_NONE);
  EXPECT_EQ(g.chmask[g.Cell(0, 1)], -1);
  EXPECT_NE(g.out.find("1 Channel Segment\n2 points in channel segment 0\n"
                       "Xsec    0\tw=  10.000 n=0.030 z=12.000\nXsec    0\tQFIX at    7.50\n"
                       "Xsec    1\tw=  28.000 n=0.060 z=10.200\n"
                       "Channel data read for segment 0 - interpolating values.\n"
                       "Cell size independent channel chainage calculations are ON.\nDone.\n\n"),
            std::string::npos)
      << g.out;
}

// A diagonal leg steps from corner to corner: 10 sqrt(2) m per cell.
TEST(RiverReader, DiagonalLegStepsDiagonally) {
  RiverGrid g(6, 6);
  g.Load("2\n5 55 10 0.03 10\n45 15 10 0.03 9\n");
  const ChannelSegmentType& s = g.segments[0];
  ASSERT_EQ(s.cell_count, 5);
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(CellsOf(s)[k], std::make_pair(k, k));
    EXPECT_NEAR(s.spacing[k], 10.0 * std::sqrt(2.0), 1e-9);
  }
  EXPECT_NEAR(s.Chainage[4], 40.0 * std::sqrt(2.0), 1e-9);
}

// A leg 4 cells east and 1 south: the raster path goes 3 cells east and
// then one diagonal step (30 + 10 sqrt 2 m), the polyline is sqrt(40^2 +
// 10^2) m long.  With the correction every cell's spacing is scaled so
// that the chainage is the polyline's; without it the raster length stays.
TEST(RiverReader, ChainageOnAndOff) {
  const double raster = 30.0 + 10.0 * std::sqrt(2.0), polyline = std::sqrt(1700.0);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "chainage correction on" : "chainage correction off");
    RiverGrid g(6, 3);
    g.states.chainageoff = on ? 1 : 0;
    g.Load("2\n5 25 10 0.03 10\n45 15 10 0.03 9\n", 1);
    const ChannelSegmentType& s = g.segments[0];
    ASSERT_EQ(s.cell_count, 5);
    EXPECT_EQ(CellsOf(s), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}));
    const double f = on ? raster / polyline : 1.0;
    EXPECT_NEAR(s.spacing[0], 10.0 / f, 1e-9);
    EXPECT_NEAR(s.spacing[3], 10.0 * std::sqrt(2.0) / f, 1e-9);
    EXPECT_NEAR(s.spacing[4], s.spacing[3], 1e-12);
    EXPECT_NEAR(s.Chainage[4], on ? polyline : raster, 1e-9);
    // The bed falls 1 m over the chainage of the path.
    EXPECT_NEAR(g.dem[g.Cell(4, 1)], 9.0, 1e-9);
    EXPECT_NEAR(g.dem[g.Cell(2, 0)], 10.0 - s.Chainage[2] / s.Chainage[4], 1e-9);
    EXPECT_NE(g.out.find(on ? "chainage calculations are ON" : "chainage calculations are OFF"), std::string::npos);
  }
}

// A point with only a boundary word keeps no section: the sections bridge
// from the point before to the point after, and the word lands on its cell.
TEST(RiverReader, PointWithOnlyABoundaryWord) {
  RiverGrid g(10, 3);
  g.Load("3\n5 15 10 0.03 12\n45 15 QVAR up\n95 15 28 0.06 10.2 HFIX 11.5\n", 1);
  const ChannelSegmentType& s = g.segments[0];
  ASSERT_EQ(s.cell_count, 10);
  for (int k = 0; k < 10; k++) EXPECT_NEAR(s.Width[k], 10.0 + 2.0 * k, 1e-9) << k;
  EXPECT_EQ(s.Q_Ident[4], QID_QVAR);
  EXPECT_STREQ(s.series_name[4], "up");
  EXPECT_EQ(s.Q_Ident[9], QID_HFIX);
  EXPECT_DOUBLE_EQ(s.Q_Val[9], 11.5);
  EXPECT_NE(g.out.find("Xsec    1\tQVAR from bdy file up\n"), std::string::npos) << g.out;
  EXPECT_NE(g.out.find("Xsec    2\tHFIX at   11.50\n"), std::string::npos) << g.out;
}

// The boundary words and their codes, values and messages.
TEST(RiverReader, BoundaryWords) {
  const struct {
    const char* word;
    int32_t code;
    double value;
    const char* message;
  } cases[] = {
      {"QFIX 2.5", QID_QFIX, 2.5, "Xsec    1\tQFIX at    2.50\n"},
      {"qfix 2.5", QID_QFIX, 2.5, "Xsec    1\tQFIX at    2.50\n"},
      {"FREE -1", QID_FREE, -1.0, "Xsec    1\tFREE using end slope\n"},
      {"FREE 0.002", QID_FREE, 0.002, "Xsec    1\tFREE using slope  0.0020\n"},
      {"HFIX 10.25", QID_HFIX, 10.25, "Xsec    1\tHFIX at   10.25\n"},
      {"HVAR tide", QID_HVAR, -1.0, "Xsec    1\tHVAR from bdy file tide\n"},
      {"RATE rating", QID_RATE, -1.0, "Xsec    1\tRATE from bdy file rating\n"},
      {"QOUT 3", QID_QOUT, -1.0, "Xsec    1\tQOUT from segment 0 discharges into segment 3\n"},
      {"WEIR 3", QID_NONE, 0.0, "Xsec    1\tw="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RiverGrid g(10, 3);
    g.Load(std::string("2\n5 15 10 0.03 12\n95 15 10 0.03 11 ") + c.word + "\n", 1);
    const ChannelSegmentType& s = g.segments[0];
    EXPECT_EQ(s.Q_Ident[9], c.code);
    EXPECT_DOUBLE_EQ(s.Q_Val[9], c.value);
    EXPECT_NE(g.out.find(c.message), std::string::npos) << g.out;
  }
}

// A FREE slope of 0 would give no outflow depth: the end slope serves.
TEST(RiverReader, FreeSlopeOfZeroUsesTheEndSlope) {
  RiverGrid g(10, 3);
  g.Load("2\n5 15 10 0.03 12\n95 15 10 0.03 11 FREE 0\n");
  EXPECT_DOUBLE_EQ(g.segments[0].Q_Val[9], -1.0);
  EXPECT_NE(g.out.find("WARNING: FREE slope 0 at point 1 of channel segment 0"), std::string::npos) << g.out;
}

// The kinematic solver needs a falling bed: a flat leg takes the smallest
// slope of the segment's sloping cells, with a warning naming segment and
// cell, and a segment flat all along takes 1e-5.  The diffusive solver
// keeps the flat leg flat and warns of nothing; only its FREE outfall on a
// flat foot needs a slope, the smallest one of the segment.
TEST(RiverReader, FlatBedBySolver) {
  {
    RiverGrid g(10, 3);
    g.Load("3\n5 15 10 0.03 12\n45 15 10 0.03 11.6\n95 15 10 0.03 11.6\n");
    const ChannelSegmentType& s = g.segments[0];
    for (int k = 0; k < 10; k++) EXPECT_NEAR(s.slope_root[k], std::sqrt(0.01), 1e-9) << k;
    EXPECT_NE(g.out.find("WARNING: flat bed at cell 4 of channel segment 0: using the slope 0.01000000 there.\n"),
              std::string::npos)
        << g.out;
    EXPECT_EQ(g.out.find("cell 3 of"), std::string::npos) << g.out;
  }
  {
    RiverGrid g(10, 3);
    g.Load("2\n5 15 10 0.03 12\n95 15 10 0.03 12\n");
    for (int k = 0; k < 10; k++) EXPECT_NEAR(g.segments[0].slope_root[k], std::sqrt(kFlatSegmentSlope), 1e-12);
  }
  for (const char* end : {"HFIX 13", "FREE -1", "FREE 0.002"}) {
    SCOPED_TRACE(end);
    RiverGrid g(10, 3);
    g.states.diffusive = 1;
    g.Load(std::string("3\n5 15 10 0.03 12\n45 15 10 0.03 11.6\n95 15 10 0.03 11.6 ") + end + "\n");
    const ChannelSegmentType& s = g.segments[0];
    for (int k = 0; k < 4; k++) EXPECT_NEAR(s.slope_root[k], std::sqrt(0.01), 1e-9) << k;
    for (int k = 4; k < 10; k++) EXPECT_EQ(s.slope_root[k], 0.0) << k;
    EXPECT_EQ(g.out.find("flat bed at cell"), std::string::npos) << g.out;
    const bool mended = std::string(end) == "FREE -1";
    EXPECT_EQ(g.out.find("WARNING: flat bed at the FREE outfall of channel segment 0: the outfall uses the slope "
                         "0.01000000.\n") != std::string::npos,
              mended)
        << g.out;
    if (mended) {
      EXPECT_NEAR(s.Q_Val[9], 0.01, 1e-12);
    }
  }
}

// A river surveyed every metre in 10 m cells (and every 4 m, and across a
// cell border at a point): with the cell-size correction every cell still
// stands for 10 m of river, and the bed falls with that chainage.
TEST(RiverReader, DenseSurveyKeepsTheCellLength) {
  for (const double step : {1.0, 0.5, 4.0, 5.0}) {
    SCOPED_TRACE(step);
    RiverGrid g(10, 3);
    std::ostringstream r;
    const int points = static_cast<int>(std::lround(90.0 / step)) + 1;
    r << points << "\n";
    for (int j = 0; j < points; j++) r << 5.0 + j * step << " 15 10 0.03 " << 12.0 - 0.01 * j * step << "\n";
    g.Load(r.str());
    const ChannelSegmentType& s = g.segments[0];
    ASSERT_EQ(s.cell_count, 10);
    // The first cell is entered at the first point (the middle of its
    // cell), the others where the polyline crosses into them.
    for (int k = 1; k + 1 < s.cell_count; k++) EXPECT_NEAR(s.spacing[k], 10.0, step + 1e-9) << k;
    EXPECT_NEAR(s.Chainage[9], 90.0, 5.0 + step);
    for (int k = 0; k < s.cell_count; k++)
      EXPECT_NEAR(g.dem[g.Cell(k, 1)], 12.0 - 0.01 * s.Chainage[k], 1e-9) << k;
  }
}

// Each segment's "Channel data read" message follows its own point lines.
TEST(RiverReader, MessagesFollowEachSegmentsPoints) {
  RiverGrid g(10, 6);
  g.Load("Tribs 2\n3\n5 25 10 0.03 12\n45 25 TRIB 1\n95 25 10 0.03 11\n"
         "2\n45 55 5 0.04 13\n45 25 5 0.04 11.9\n",
         1);
  const size_t first = g.out.find("Channel data read for segment 0");
  const size_t second_points = g.out.find("2 points in channel segment 1");
  const size_t second = g.out.find("Channel data read for segment 1");
  ASSERT_NE(first, std::string::npos) << g.out;
  ASSERT_NE(second, std::string::npos) << g.out;
  EXPECT_LT(g.out.find("Xsec    2\tw=  10.000"), first) << g.out;
  EXPECT_LT(first, second_points) << g.out;
  EXPECT_LT(second_points, second) << g.out;
  EXPECT_LT(g.out.find("Xsec    1\tw=   5.000"), second) << g.out;
}

// An uphill reach: a falling root for the kinematic solver (with a verbose
// warning), a negative root for the diffusive one.
TEST(RiverReader, UphillSlopeBySolver) {
  for (const int diffusive : {0, 1}) {
    RiverGrid g(10, 3);
    g.states.diffusive = diffusive;
    g.Load("2\n5 15 10 0.03 11\n95 15 10 0.03 11.9\n", 1);
    EXPECT_NEAR(g.segments[0].slope_root[3], (diffusive ? -1.0 : 1.0) * std::sqrt(0.01), 1e-9);
    EXPECT_EQ(g.out.find("Kinematic solver BUT uphill slope at point 2 for channel 0") != std::string::npos,
              diffusive == 0)
        << g.out;
    // The diffusive solver needs a downstream boundary: FREE with the slope.
    EXPECT_EQ(g.segments[0].Q_Ident[9], diffusive ? QID_FREE : QID_NONE);
  }
}

// Two segments in one file: the tributary (segment 1) joins cell 4 of the
// main channel at its TRIB point; its last cell keeps its bed as the
// junction bed, and the terrain keeps the main channel's bed.
TEST(RiverReader, TributaryInOneFile) {
  RiverGrid g(10, 6);
  g.Load("Tribs 2\n3\n5 25 10 0.03 12\n45 25 TRIB 1\n95 25 10 0.03 11\n"
         "2\n45 55 5 0.04 13\n45 25 5 0.04 11.9\n",
         1);
  ASSERT_EQ(g.segments.size(), 2u);
  EXPECT_EQ(g.rivers, std::vector<int>({2}));
  ASSERT_EQ(g.tribs.size(), 1u);
  EXPECT_EQ(g.tribs[0].trib_segment, 1);
  EXPECT_EQ(g.tribs[0].target_point, 4);
  EXPECT_EQ(g.tribs[0].target_segment, 0);
  EXPECT_EQ(g.tribs[0].river, 0);
  const ChannelSegmentType& main = g.segments[0];
  const ChannelSegmentType& trib = g.segments[1];
  EXPECT_EQ(main.Q_Ident[4], QID_TRIB);
  EXPECT_DOUBLE_EQ(main.Q_Val[4], 0.0);
  EXPECT_EQ(trib.target_segment, 0);
  EXPECT_EQ(trib.target_point, 4);
  EXPECT_EQ(trib.segment_count, 2);
  ASSERT_EQ(trib.cell_count, 4);
  EXPECT_EQ(CellsOf(trib).back(), std::make_pair(4, 3));
  EXPECT_EQ(CellsOf(main)[4], std::make_pair(4, 3));
  EXPECT_NEAR(trib.junction_bed, 11.9, 1e-9);
  EXPECT_NEAR(g.dem[g.Cell(4, 3)], 12.0 - 40.0 / 90.0, 1e-9);
  EXPECT_NEAR(g.dem[g.Cell(4, 0)], 13.0, 1e-9);
  EXPECT_NE(g.out.find("2 Channel Segments\n"), std::string::npos);
  EXPECT_NE(g.out.find("Xsec    1\tQin from segment 1\n"), std::string::npos);
}

// Two river files of 3 and 2 segments: the river index is [3, 5], and the
// TRIB 1 of the second file links its segment 1 (segment 4) to its main
// channel (segment 3).
TEST(RiverReader, TributariesAcrossARiverList) {
  RiverGrid g(12, 12);
  g.Put("a.river", "Tribs 3\n3\n5 15 10 0.03 12\n55 15 TRIB 1\n115 15 10 0.03 11\n"
                   "3\n55 65 5 0.03 13\n75 45 TRIB 2\n55 15 5 0.03 12\n"
                   "2\n115 65 4 0.03 14\n75 45 4 0.03 13\n");
  g.Put("b.river", "Tribs 2\n3\n5 105 10 0.03 12\n45 105 TRIB 1\n115 105 10 0.03 11\n"
                   "2\n45 85 5 0.03 13\n45 105 5 0.03 12\n");
  g.Put("list.txt", "2\n" + g.dir.File("a.river") + "\n" + g.dir.File("b.river") + "\n");
  g.states.multiriverfile = 1;
  snprintf(g.names.multiriverfile, sizeof(g.names.multiriverfile), "%s", g.dir.File("list.txt").c_str());
  g.Network(1);
  ASSERT_EQ(g.segments.size(), 5u);
  EXPECT_EQ(g.rivers, std::vector<int>({3, 5}));
  ASSERT_EQ(g.tribs.size(), 3u);
  EXPECT_EQ(g.tribs[2].river, 1);
  EXPECT_EQ(g.segments[1].target_segment, 0);
  EXPECT_EQ(g.segments[2].target_segment, 1);
  EXPECT_EQ(g.segments[4].target_segment, 3);
  EXPECT_EQ(g.segments[4].target_point, g.tribs[2].target_point);
  EXPECT_EQ(CellsOf(g.segments[3])[g.segments[4].target_point], std::make_pair(4, 1));
  EXPECT_EQ(CellsOf(g.segments[4]).back(), std::make_pair(4, 1));
  EXPECT_EQ(g.segments[3].target_segment, -1);
  EXPECT_EQ(g.segments[3].segment_count, 2);
  // The channel friction override reaches every segment of every river.
  SetChannelFriction(&g.segments, 0.05);
  for (const ChannelSegmentType& s : g.segments)
    for (int k = 0; k < s.cell_count; k++) EXPECT_EQ(s.Mannings[k], 0.05);
  EXPECT_NE(g.out.find("Loading RiversLoading 2 Rivers\n\n"), std::string::npos) << g.out;
  EXPECT_NE(g.out.find("2 Rivers Loaded Successfully.\n\n"), std::string::npos) << g.out;
}

// Raised banks: the eight neighbours of every channel cell but the last
// are at least htol above its bed; channel cells stay as they are.
TEST(RiverReader, SmoothBanksRaisesTheNeighbours) {
  RiverGrid g(6, 4);
  for (double& z : g.dem) z = 11.0;
  g.dem[g.Cell(5, 0)] = 30.0;
  g.Load("2\n5 25 10 0.03 10.5\n45 25 10 0.03 10.1\n");
  g.solver.htol = 1.0;
  SmoothBanks(&g.pars, &g.solver, &g.segments, &g.arrays, 0);
  // Cells 0..3 of row 1 are beds 10.5 .. 10.2; cell 4 (the last) raises nothing.
  EXPECT_NEAR(g.dem[g.Cell(0, 0)], 11.5, 1e-9);
  EXPECT_NEAR(g.dem[g.Cell(1, 2)], 11.5, 1e-9);   // beside cells 0, 1 and 2
  EXPECT_NEAR(g.dem[g.Cell(4, 2)], 11.2, 1e-9);   // beside cell 3 only
  EXPECT_NEAR(g.dem[g.Cell(5, 2)], 11.0, 1e-9);   // beside the last cell only
  EXPECT_NEAR(g.dem[g.Cell(5, 0)], 30.0, 1e-9);   // already higher
  EXPECT_NEAR(g.dem[g.Cell(2, 1)], 10.3, 1e-9);   // a channel cell
  EXPECT_NEAR(g.dem[g.Cell(0, 3)], 11.0, 1e-9);   // two rows away
}

// Degenerate input ends the run with a message naming file, segment and
// point, and exit status -1.
TEST(RiverReader, DegenerateInputIsRejected) {
  const struct {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"one cell", "2\n5 15 10 0.03 12\n7 17 10 0.03 11\n", "segment 0: 1 cell\\(s\\) on the grid; a channel needs at least two"},
      {"off the grid", "2\n-500 15 10 0.03 12\n-400 15 10 0.03 11\n", "segment 0: 0 cell\\(s\\) on the grid"},
      {"last point without data", "2\n5 15 10 0.03 12\n95 15 QFIX 3\n", "segment 0, point 1: the last point needs width"},
      {"zero width", "2\n5 15 0 0.03 12\n95 15 10 0.03 11\n", "segment 0, point 0: width 0 must lie in \\[0.01, 1e6\\) m"},
      {"negative width", "2\n5 15 10 0.03 12\n95 15 -4 0.03 11\n", "segment 0, point 1: width -4 must lie in"},
      {"width 1e-300", "2\n5 15 1e-300 0.03 12\n95 15 10 0.03 11\n", "segment 0, point 0: width 1e-300 must lie in"},
      {"width of a million metres", "2\n5 15 10 0.03 12\n95 15 1e6 0.03 11\n", "point 1: width 1e\\+06 must lie in"},
      {"zero n", "2\n5 15 10 0 12\n95 15 10 0 11\n", "segment 0, point 0: Manning's n 0 must be above 0 and below 1e6"},
      {"n 0 on a later point", "2\n5 15 10 0.03 12\n95 15 10 0 11\n", "segment 0, point 1: Manning's n 0 must be above 0"},
      {"bed 1e7", "2\n5 15 10 0.03 1e7\n95 15 10 0.03 11\n", "point 0: bed elevation 1e\\+07 must be below 1e6"},
      {"QFIX 1e6", "2\n5 15 10 0.03 12 QFIX 1e6\n95 15 10 0.03 11\n", "point 0: QFIX value 1e\\+06 must be below 1e6"},
      {"HFIX 1e7", "2\n5 15 10 0.03 12\n95 15 10 0.03 11 HFIX -1e7\n", "point 1: HFIX value -1e\\+07 must be below 1e6"},
      {"zero-length leg", "3\n5 15 10 0.03 12\n5 15 10 0.03 12\n95 15 10 0.03 11\n",
       "segment 0, point 1: same position as the point before"},
      {"TRIB past the end", "Tribs 2\n2\n5 15 10 0.03 12 TRIB 2\n95 15 10 0.03 11\n2\n5 5 1 .03 1\n9 9 1 .03 1\n",
       "segment 0, point 0: TRIB 2 names no later segment of the file \\(segments 0 to 1\\)"},
      {"TRIB of the main channel", "Tribs 2\n2\n5 15 10 0.03 12 TRIB 0\n95 15 10 0.03 11\n",
       "segment 0, point 0: TRIB 0 names no later segment"},
      {"tributary that joins nothing", "Tribs 2\n2\n5 15 10 0.03 12\n95 15 10 0.03 11\n2\n5 5 1 .03 1\n25 5 1 .03 1\n",
       "segment 1: no TRIB point on a channel cell names it"},
      {"no points", "0\n", "segment 0: 0 points; a segment needs at least two"},
      {"negative point count", "Tribs 1\n-3\n", "segment 0: -3 points"},
      {"points missing", "3\n5 15 10 0.03 12\n95 15 10 0.03 11\n", "segment 0: the file ends after 2 of its 3 points"},
      {"two numbers", "2\n5 15 10 0.03\n95 15 10 0.03 11\n", "segment 0, point 0: expected width, Manning's n and bed"},
      {"no coordinates", "2\nfive 15 10 0.03 12\n95 15 10 0.03 11\n", "segment 0, point 0: expected the x and y"},
      {"value missing", "2\n5 15 10 0.03 12 QFIX\n95 15 10 0.03 11\n", "segment 0, point 0: no value after QFIX"},
      {"value not a number", "2\n5 15 10 0.03 12 HFIX high\n95 15 10 0.03 11\n",
       "segment 0, point 0: the value after HFIX is not a number"},
      {"segment count missing", "Tribs\n", "ends before the segment count after Tribs"},
      {"second segment missing", "Tribs 2\n2\n5 15 10 0.03 12\n95 15 10 0.03 11\n", "ends before the point count of segment 1"},
      {"point count not a number", "two\n5 15 10 0.03 12\n", "the point count of segment 0 is not a number: two"},
      {"long header word", "Tribssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss 2\n",
       "its first word is longer than 79 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RiverGrid g(10, 3);
    const std::string path = g.Put("bad.river", c.text);
    snprintf(g.names.riverfile, sizeof(g.names.riverfile), "%s", path.c_str());
    EXPECT_EXIT(LoadRiverNetwork(&g.names, &g.states, &g.pars, &g.segments, &g.arrays, &g.tribs, &g.rivers, 0),
                testing::ExitedWithCode(255), std::string("ERROR: river file .*bad.river.*") + c.message);
  }
}

TEST(RiverReader, RiverListProblemsAreRejected) {
  const std::string long_name(256, 'r');
  const struct {
    const char* what;
    std::string list;
    const char* message;
  } cases[] = {
      {"name too long", "1\n" + long_name + "\n", "river list .*: the name of river 0 is longer than 255 characters"},
      {"a river file that cannot be opened", "1\nnone.river\n", "ERROR: Loading Rivers. Aborting.\tnone.river"},
      {"no count", "rivers\n", "river list .*: the first word must be the number of rivers"},
      {"names missing", "", "river list .*: the list ends after 1 of its 2 rivers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RiverGrid g(10, 3);
    g.states.multiriverfile = 1;
    const std::string one = g.Put("one.river", "2\n5 15 10 0.03 12\n95 15 10 0.03 11\n");
    const std::string list = c.list.empty() ? "2\n" + one + "\n" : c.list;
    snprintf(g.names.multiriverfile, sizeof(g.names.multiriverfile), "%s", g.Put("list.txt", list).c_str());
    EXPECT_EXIT(LoadRiverNetwork(&g.names, &g.states, &g.pars, &g.segments, &g.arrays, &g.tribs, &g.rivers, 0),
                testing::ExitedWithCode(255), c.message);
  }
  RiverGrid g(10, 3);
  g.states.multiriverfile = 1;
  snprintf(g.names.multiriverfile, sizeof(g.names.multiriverfile), "%s", g.dir.File("missing.txt").c_str());
  EXPECT_EXIT(LoadRiverNetwork(&g.names, &g.states, &g.pars, &g.segments, &g.arrays, &g.tribs, &g.rivers, 0),
              testing::ExitedWithCode(255), "ERROR: Loading Rivers. Aborting.\t.*missing.txt");
}

// No river file: nothing is loaded and the river index holds one empty river.
TEST(RiverReader, NoRiverFileLoadsNothing) {
  RiverGrid g(4, 4);
  g.Network();
  EXPECT_TRUE(g.segments.empty());
  EXPECT_EQ(g.states.channels, 0);
  EXPECT_EQ(g.rivers, std::vector<int>({0}));
}

}  // namespace
