// Stage points and gauge sections: map coordinates to grid positions at the
// borders of the grid, section lengths and faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/series_fixture.h"
#include "input/stages.h"

namespace {

// 10 columns x 5 rows of 10 m cells, corner (0, 0).
struct StageGrid {
  testutil::TempDir dir;
  Fnames names{};
  States states{};
  Pars pars = seriestest::Grid(10, 5, 10.0);
  Stage stage{};
  std::string out;

  void LoadStage(const std::string& text) {
    testutil::WriteFile(dir.File("test.stage"), text);
    seriestest::SetName(names.stagefile, dir.File("test.stage"));
    testing::internal::CaptureStdout();
    LoadStages(&names, &states, &pars, &stage, 1);
    out = testing::internal::GetCapturedStdout();
  }
  void LoadGauge(const std::string& text) {
    testutil::WriteFile(dir.File("test.gauge"), text);
    seriestest::SetName(names.gaugefile, dir.File("test.gauge"));
    testing::internal::CaptureStdout();
    LoadGauges(&names, &states, &pars, &stage, 0);
    out = testing::internal::GetCapturedStdout();
  }
};

TEST(StagePoints, PositionsAndPointsOffTheGrid) {
  StageGrid g;
  g.LoadStage("6\n5 5\n95 45\n0 0\n50 50\n100 20\n-0.1 20\n");
  struct Expect {
    int col, row, on_grid;
  };
  const Expect want[] = {
      {0, 4, 1},   // south-west cell
      {9, 0, 1},   // north-east cell
      {0, 4, 1},   // exactly the south-west corner
      {5, -1, 0},  // exactly on the north border: row -1
      {10, 2, 0},  // exactly on the east border
      {-1, 2, 0},  // just west
  };
  ASSERT_EQ(g.stage.stage_count, 6);
  for (int p = 0; p < 6; p++) {
    SCOPED_TRACE(p);
    EXPECT_EQ(g.stage.stage_col[p], want[p].col);
    EXPECT_EQ(g.stage.stage_row[p], want[p].row);
    EXPECT_EQ(g.stage.stage_on_grid[p], want[p].on_grid);
  }
  EXPECT_EQ(g.stage.stage_x[5], -0.1);
  EXPECT_EQ(g.stage.stage_y[3], 50.0);
  const std::string file = " of " + g.dir.File("test.stage") + ")\n";
  EXPECT_EQ(g.out, "Loading stage information" "WARNING: Stage off-image: 4 (point [50.000000,50.000000]" + file +
                       "WARNING: Stage off-image: 5 (point [100.000000,20.000000]" + file +
                       "WARNING: Stage off-image: 6 (point [-0.100000,20.000000]" + file + "Done.\n\n");
}

TEST(GaugeSections, FacesLengthsAndBorders) {
  StageGrid g;
  g.LoadGauge(
      "8\n"
      "25 25 N 25\n"     // 3 faces along row 2 from column 2: north faces of the cells
      "25 25 s 25\n"     // south faces: y face row 3
      "95 25 E 20\n"     // last column: the east edge face, x face column 10
      "5 25 W 20\n"      // column 0: the west edge face
      "55 25 N 100\n"    // 10 faces from column 5 would leave the grid: 4 remain
      "25 25 E 100\n"    // down the column from row 2: 2 remain
      "-50 80 X 10\n"    // off the grid, clamped to (0, 0); unknown word
      "25 25 e 5\n");
  struct Expect {
    int col, row, ncells;
    int32_t direction;
  };
  const Expect want[] = {{2, 2, 3, DIR_N},  {2, 3, 3, DIR_S}, {10, 2, 2, DIR_E}, {0, 2, 2, DIR_W},
                         {5, 2, 4, DIR_N},  {3, 2, 2, DIR_E}, {0, 0, 1, DIR_NONE},
                         {3, 2, 1, DIR_E}};
  EXPECT_EQ(g.states.gaugefile, 1);
  ASSERT_EQ(g.stage.gauge_count, 8);
  for (int k = 0; k < 8; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(g.stage.gauge_col[k], want[k].col);
    EXPECT_EQ(g.stage.gauge_row[k], want[k].row);
    EXPECT_EQ(g.stage.gauge_ncells[k], want[k].ncells);
    EXPECT_EQ(g.stage.gauge_direction[k], want[k].direction);
  }
  EXPECT_EQ(g.stage.gauge_length[0], 25.0);
  // The gauge off the grid with the unknown word is said, even without -v.
  const std::string file = " of " + g.dir.File("test.gauge") + ": ";
  EXPECT_EQ(g.out, "WARNING: gauge 7" + file + "direction 'X' is none of N, E, S and W; its discharge is written as 0\n" +
                       "WARNING: gauge 7" + file +
                       "point [-50.000000,80.000000] lies off the grid; the section starts at the nearest edge cell\n");
}

TEST(StageFileDeathTest, ShortOrMissingFilesEndTheRun) {
  struct Case {
    bool gauge;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {false, "3\n5 5\n15 15\n", "ERROR: .*stage point 3 has no readable x and y"},
      {false, "2\n5 5\n15 north\n", "ERROR: .*stage point 2 has no readable x and y"},
      {false, "two\n5 5\n", "ERROR: .*must begin with the number of locations"},
      {true, "2\n5 5 N 10\n15 15 N\n", "ERROR: .*gauge 2 needs x, y, a direction and a length"},
      {true, "-1\n", "ERROR: .*must begin with the number of locations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StageGrid g;
    testutil::WriteFile(g.dir.File("f.txt"), c.text);
    seriestest::SetName(g.names.stagefile, g.dir.File("f.txt"));
    seriestest::SetName(g.names.gaugefile, g.dir.File("f.txt"));
    if (c.gauge)
      EXPECT_EXIT(LoadGauges(&g.names, &g.states, &g.pars, &g.stage, 0),
                  testing::ExitedWithCode(255), c.message);
    else
      EXPECT_EXIT(LoadStages(&g.names, &g.states, &g.pars, &g.stage, 0),
                  testing::ExitedWithCode(255), c.message);
  }
  StageGrid g;
  seriestest::SetName(g.names.gaugefile, g.dir.File("absent"));
  EXPECT_EXIT(LoadGauges(&g.names, &g.states, &g.pars, &g.stage, 0), testing::ExitedWithCode(255),
              "ERROR: Gauge section information. Aborting.");
}

}  // namespace
