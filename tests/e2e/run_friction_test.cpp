// Manning's n of 0 with a flow-limited formulation: the discharge divides
// by n, so the run must stop with a clear error instead of stalling or
// writing NaN; the inertial formulations accept a frictionless floodplain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

struct FrictionCase {
  const char* name;
  const char* extra;     // parameter lines after the terrain and start file
  bool zero_in_raster;   // a friction raster with n = 0 on one wet cell
  int status;
};

const FrictionCase kCases[] = {
    {"adaptive_fpfric_0", "fpfric 0\n", false, 255},
    {"adaptoff_fpfric_0", "adaptoff\nfpfric 0\n", false, 255},
    {"adaptive_raster_0", "manningfile n.asc\n", true, 255},
    {"adaptive_wall_cell_0_is_fine", "manningfile n.asc\n", false, 0},
    {"acceleration_fpfric_0", "acceleration\nfpfric 0\n", false, 0},
    {"Roe_fpfric_0", "Roe\nfpfric 0\n", false, 0},
};

TEST(FrictionCheck, ZeroManningStopsFlowLimitedRuns) {
  for (const FrictionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // 4 x 3 flat basin, one wall cell (no-data) in the corner, a lake 0.5 m deep
    std::vector<double> dem(12, 0.0);
    dem[0] = -9999.0;
    WriteFile(dir.File("dem.asc"), testutil::AsciiRaster(4, 3, 0, 0, 10, dem));
    WriteFile(dir.File("start.asc"), testutil::AsciiRaster(4, 3, 0, 0, 10, std::vector<double>(12, 0.5)));
    std::vector<double> n(12, 0.03);
    n[0] = 0.0;  // the wall cell holds no water, so its n does not matter
    if (c.zero_in_raster) n[5] = 0.0;
    WriteFile(dir.File("n.asc"), testutil::AsciiRaster(4, 3, 0, 0, 10, n));
    WriteFile(dir.File("run.par"), std::string("DEMfile dem.asc\nstartfile start.asc\nsim_time 20\n"
                                               "saveint 10\nmassint 10\n") + c.extra);
    const RunResult r = testutil::RunTidewell({"run.par"}, dir.path, {"OMP_NUM_THREADS=1"});
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status != 0) {
      EXPECT_NE(r.out.find("ERROR: Manning's n must be greater than 0"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("ERROR: Manning's n must be greater than 0"), std::string::npos);
    }
  }
}

}  // namespace
