// Consistency checks of the switch combination, the value checks and the
// rejection of features this build lacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "run/checks.h"
#include "run/params.h"
#include "core/records.h"
#include "run/run_records.h"

namespace {

using Records = RunRecords;

std::string Checked(Records* r, int verbose) {
  testing::internal::CaptureStdout();
  CheckParams(&r->s, verbose);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(CheckParams, SubGridRasterFormatDefaultsToAscii) {
  const struct {
    const char* keyword;
    int ascii;
  } cases[] = {{nullptr, 1}, {"netcdf_out", 0}, {"binary_out", 0}, {"ascii_out", 1}};
  for (const auto& c : cases) {
    Records r;
    if (c.keyword != nullptr) r.Set(c.keyword);
    Checked(&r, 0);
    EXPECT_EQ(r.s.output.ascii, c.ascii) << (c.keyword ? c.keyword : "no keyword");
  }
}

TEST(CheckParams, StartOptionWarningsOnlyWhenVerbose) {
  Records r;
  r.Set("startq");
  r.Set("ch_start_h", "1");
  r.Set("startfile", "s.asc");
  EXPECT_EQ(Checked(&r, 1),
            "\nWARNING: startq option overides ch_start_h values\n\n"
            "\nWARNING: startfile H values overide startq values\n\n"
            "\nWARNING: startfile H values overide ch_start_h values\n\n");
  EXPECT_EQ(Checked(&r, 0), "");
}

TEST(CheckParams, RoutingNeedsInertialOrSubGrid) {
  const struct {
    const char* formulation;
    int routing;
  } cases[] = {{nullptr, 0}, {"adaptoff", 0}, {"Roe", 0}, {"acceleration", 1}, {"SGC_enable", 1}};
  for (const auto& c : cases) {
    Records r;
    r.Set("routing");
    if (c.formulation != nullptr) r.Set(c.formulation);
    const std::string out = Checked(&r, 0);
    EXPECT_EQ(r.s.routing, c.routing) << (c.formulation ? c.formulation : "adaptive");
    EXPECT_EQ(out, "");
  }
  Records r;
  r.Set("routingspeed", "0.3");
  EXPECT_EQ(Checked(&r, 1), "\nWARNING: Routing must be used with inertial or subgrid models. Routing disabled.\n\n");
}

TEST(CheckParams, InconsistentCombinationsEndWithStatusOne) {
  const struct {
    std::vector<const char*> keywords;
    const char* message;
  } cases[] = {
      {{"latlong"}, "Latlong must be used with subgrid model"},
      {{"damfile", "dammask"}, "Dam Mode Must be used with subgrid model"},
      {{"SGC_enable", "damfile"}, "Dam Mask missing"},
      {{"SGC_enable", "dammask"}, "Dam Params missing"},
      {{"acceleration", "adaptoff"}, "Incompatible timestep functions chosen \\(adaptoff and acceleration\\)"},
      {{"Roe", "adaptoff"}, "Incompatible timestep functions chosen \\(adaptoff/qlim/acceleration and Roe\\)"},
      {{"Roe", "acceleration"}, "Incompatible timestep functions chosen \\(adaptoff/qlim/acceleration and Roe\\)"},
      {{"Roe", "SGC_enable"}, "Incompatible timestep functions chosen \\(adaptoff/qlim/acceleration and Roe\\)"},
  };
  for (const auto& c : cases) {
    Records r;
    for (const char* k : c.keywords) r.Set(k, "x.txt");
    // Printed whatever the verbosity.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          CheckParams(&r.s, 0);
        },
        testing::ExitedWithCode(1), c.message)
        << c.keywords[0];
  }
}

TEST(CheckParams, CompatibleChoicesPass) {
  const std::vector<std::vector<const char*>> cases = {
      {"SGC_enable", "damfile", "dammask"}, {"adaptoff", "acceleration"}, {"acceleration", "Roe"},
      {"Roe_slow"},                         {"SGC_enable", "latlong"},    {"adaptoff"}};
  for (const auto& keywords : cases) {
    Records r;
    for (const char* k : keywords) r.Set(k, "x.txt");
    Checked(&r, 0);
  }
}

