// Wall cells (NODATA terrain) beside the domain edge: a column of cells walled
// off from the rest of the grid behaves exactly like a grid one cell wide, in
// every formulation and for every edge boundary that looks at the interior
// neighbour of its cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::TempDir;

namespace {

struct Outcome {
  std::vector<testutil::MassLine> mass;
  std::vector<double> max_depth;  // of the wet column, north to south
};

// Runs one scenario on a column of three cells at z = 1, either alone (one
// cell wide) or as column 0 of a 4 x 3 grid whose other cells are NODATA.
Outcome RunColumn(bool walled, const std::string& scheme, const std::string& bci) {
  TempDir dir;
  const int nx = walled ? 4 : 1;
  std::vector<double> z;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < nx; i++) z.push_back(i == 0 ? 1.0 : -9999.0);
  testutil::WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(nx, 3, 0.0, 0.0, 10.0, z));
  testutil::WriteFile(dir.File("b.bci"), bci);
  std::string par =
      "DEMfile dem.asc\nresroot r\ndirroot out\nsim_time 6\ninitial_tstep 1\nmassint 1\n"
      "saveint 6\nfpfric 0.05\nbcifile b.bci\n";
  if (!scheme.empty()) par += scheme + "\n";
  testutil::WriteFile(dir.File("run.par"), par);
  // a step that collapses towards zero would never end: bound the run
  const testutil::RunResult r = testutil::Run("/usr/bin/timeout", {"60", TIDEWELL_BIN, "run.par"}, dir.path,
                                              {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Outcome o;
  o.mass = testutil::ReadMass(dir.File("out/r.mass"));
  int cols = 0, rows = 0;
  std::vector<double> max;
  EXPECT_TRUE(testutil::ReadAsciiRaster(dir.File("out/r.max"), &cols, &rows, &max));
  for (int j = 0; j < rows; j++) o.max_depth.push_back(max[static_cast<size_t>(j) * cols]);
  return o;
}

TEST(WalledEdge, WalledColumnEqualsOneCellWideGrid) {
  struct Case {
    const char* name;
    const char* bci;
  };
  const Case cases[] = {
      // FREE with the local water-surface slope towards the interior neighbour
      {"free_local_slope", "W -1e9 1e9 FREE\nP 5 15 QFIX 1\n"},
      // inflow on an edge: Roe builds its ghost bed from the interior neighbour
      {"qfix_edge", "W -1e9 1e9 QFIX 0.5\n"},
      {"hfix_edge", "W -1e9 1e9 HFIX 1.3\nP 5 15 QFIX 1\n"},
  };
  for (const char* scheme : {"", "acceleration", "Roe"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + scheme);
      const Outcome wide = RunColumn(false, scheme, c.bci);
      const Outcome walled = RunColumn(true, scheme, c.bci);
      ASSERT_TRUE(!wide.mass.empty() && !walled.mass.empty());
      const testutil::MassLine& w = wide.mass.back();
      const testutil::MassLine& m = walled.mass.back();
      EXPECT_NEAR(m.t, w.t, 1e-9);
      EXPECT_NEAR(m.volume, w.volume, 1e-6 * (1.0 + w.volume));
      EXPECT_NEAR(m.qout, w.qout, 1e-6 * (1.0 + w.qout));
      ASSERT_EQ(walled.max_depth.size(), wide.max_depth.size());
      for (size_t k = 0; k < wide.max_depth.size(); k++)
        EXPECT_NEAR(walled.max_depth[k], wide.max_depth[k], 1e-9) << "row " << k;
    }
  }
}

}  // namespace
