// Boundary condition file: the clockwise edge ring, values of the boundary
// words, points, wall cells, and the links of the time-varying boundary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geometry.h"
#include "input/bcs.h"
#include "input/series_fixture.h"
#include "input/timeseries.h"

namespace {

// A grid of 10 columns and 5 rows, cells of 10 m, corner (0, 0): ring of 30
// cells, N 0..9, E 10..14, S 15..24, W 25..29.
struct BcGrid {
  testutil::TempDir dir;
  Fnames names{};
  States states{};
  Pars pars = seriestest::Grid(10, 5, 10.0);
  BoundCs bcs{};
  Arrays arrays{};
  // One value for each of the 10 x 5 cells, row by row from the top, so column c of row r is at r
  // * 10 + c.
  std::vector<double> dem = std::vector<double>(50, 0.0);
  std::string out;

  // LoadBCs reads the ground through this pointer into the fixture's own vector. A copied fixture
  // would still point at the original's cells, so each test builds its own.
  BcGrid() { arrays.DEM = dem.data(); }
  // Flags in states and wall heights in dem must be set before this call, because the loader reads
  // them while it parses.
  void Load(const std::string& bci, int verbose = 0) {
    testutil::WriteFile(dir.File("test.bci"), bci);
    seriestest::SetName(names.bcifile, dir.File("test.bci"));
    testing::internal::CaptureStdout();
    LoadBCs(&names, &states, &pars, &bcs, &arrays, verbose);
    // Load and LoadVar both overwrite out, so it holds the text of the latest call only.
    out = testing::internal::GetCapturedStdout();
  }
  // Separate from LoadVar so that a death test can write the file without starting a stdout
  // capture, which would hide the message it waits for.
  void WriteBdy(const std::string& bdy) {
    testutil::WriteFile(dir.File("test.bdy"), bdy);
    seriestest::SetName(names.bdyfile, dir.File("test.bdy"));
  }
  // Call it after Load, whose edge and point types and names are what the series get linked to. An
  // empty bdy writes no file and leaves names.bdyfile as it is, which in a fresh fixture means no
  // file.
  void LoadVar(const std::string& bdy, std::vector<ChannelSegmentType>* rivers = nullptr) {
    if (!bdy.empty()) WriteBdy(bdy);
    testing::internal::CaptureStdout();
    LoadBCVar(&names, &states, &pars, &bcs, rivers, 0);
    out = testing::internal::GetCapturedStdout();
  }
  // Ring slots of the given type.
  std::vector<int> Slots(int32_t type) const {
    // Filled in ascending slot order, so the result compares directly with Range.
    std::vector<int> k;
    for (int i = 0; i < bcs.edge_count; i++)
      if (bcs.edge_type[i] == type) k.push_back(i);
    return k;
  }
};

// Both ends are included; a first above last gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int k = first; k <= last; k++) v.push_back(k);
  return v;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

TEST(BcEdgeRing, SegmentsMapOntoTheClockwiseRing) {
  struct Case {
    const char* line;
    std::vector<int> slots;
  };
  // Each coordinate is divided by the cell size and truncated, and the end index is left out: N 5
  // 95 gives 0 and 9, so slots 0 to 8. S runs from east to west, so its distances count from x =
  // 100: 0.5 and 9.5 give 0 and 9, slots 15 to 23. E counts down from y = 50: 38 and 12 give 1 and
  // 3, slots 11 and 12. N 42 48 gives 4 twice, hence nothing.
  const Case cases[] = {
      {"N 0 100 QFIX 1", Range(0, 9)},
      {"E 0 50 QFIX 1", Range(10, 14)},
      {"S 0 100 QFIX 1", Range(15, 24)},
      {"W 0 50 QFIX 1", Range(25, 29)},
      {"N -500 500 QFIX 1", Range(0, 9)},   // clamped into the domain
      {"N 100 0 QFIX 1", Range(0, 9)},      // either order
      {"N 5 95 QFIX 1", Range(0, 8)},       // truncation on the forward index
      {"S 5 95 QFIX 1", Range(15, 23)},     // ... and on the reversed one
      {"E 12 38 QFIX 1", Range(11, 12)},  // rows 1 and 2
      {"N 42 48 QFIX 1", {}},               // inside one cell: empty
      {"W 20\n 30 QFIX 1", Range(27, 27)},  // numbers may span lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BcGrid g;
    g.Load(c.line);
    // The perimeter in cells, 2 * (10 + 5), whatever the file sets.
    EXPECT_EQ(g.bcs.edge_count, 30);
    EXPECT_EQ(g.Slots(BC_QFIX), c.slots);
    // Without a point line the count stays at -1, not 0.
    EXPECT_EQ(g.bcs.point_count, -1);
  }
}

TEST(BcEdgeRing, SideRangesMapOntoTheRing) {
  const Pars pars = seriestest::Grid(10, 5, 10.0);
  // S from 5 to 95 covers columns 1..9 of the bottom row.
  BcGrid g;
  g.Load("S 5 95 HFIX 3");
  std::vector<int> cols;
  for (int k : g.Slots(BC_HFIX)) {
    int col = 0, row = 0;
    // The way back from slot to cell: slot 15 is column 9 of the bottom row and slot 23 is column
    // 1, so the columns come out descending.
    EdgeCell(&pars, k, &col, &row);
    EXPECT_EQ(row, 4);
    cols.push_back(col);
  }
  EXPECT_EQ(cols, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(BcEdgeValues, WordsTypesAndValues) {
  struct Case {
    const char* line;
    int adaptive;
    int32_t type;
    double value;
    const char* name;
  };
  // A value of -1 stands for "no number given", both for FREE and HFIX without one and for the
  // series types, which carry a name instead. Type words are accepted in either case.
  const Case cases[] = {
      {"N 0 100 FREE", 0, BC_FREE, -1.0, ""},
      {"N 0 100 FREE 0.0004", 1, BC_FREE, 0.0004, ""},  // the slope as read in every scheme
      {"N 0 100 FREE 0.0004", 0, BC_FREE, 0.0004, ""},
      {"N 0 100 FREE -0.5", 1, BC_FREE, -1.0, ""},     // negative slope: local slope
      {"N 0 100 FREE -0.999", 1, BC_FREE, -1.0, ""},   // ... up to and including -0.999
      {"N 0 100 FREE -5", 1, BC_FREE, -5.0, ""},
      {"N 0 100 HFIX", 0, BC_HFIX, -1.0, ""},
      {"N 0 100 hfix 2.5", 0, BC_HFIX, 2.5, ""},
      {"N 0 100 QFIX 0.3", 0, BC_QFIX, 0.3, ""},
      {"N 0 100 qvar up1", 0, BC_QVAR, -1.0, "up1"},
      {"N 0 100 HVAR tide", 0, BC_HVAR, -1.0, "tide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BcGrid g;
    g.states.adaptive = c.adaptive;
    g.Load(c.line);
    for (int k = 0; k < 10; k++) {
      EXPECT_EQ(g.bcs.edge_type[k], c.type);
      EXPECT_DOUBLE_EQ(g.bcs.edge_value[k], c.value);
      EXPECT_STREQ(g.bcs.edge_name[k], c.name);
    }
    // Slot 10 is the first cell of the E side: a segment ending at x = 100 must not spill round
    // the corner.
    EXPECT_EQ(g.bcs.edge_type[10], BC_NONE);
    EXPECT_EQ(g.bcs.edge_value[10], -1.0);
  }
}

TEST(BcEdgeValues, LaterLineOverridesAndClearsTheSeriesName) {
  BcGrid g;
  // The second line ends at index 50 / 10 = 5, which is left out, so slots 0 to 4 change and 5 to
  // 9 keep the series.
  g.Load("N 0 100 QVAR inflow\nN 0 50 HFIX 2.0\n");
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(g.bcs.edge_type[k], BC_HFIX);
    EXPECT_STREQ(g.bcs.edge_name[k], "");
  }
  for (int k = 5; k < 10; k++) EXPECT_STREQ(g.bcs.edge_name[k], "inflow");
  // The cleared cells no longer ask for a series.
  g.LoadVar("");
  // One warning for the five cells, with their count.
  EXPECT_EQ(Count(g.out, "WARNING: bdy inflow in bci file not found"), 1);
  EXPECT_EQ(Count(g.out, "WARNING: bdy inflow in bci file not found in bdy file - disabled. (5 edge cells)\n"), 1);
  // Disabling a missing series touches the variable conditions only; the fixed levels stay.
  EXPECT_EQ(g.Slots(BC_HFIX), Range(0, 4));
}

TEST(BcLines, BadLinesAreSkippedWithAWarning) {
  struct Case {
    // A std::string, because some cases hold a zero byte at which a plain C string would end.
    std::string line;
    const char* warning;  // printed always
  };
  // A zero byte inside a word keeps the whole word: "1<NUL>2" is no number,
  // not the 1 before the byte.
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"n 0 100 QFIX 1", "unknown location 'n'"},  // location letters are upper case
      {"X 0 100 QFIX 1", "unknown location 'X'"},
      {"N zero 100 QFIX 1", "unreadable coordinates"},
      {"P 5 nan QFIX 1", "unreadable coordinates"},
      {"N 0" + nul + "5 100 QFIX 1", "unreadable coordinates"},
      {"N 0 100 QFIX lots", "unreadable value or series name"},
      {"N 0 100 QVAR", "unreadable value or series name"},
      {"N 0 100 QFIX 1" + nul + "2", "unreadable value or series name"},
      {"P 45 25 QFIX 7" + nul + "junk", "unreadable value or series name"},
      {"N 0 100 QFIX" + nul + " 1", "unreadable value or series name"},
      {"N 0 100 QVAR in" + nul + "flow", "unreadable value or series name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BcGrid g;
    g.Load(c.line + "\nE 0 50 HFIX 1\n");
    EXPECT_NE(g.out.find(c.warning), std::string::npos) << g.out;
    EXPECT_EQ(g.Slots(BC_QFIX), std::vector<int>{});
    EXPECT_EQ(g.Slots(BC_QVAR), std::vector<int>{});
    EXPECT_EQ(g.Slots(BC_HFIX), Range(10, 14));  // the next line is still read
    // A point line that cannot be read adds no entry, unlike a readable point off the grid, which
    // keeps its index.
    EXPECT_EQ(g.bcs.point_count, -1);
  }
  BcGrid g;
  // The type word is unknown here, and this case runs with verbose on.
  g.Load("N 0 100 WALL 1\n", 1);
  EXPECT_NE(g.out.find("WARNING: Incorrect boundary condition in .bci file"), std::string::npos);
  EXPECT_EQ(g.Slots(BC_NONE).size(), 30u);
}

TEST(BcPoints, PointsOnTheGridAndRejectedPoints) {
  BcGrid g;
  g.Load(
      "P 15 35 QFIX 0.5\n"     // column 1, row 1
      "P 0 50 HFIX 2\n"        // north-west corner: column 0, row 0
      "F 95 0.5 qvar src\n"    // column 9, row 4
      "P -1 25 QFIX 1\n"       // west of the grid
      "P 25 50.5 QFIX 1\n"     // north of the grid
      "P 100 25 QFIX 1\n"      // east border: column 10
      "P 25 25 FREE 0.01\n"    // point FREE needs sub-grid channels
      "P 45 15 HVAR lvl\n");
  // Rejected points are counted too, so entry p belongs to line p of the file.
  ASSERT_EQ(g.bcs.point_count, 8);
  struct Expect {
    int32_t type;
    int col, row;
    double value;
    const char* name;
  };
  // Rows count down from y = 50: y = 35 gives 1.5, so row 1. Indices round down rather than
  // towards zero: x = -1 gives -0.1 and column -1, where truncation would put the point into
  // column 0. A rejected point keeps its computed cell but gets type BC_NONE and value -1.
  const Expect want[] = {{BC_QFIX, 1, 1, 0.5, ""},   {BC_HFIX, 0, 0, 2.0, ""},
                         {BC_QVAR, 9, 4, -1.0, "src"}, {BC_NONE, -1, 2, -1.0, ""},
                         {BC_NONE, 2, -1, -1.0, ""}, {BC_NONE, 10, 2, -1.0, ""},
                         {BC_NONE, 2, 2, -1.0, ""},  {BC_HVAR, 4, 3, -1.0, "lvl"}};
  for (int p = 0; p < 8; p++) {
    SCOPED_TRACE(p);
    EXPECT_EQ(g.bcs.point_type[p], want[p].type);
    EXPECT_EQ(g.bcs.point_col[p], want[p].col);
    EXPECT_EQ(g.bcs.point_row[p], want[p].row);
    EXPECT_EQ(g.bcs.point_value[p], want[p].value);
    EXPECT_STREQ(g.bcs.point_name[p], want[p].name);
    EXPECT_EQ(g.bcs.point_Q[p], 0.0);
    EXPECT_EQ(g.bcs.point_Qprev[p], 0.0);
  }
  EXPECT_EQ(g.Slots(BC_NONE).size(), 30u);

  BcGrid sgc;
  // The same FREE line that was refused above is accepted once this flag is set before loading.
  sgc.states.SGC = 1;
  sgc.Load("P 25 25 FREE 0.01\n");
  EXPECT_EQ(sgc.bcs.point_type[0], BC_FREE_POINT);
  EXPECT_EQ(sgc.bcs.point_value[0], 0.01);
}

TEST(BcPoints, MoreThanTwentyThousandPointsGrow) {
  std::string bci;
  // The x values cycle through 5, 15 to 95, so thousands of lines share ten cells, and each still
  // gets its own entry.
  for (int p = 0; p < 20005; p++) bci += "P " + std::to_string(5 + 10 * (p % 10)) + " 5 QFIX 1\n";
  bci += "P 95 45 HFIX 7\n";
  BcGrid g;
  g.Load(bci);
  ASSERT_EQ(g.bcs.point_count, 20006);
  EXPECT_EQ(g.bcs.point_type[20005], BC_HFIX);
  EXPECT_EQ(g.bcs.point_col[20005], 9);
  EXPECT_EQ(g.bcs.point_row[20005], 0);
  // The last line of the loop has p = 20004, and 20004 % 10 = 4 gives x = 45, column 4.
  EXPECT_EQ(g.bcs.point_col[20004], 4);
}

TEST(BcWalls, NoInflowIntoWallCells) {
  BcGrid g;
  g.dem[3] = kWallElevation;             // top row, column 3
  g.dem[1 * 10 + 1] = kWallElevation;    // column 1, row 1
  // The point (15, 35) falls in column 1, row 1, the second wall, and N 30 40 covers just slot 3,
  // the first.
  g.Load("N 0 100 QFIX 1\nS 0 100 QVAR in\nP 15 35 QFIX 2\nP 15 35 HFIX 2\nN 30 40 HFIX 4\n");
  std::vector<int> qfix = Range(0, 9);
  qfix.erase(qfix.begin() + 3);
  EXPECT_EQ(g.Slots(BC_QFIX), qfix);
  EXPECT_EQ(g.Slots(BC_HFIX), std::vector<int>{3});  // a level on a wall is harmless
  EXPECT_EQ(g.Slots(BC_QVAR), Range(15, 24));
  EXPECT_EQ(g.bcs.point_type[0], BC_NONE);
  EXPECT_EQ(g.bcs.point_type[1], BC_HFIX);
  // Slot 3 is taken over by the later HFIX line, so this warning is what shows that the QFIX line
  // passed the wall by.
  EXPECT_NE(g.out.find("WARNING: QFIX on N side: 1 wall cells skipped"), std::string::npos);
  EXPECT_NE(g.out.find("WARNING: QFIX at point [15.000000,35.000000] lies on a wall cell"),
            std::string::npos);
}

TEST(BcFile, NoFileClosesEveryEdge) {
  BcGrid g;
  testing::internal::CaptureStdout();
  // Called directly, since Load would write a file and set its name.
  LoadBCs(&g.names, &g.states, &g.pars, &g.bcs, &g.arrays, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No bcifile used\n");
  EXPECT_EQ(g.bcs.point_count, -1);
  EXPECT_EQ(g.Slots(BC_NONE).size(), 30u);
}

TEST(BcFileDeathTest, MissingAndOverlongInputEndTheRun) {
  // EXPECT_EXIT runs its statement in a child process, so one fixture serves all four cases and a
  // failed load leaves it unchanged here.
  BcGrid g;
  seriestest::SetName(g.names.bcifile, g.dir.File("absent.bci"));
  EXPECT_EXIT(LoadBCs(&g.names, &g.states, &g.pars, &g.bcs, &g.arrays, 0),
              testing::ExitedWithCode(255), "ERROR: Loading boundary condition IDs. Aborting.");
  // One character over the limit. The matcher sees standard error only, so the text must get there
  // even though Load captures standard output.
  EXPECT_EXIT(g.Load("N 0 100 QVAR " + std::string(80, 'a') + "\n"), testing::ExitedWithCode(255),
              "ERROR: series name longer than 79 characters");
  EXPECT_EXIT(g.Load("N 0 100 QFIX 1 " + std::string(800, 'x') + "\n"),
              testing::ExitedWithCode(255), "ERROR: .bci file line longer than 799 characters");
  // A single word of 800 characters has its own message, distinct from the one for a long line.
  EXPECT_EXIT(g.Load(std::string(800, 'P') + " 1 1 QFIX 1\n"), testing::ExitedWithCode(255),
              "ERROR: .bci file word longer than 799 characters");
}

// Ring slots 0..4 QVAR "in1", 5..9 HVAR "tide", E edge QVAR "IN1"; one point
// HVAR "in1", one QFIX.
constexpr const char* kVarBci =
    "N 0 50 QVAR in1\nN 50 100 HVAR tide\nE 0 50 QVAR IN1\nP 15 35 HVAR in1\nP 25 25 QFIX 3\n";
// Rows are value, then time: 1 at 0 s and 3 at 100 s, so halfway, at 50 s, the series gives 2.
constexpr const char* kBlock = "2 seconds\n1 0\n3 100\n";

TEST(BcVar, SeriesAreSharedByEveryTargetThatNamesThem) {
  BcGrid g;
  g.Load(kVarBci);
  // The first line is a title and starts no series, although it contains a series name. The blank
  // line and the comment line between blocks are skipped.
  g.LoadVar(std::string("title in1\n\nin1\n") + kBlock + "# between\nunused\n" + kBlock);
  TimeSeries* in1 = g.bcs.edge_series[0];
  ASSERT_NE(in1, nullptr);
  for (int k = 0; k < 5; k++) {
    // Pointers are compared, not contents: the cells and the point share one series object.
    EXPECT_EQ(g.bcs.edge_series[k], in1);
    // A linked edge cell starts from 0 instead of -1, while the value of a linked point stays at
    // -1.
    EXPECT_EQ(g.bcs.edge_value[k], 0.0);
  }
  EXPECT_EQ(g.bcs.point_series[0], in1);
  EXPECT_EQ(g.bcs.point_value[0], -1.0);
  EXPECT_EQ(g.bcs.point_type[0], BC_HVAR);
  EXPECT_EQ(g.bcs.point_series[1], nullptr);
  EXPECT_EQ(g.bcs.point_type[1], BC_QFIX);
  EXPECT_DOUBLE_EQ(InterpolateTimeSeries(in1, 50.0), 2.0);
  EXPECT_NE(g.out.find("WARNING: bdy unused is unreferenced - data ignored."), std::string::npos);
  // Names match by case: IN1 (5 cells) and tide (5 cells) have no series;
  // each is said once, with its count.
  EXPECT_EQ(Count(g.out, "WARNING: bdy IN1 in bci file not found in bdy file - disabled. (5 edge cells)\n"), 1);
  EXPECT_EQ(Count(g.out, "WARNING: bdy tide in bci file not found in bdy file - disabled. (5 edge cells)\n"), 1);
  EXPECT_EQ(Count(g.out, "not found in bdy file"), 2);
  EXPECT_EQ(g.Slots(BC_QVAR), Range(0, 4));
  EXPECT_EQ(g.Slots(BC_HVAR), std::vector<int>{});
}

TEST(BcVar, WithoutAFileEveryVariableConditionIsDisabled) {
  BcGrid g;
  g.Load(kVarBci);
  g.LoadVar("");
  // Three names on 15 edge cells and one point: one line per name and kind.
  EXPECT_EQ(Count(g.out, "in bci file not found in bdy file - disabled."), 4);
  // The four lines are in1, tide and IN1 on edges and in1 at a point; edge cells and points are
  // reported apart even under one name.
  EXPECT_EQ(Count(g.out, "WARNING: bdy in1 in bci file not found in bdy file - disabled. (5 edge cells)\n"), 1);
  EXPECT_EQ(Count(g.out, "WARNING: bdy in1 in bci file not found in bdy file - disabled. (1 point)\n"), 1);
  EXPECT_EQ(g.Slots(BC_NONE).size(), 30u);
  EXPECT_EQ(g.bcs.point_type[0], BC_NONE);
  EXPECT_EQ(g.bcs.point_type[1], BC_QFIX);
}

TEST(BcVar, TheLaterOfTwoBlocksOfOneNameWins) {
  BcGrid g;
  g.Load("N 0 100 QVAR in1\n");
  // The first block has two rows and the second has one, so a count of 1 and a value of 9 identify
  // the second.
  g.LoadVar(std::string("title\nin1\n") + kBlock + "in1\n1 seconds\n9 0\n");
  EXPECT_EQ(g.bcs.edge_series[0]->count, 1);
  EXPECT_EQ(g.bcs.edge_series[9], g.bcs.edge_series[0]);
  EXPECT_EQ(g.bcs.edge_series[0]->value[0], 9.0);
}

TEST(BcVar, RiverCellsLinkOrAreDisabled) {
  BcGrid g;
  g.states.channels = 1;
  // An empty file still sets up the ring, with no conditions on it, so the river cells are the
  // only targets.
  g.Load("");
  ChannelSegmentType segment{};
  segment.cell_count = 3;
  int32_t ident[3] = {QID_QVAR, QID_NONE, QID_HVAR};
  double q[3] = {5, 5, 5};
  char names[3][kSeriesNameSize] = {"in1", "", "stage"};
  segment.Q_Ident = ident;
  segment.Q_Val = q;
  segment.series_name = names;
  // The vector holds a copy of the struct whose pointers still lead to the local arrays above, so
  // those must outlive the load.
  std::vector<ChannelSegmentType> rivers{segment};
  g.LoadVar(std::string("title\nin1\n") + kBlock, &rivers);
  EXPECT_NE(rivers[0].series[0], nullptr);
  // The value 5 set above is replaced by 0 once the cell has its series.
  EXPECT_EQ(rivers[0].Q_Val[0], 0.0);
  EXPECT_EQ(rivers[0].Q_Ident[0], QID_QVAR);
  EXPECT_EQ(rivers[0].series[2], nullptr);
  EXPECT_EQ(rivers[0].Q_Ident[2], QID_NONE);
  EXPECT_NE(g.out.find("WARNING: bdy stage in river file not found in bdy file - disabled."),
            std::string::npos);
}

TEST(BcVarDeathTest, BadBdyFilesEndTheRun) {
  BcGrid g;
  // Runs in the parent, so each child process below starts with these conditions loaded.
  g.Load("N 0 100 QVAR in1\n");
  // Output must be redirected before the load, as the message goes to standard output. The file
  // name set inside the block is lost with the child.
  EXPECT_EXIT(
      {
        seriestest::StdoutToStderr();
        g.WriteBdy("title\n" + std::string(5000, 'x') + "\n");
        LoadBCVar(&g.names, &g.states, &g.pars, &g.bcs, nullptr, 0);
      },
      testing::ExitedWithCode(255), "bdyfile file line too long line");
  // The block announces three rows and holds one.
  EXPECT_EXIT(
      {
        seriestest::StdoutToStderr();
        g.WriteBdy("title\nin1\n3 seconds\n1 0\n");
        LoadBCVar(&g.names, &g.states, &g.pars, &g.bcs, nullptr, 0);
      },
      testing::ExitedWithCode(255), "'count' is greater than the number of values");
  // Set in the parent, because nothing in the child writes a file this time.
  seriestest::SetName(g.names.bdyfile, g.dir.File("absent.bdy"));
  EXPECT_EXIT(LoadBCVar(&g.names, &g.states, &g.pars, &g.bcs, nullptr, 0),
              testing::ExitedWithCode(255),
              "ERROR: Loading time varying boundary conditions. Aborting.");
}

}  // namespace