TEST(CheckValues, EndlessOrMeaninglessValuesAreRejected) {
  const struct {
    const char* keyword;
    const char* value;
  } cases[] = {{"initial_tstep", "0"}, {"saveint", "-1"}, {"massint", "0"},
               {"cfl", "0"},           {"ts_multiple", "0"}, {"sim_time", "-1"}};
  for (const auto& c : cases) {
    Records r;
    r.Set(c.keyword, c.value);
    EXPECT_EXIT(CheckValues(&r.p, &r.v, 0), testing::ExitedWithCode(255), std::string("ERROR: ") + c.keyword)
        << c.keyword;
  }
  Records r;
  r.Set("sim_time", "0");
  CheckValues(&r.p, &r.v, 0);  // a run of zero length is allowed
}

TEST(CheckBuiltFeatures, UnbuiltFeaturesAreRejected) {
  const struct {
    const char* keyword;
    const char* feature;
  } cases[] = {{"riverfile", "river channels"}, {"multiriverfile", "river channels"},
               {"profiles", "river profiles"},  {"damfile", "dams"},
               {"dammask", "dams"}};
  for (const auto& c : cases) {
    Records r;
    r.Set(c.keyword, "x.txt");
    EXPECT_EXIT(CheckBuiltFeatures(&r.f, &r.s, 0), testing::ExitedWithCode(255),
                std::string("ERROR: ") + c.feature + ".* is not available in this build")
        << c.keyword;
  }
  Records r;
  r.Set("acceleration");
  r.Set("manningfile", "n.asc");
  CheckBuiltFeatures(&r.f, &r.s, 0);
}

TEST(CheckBuiltFeatures, SubGridChannelsRunWithStructuresRoutingHotStartAndHazardButNotDams) {
  for (const char* keyword : {"damfile", "dammask"}) {
    Records r;
    r.Set("SGCwidth", "w.asc");
    r.Set(keyword, "d.txt");
    EXPECT_EXIT(CheckBuiltFeatures(&r.f, &r.s, 0), testing::ExitedWithCode(255),
                "ERROR: dams.* is not available in this build")
        << keyword;
  }
  const struct {
    const char* keyword;
    const char* value;
  } built[] = {{"weirfile", "w.txt"},     {"routing", ""},       {"rainfallrouting", "rain.txt"},
               {"routingspeed", "0.1"},   {"routesfthresh", "0.1"}, {"routing_mass_check", ""},
               {"startq", ""},            {"hazard", ""},        {"SGC_enable", ""},
               {"SGCbank", "x.asc"},      {"latlong", ""}};
  for (const auto& c : built) {
    Records r;
    r.Set("SGCwidth", "w.asc");
    r.Set(c.keyword, c.value);
    CheckBuiltFeatures(&r.f, &r.s, 0);  // built for the sub-grid path
  }
  // Without sub-grid channels the same keywords belong to the classic path.
  Records r;
  r.Set("weirfile", "w.txt");
  r.Set("hazard");
  r.Set("startq");
  CheckBuiltFeatures(&r.f, &r.s, 0);
}

TEST(CheckInputCombinations, WeirsWithTheRoeSolverAreRejected) {
  for (const char* keyword : {"weirfile", "weir"}) {
    Records r;
    r.Set(keyword, "w.txt");
    CheckInputCombinations(&r.f, &r.s, 0);  // weirs with the default scheme are fine
    r.Set("acceleration");
    CheckInputCombinations(&r.f, &r.s, 0);
    r.Set("Roe");
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the message goes to standard output
          CheckInputCombinations(&r.f, &r.s, 0);
        },
        testing::ExitedWithCode(1), "weirfile and Roe")
        << keyword;
  }
  Records r;
  r.Set("Roe");
  CheckInputCombinations(&r.f, &r.s, 0);  // Roe without weirs is fine
}
