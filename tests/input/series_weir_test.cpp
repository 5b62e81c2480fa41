// Weir file: face words to faces, directions and kinds, widths, the crest
// check against the ground, and the structural errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/series_fixture.h"
#include "input/weirfile.h"

namespace {

// 4 columns x 3 rows of 10 m cells, corner (0, 0), top at y = 30; face grids
// have 5 entries per row.  The point (15, 15) lies in column 1, row 1.
struct WeirGrid {
  testutil::TempDir dir;
  Fnames names{};
  States states{};
  Pars pars = seriestest::Grid(4, 3, 10.0);
  Arrays arrays{};
  std::vector<double> dem = std::vector<double>(12, 0.0);
  std::string out;

  WeirGrid() { arrays.DEM = dem.data(); }
  void Write(const std::string& text) {
    testutil::WriteFile(dir.File("test.weir"), text);
    seriestest::SetName(names.weirfile, dir.File("test.weir"));
  }
  void Load(const std::string& text, int verbose = 0) {
    Write(text);
    testing::internal::CaptureStdout();
    LoadWeir(&names, &states, &pars, &arrays, verbose);
    out = testing::internal::GetCapturedStdout();
  }
  std::vector<int> Marked(const int32_t* grid) const {
    std::vector<int> faces;
    for (int f = 0; f < 20; f++)
      if (grid[f] != -1) faces.push_back(f);
    return faces;
  }
};

TEST(WeirFaces, FaceWordsGiveFaceDirectionAndKind) {
  struct Case {
    const char* word;
    bool x_face;
    int face;
    int32_t direction;
    int32_t kind;
  };
  // Cell (1, 1): east x face 2 + 5 = 7, west x face 6, north y face 6, south y face 11.
  const Case cases[] = {
      {"W", true, 7, DIR_NONE, WT_WEIR},    {"w", true, 7, DIR_NONE, WT_WEIR},
      {"E", true, 6, DIR_NONE, WT_WEIR},    {"S", false, 6, DIR_NONE, WT_WEIR},
      {"N", false, 11, DIR_NONE, WT_WEIR},  {"n", false, 11, DIR_NONE, WT_WEIR},
      {"WF", true, 7, DIR_W, WT_WEIR},      {"wf", true, 7, DIR_W, WT_WEIR},
      {"EF", true, 6, DIR_E, WT_WEIR},      {"SF", false, 6, DIR_S, WT_WEIR},
      {"NF", false, 11, DIR_N, WT_WEIR},    {"nf", false, 11, DIR_N, WT_WEIR},
      {"WB", true, 7, DIR_NONE, WT_BRIDGE}, {"EB", true, 6, DIR_NONE, WT_BRIDGE},
      {"sb", false, 6, DIR_NONE, WT_BRIDGE}, {"NB", false, 11, DIR_NONE, WT_BRIDGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    WeirGrid g;
    g.Load(std::string("1\n15 15 ") + c.word + " 0.6 1.0 0.8\n");
    EXPECT_EQ(g.states.weirs, 1);
    ASSERT_EQ(g.arrays.weir_count, 1);
    EXPECT_EQ(g.Marked(c.x_face ? g.arrays.weir_id_x : g.arrays.weir_id_y), std::vector<int>{c.face});
    EXPECT_EQ(g.Marked(c.x_face ? g.arrays.weir_id_y : g.arrays.weir_id_x), std::vector<int>{});
    EXPECT_EQ(g.arrays.weir_direction[0], c.direction);
    EXPECT_EQ(g.arrays.weir_kind[0], c.kind);
    EXPECT_EQ(g.arrays.weir_cd[0], 0.6);
    EXPECT_EQ(g.arrays.weir_crest[0], 1.0);
    EXPECT_EQ(g.arrays.weir_modular_limit[0], 0.8);
  }
}

TEST(WeirFaces, WidthsBordersAndLaterStructuresOnOneFace) {
  WeirGrid g;
  g.Load(
      "4\n"
      "0 29.9 E 0.5 1 0.8\n"       // west border: column 0, the west edge face
      "39.9 0.1 W 0.5 1 0.8 4.5\n" // last column, east edge face 4 + 2*5, given width
      "15 15 W 0.5 1 0.8\n"
      "25 15 E 0.5 1 0.8\n");      // same face as the previous one
  EXPECT_EQ(g.arrays.weir_width[0], 10.0);
  EXPECT_EQ(g.arrays.weir_width[1], 4.5);
  EXPECT_EQ(g.arrays.weir_id_x[0], 0);
  EXPECT_EQ(g.arrays.weir_id_x[14], 1);
  EXPECT_EQ(g.arrays.weir_id_x[7], 3);
  EXPECT_EQ(g.Marked(g.arrays.weir_id_x), (std::vector<int>{0, 7, 14}));
}

TEST(WeirCrest, WeirCrestsAreRaisedToTheGroundButBridgesAreNot) {
  WeirGrid g;
  g.dem[1 + 4] = 1.0;  // cell (1, 1)
  g.dem[2 + 4] = 2.0;  // cell (2, 1), across its east face
  g.dem[3] = 3.0;      // cell (3, 0), on the east edge
  g.Load("4\n15 15 W 0.5 0.5 0.8\n15 15 WB 0.5 0.5 0.8\n15 15 E 0.5 1.5 0.8\n35 25 W 0.5 2 0.8\n",
         1);
  EXPECT_EQ(g.arrays.weir_crest[0], 2.0);  // higher of the two sides
  EXPECT_EQ(g.arrays.weir_crest[1], 0.5);  // bridge soffit as given
  EXPECT_EQ(g.arrays.weir_crest[2], 1.5);  // above both sides
  EXPECT_EQ(g.arrays.weir_crest[3], 3.0);  // edge face: only its own cell
  EXPECT_NE(g.out.find("WARNING: Weir crest height is below DEM\nWeir number 0 crest height "
                       "increased to 2.000 m\n"),
            std::string::npos);
  EXPECT_NE(g.out.find("Weir number 3 crest height increased to 3.000 m\n"), std::string::npos);
  EXPECT_EQ(g.out.find("Weir number 1"), std::string::npos);
  // Without -v each raised crest is said in one line naming the file.
  WeirGrid quiet;
  quiet.dem[1 + 4] = 1.0;
  quiet.dem[2 + 4] = 2.0;
  quiet.Load("2\n15 15 W 0.5 0.5 0.8\n15 15 E 0.5 1.5 0.8\n", 0);
  EXPECT_EQ(quiet.out, "WARNING: Weir crest height is below DEM: Weir number 0 crest height increased to 2.000 m (" +
                           std::string(quiet.names.weirfile) + ")\n");
}

TEST(WeirFile, NoFileNamedDoesNothing) {
  WeirGrid g;
  LoadWeir(&g.names, &g.states, &g.pars, &g.arrays, 1);
  EXPECT_EQ(g.states.weirs, 0);
  EXPECT_EQ(g.arrays.weir_id_x, nullptr);
}

TEST(WeirFileDeathTest, StructuralErrorsEndTheRunWithStatusMinusOne) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"1\n-0.5 15 W 0.5 1 0.8\n", "ERROR: Invalid weir coordinate: 0 \\(-1,1\\)"},  // west
      {"1\n15 30.5 W 0.5 1 0.8\n", "ERROR: Invalid weir coordinate: 0 \\(1,-1\\)"},  // north
      {"2\n15 15 W 0.5 1 0.8\n40 15 W 0.5 1 0.8\n", "ERROR: Invalid weir coordinate: 1 \\(4,1\\)"},
      {"3\n15 15 W 0.5 1 0.8\n", "ERROR: Weir file expects more lines"},
      {"1\n15 15 Wf 0.5 1 0.8\n", "ERROR: weir 0: unknown face word 'Wf'"},
      {"1\n15 15 W 0.5 1\n", "ERROR: weir 0: expects x y face Cd crest modular-limit"},
      {"1\n15 15 W 0.5 high 0.8\n", "ERROR: weir 0: unreadable number"},
      {"1\n15 15 W 0.5 1 0\n", "ERROR: weir 0: modular limit must be greater than 0"},
      {"2\n15 15 WB 0.5 1 0\n15 15 EF 0.5 1 -0.5\n", "ERROR: weir 1: modular limit must be greater than 0"},
      {"one\n", "ERROR: weir file .* must begin with the number of structures"},
      {"-2\n", "must begin with the number of structures"},
      {"1000\n", "must begin with the number of structures"},  // more than the faces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WeirGrid g;
    g.Write(c.text);
    EXPECT_EXIT(LoadWeir(&g.names, &g.states, &g.pars, &g.arrays, 0), testing::ExitedWithCode(255),
                c.message);
  }
}

}  // namespace
