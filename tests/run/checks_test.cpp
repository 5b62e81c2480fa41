// Consistency checks of the switch combination, the value checks and the
// rejection of features this build lacks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "run/checks.h"
#include "run/params.h"
#include "core/records.h"
#include "run/run_records.h"
#include "common/test_util.h"

namespace {

using Records = RunRecords;

// Runs the switch check with standard output captured and hands back the printed text. The changes
// CheckParams makes to r->s stay in the caller's record, so a test can look at both the text and
// the corrected switches. Callers that ignore the result still use it to keep the test log quiet.
std::string Checked(Records* r, int verbose) {
  testing::internal::CaptureStdout();
  CheckParams(&r->s, verbose);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

// Each row sets at most one format keyword on fresh records. The ascii flag must come out as 1
// with no format chosen and as 0 once netCDF or binary output is asked for, so the default is
// filled in only where nothing else was picked.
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
  // The expected text fixes both the order and the precedence: a start file beats startq, and
  // startq beats ch_start_h. With all three set, each of the three pairs gives its own warning.
  EXPECT_EQ(Checked(&r, 1),
            "\nWARNING: startq option overides ch_start_h values\n\n"
            "\nWARNING: startfile H values overide startq values\n\n"
            "\nWARNING: startfile H values overide ch_start_h values\n\n");
  EXPECT_EQ(Checked(&r, 0), "");
}

TEST(CheckParams, RoutingNeedsInertialOrSubGrid) {
  const struct {
    // A null formulation leaves the default adaptive scheme in place. SGC_enable qualifies for
    // routing like acceleration does, and it also sets the acceleration switch itself.
    const char* formulation;
    int routing;
  } cases[] = {{nullptr, 0}, {"adaptoff", 0}, {"Roe", 0}, {"acceleration", 1}, {"SGC_enable", 1}};
  for (const auto& c : cases) {
    Records r;
    r.Set("routing");
    if (c.formulation != nullptr) r.Set(c.formulation);
    const std::string out = Checked(&r, 0);
    EXPECT_EQ(r.s.routing, c.routing) << (c.formulation ? c.formulation : "adaptive");
    // Routing is switched off even when nothing is printed, so at verbosity 0 the changed flag is
    // the only sign of it.
    EXPECT_EQ(out, "");
  }
  Records r;
  // The routing keyword is left out on purpose: routingspeed alone turns routing on, and the check
  // must catch that indirect route too.
  r.Set("routingspeed", "0.3");
  EXPECT_EQ(Checked(&r, 1), "\nWARNING: Routing must be used with inertial or subgrid models. Routing disabled.\n\n");
}

TEST(CheckParams, InconsistentCombinationsEndWithStatusOne) {
  const struct {
    // Reading order matters in these lists. After acceleration, adaptoff leaves both flags set and
    // the run is refused, whereas the reverse order clears adaptoff and passes. In the same way
    // acceleration after Roe keeps both, while Roe after acceleration clears acceleration.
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
    // One dummy value serves all keywords: damfile and dammask store it as a file name, and the
    // plain switches have no use for it.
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

// There is no assertion because a refused combination ends the process. Returning from CheckParams
// for every list is the whole proof. Two of the lists are pairs from the test above in the
// opposite order.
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

// Value errors end with status 255, unlike the status 1 of inconsistent switches. No redirection
// is needed here, since the message has to be on standard error already for the pattern to match.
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

// Each range at its edge: the value just outside ends the run naming the
// keyword, the one at or just inside it passes (with the default end time
// of 3600 s the shortest largest step is 3.6e-6 s).
TEST(CheckValues, RangesAtTheirEdges) {
  // Keywords with a limit at both ends, such as initial_tstep and SGCn, take one row for each end.
  // An outside value of 0 marks a range that excludes zero, while an inside value of 0 marks one
  // that includes it.
  const struct {
    const char* keyword;
    const char* outside;
    const char* inside;
  } cases[] = {
      {"initial_tstep", "1e6", "999999"},  {"initial_tstep", "3.5e-6", "3.7e-6"}, {"cfl", "0.00099", "0.001"},
      {"SGCm", "0.00099", "0.001"},       {"fpfric", "1e6", "999999"},           {"SGCn", "-0.001", "0"},
      {"SGCn", "1e6", "999999"},          {"max_Froude", "0", "0.01"},          {"routingspeed", "0", "0.001"},
      {"dhlin", "0", "1e-6"},             {"qlimfact", "0", "0.1"},             {"infiltration", "-1e-9", "0"},
      {"ch_start_h", "-0.001", "0"},      {"ch_start_h", "1e6", "999999"},
  };
  for (const auto& c : cases) {
    Records r;
    r.Set(c.keyword, c.outside);
    char value[32];
    // The message shows the number in %g form, not as typed, so the expected text is built the
    // same way: "1e6" becomes "1e+06" and "-1e-9" becomes "-1e-09".
    snprintf(value, sizeof value, "%g", atof(c.outside));
    std::string given;
    // A plus sign means repetition in a regular expression, so "1e+06" must be searched for as
    // "1e\+06". The dot stays unescaped, as it matches itself anyway.
    for (const char* v = value; *v != '\0'; v++) given += *v == '+' ? std::string("\\+") : std::string(1, *v);
    EXPECT_EXIT(CheckValues(&r.p, &r.v, 0), testing::ExitedWithCode(255),
                std::string("ERROR: ") + c.keyword + " must .*\\(given " + given + "\\)")
        << c.keyword << " " << c.outside;
    // Fresh records make the inside value the only departure from the defaults, so no trace of the
    // outside value can influence the second check.
    Records ok;
    ok.Set(c.keyword, c.inside);
    CheckValues(&ok.p, &ok.v, 0);
  }
  // The shortest largest step follows the simulated time from tstart on.
  Records r;
  // Starting at 3000 s of 3600 s leaves 600 s to simulate, which lowers the limit from 3.6e-6 s to
  // 6e-7 s. A step of 1e-6 s would fail over the full time but passes here.
  r.Set("tstart", "3000");
  r.Set("initial_tstep", "1e-6");
  CheckValues(&r.p, &r.v, 0);
}

// River channels and their profiles are part of the build, with either
// channel solver.
TEST(CheckBuiltFeatures, RiverChannelsAndProfilesAreBuilt) {
  for (const char* keyword : {"riverfile", "multiriverfile", "profiles"}) {
    Records r;
    r.Set(keyword, "x.txt");
    CheckBuiltFeatures(&r.f, &r.s, 0);
    // Added to the same records, so the second call sees the river or profile keyword together
    // with the diffusive channel solver.
    r.Set("diffusive");
    CheckBuiltFeatures(&r.f, &r.s, 0);
  }
  Records r;
  r.Set("acceleration");
  r.Set("manningfile", "n.asc");
  r.Set("riverfile", "r.river");
  r.Set("profiles");
  CheckBuiltFeatures(&r.f, &r.s, 0);
}

TEST(CheckInputCombinations, RiversWithTheRoeSolverOrSubGridChannelsAreRejected) {
  for (const char* keyword : {"riverfile", "multiriverfile"}) {
    Records r;
    r.Set(keyword, "r.txt");
    CheckInputCombinations(&r.f, &r.s, 0);  // rivers with the default scheme are fine
    r.Set("Roe");
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the message goes to standard output
          CheckInputCombinations(&r.f, &r.s, 0);
        },
        testing::ExitedWithCode(1), "riverfile and Roe")
        << keyword;
  }
  Records r;
  r.Set("riverfile", "r.txt");
  // SGCwidth turns the sub-grid channels on by itself, so SGC_enable is not needed to provoke the
  // conflict.
  r.Set("SGCwidth", "w.asc");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        CheckInputCombinations(&r.f, &r.s, 0);
      },
      testing::ExitedWithCode(1), "riverfile and SGC");
}

TEST(CheckBuiltFeatures, SubGridChannelsRunWithStructuresRoutingHotStartHazardAndDams) {
  const struct {
    const char* keyword;
    const char* value;
  } built[] = {{"weirfile", "w.txt"},     {"routing", ""},       {"rainfallrouting", "rain.txt"},
               {"routingspeed", "0.1"},   {"routesfthresh", "0.1"}, {"routing_mass_check", ""},
               {"startq", ""},            {"hazard", ""},        {"SGC_enable", ""},
               {"SGCbank", "x.asc"},      {"latlong", ""},       {"damfile", "d.txt"},
               {"dammask", "m.asc"}};
  // Each keyword is tried alone beside SGCwidth. A damfile without a dammask passes here, although
  // CheckParams refuses it: this check looks at which features are built, not at whether their
  // inputs are complete.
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
    // Reading Roe also clears the acceleration switch set just before, so the final check sees the
    // weirs with Roe alone.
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

TEST(CheckValues, PhysicallyMeaninglessValuesNameTheirKeyword) {
  const struct {
    // The zero rows show that the bounds differ: depththresh, momentumthresh and gravity must be
    // above zero, whereas fpfric is refused only below zero.
    const char* keyword;
    const char* value;
  } cases[] = {{"depththresh", "-1"},   {"depththresh", "0"}, {"momentumthresh", "0"},
               {"theta", "1e308"},      {"theta", "-0.5"},    {"gravity", "0"},
               {"gravity", "-9.81"},    {"fpfric", "-0.01"}};
  for (const auto& c : cases) {
    Records r;
    r.Set(c.keyword, c.value);
    EXPECT_EXIT(CheckValues(&r.p, &r.v, 0), testing::ExitedWithCode(255), std::string("ERROR: ") + c.keyword)
        << c.keyword << " " << c.value;
  }
  // The ends of the ranges are physical: theta 0 and 1, a frictionless bed.
  for (const char* theta : {"0", "1"}) {
    Records r;
    r.Set("theta", theta);
    r.Set("fpfric", "0");
    r.Set("depththresh", "1e-9");
    CheckValues(&r.p, &r.v, 0);
  }
}

TEST(CheckFriction, NegativeManningsNNamesItsCellInEveryFormulation) {
  // 3 x 2 cells; the first negative value is at column 3, row 1 (from 1).
  double dem[6] = {0, 0, 0, 0, 0, 0};
  // Cells are stored row by row, so index 2 is column 3, row 1 and index 4 is column 2, row 2. The
  // second negative value, -0.5, shows that the report stops at the first one found.
  double n[6] = {0.03, 0.03, -0.01, 0.03, -0.5, 0.03};
  for (const char* formulation : {"acceleration", "Roe", "adaptoff"}) {
    Records r;
    r.Set(formulation);
    r.p.xsz = 3;
    r.p.ysz = 2;
    // Value initialization sets every other array pointer to null; the check gets only the
    // elevations and the friction values to work with.
    Arrays a{};
    a.DEM = dem;
    a.manning = n;
    EXPECT_EXIT(CheckFriction(&r.s, &r.p, &a, 0), testing::ExitedWithCode(255),
                "ERROR: manningfile: Manning's n -0.01 at column 3, row 1")
        << formulation;
  }
  // A frictionless cell is allowed where the formulation does not divide by n.
  double frictionless[6] = {0.03, 0.0, 0.03, 0.03, 0.03, 0.03};
  Records r;
  r.Set("acceleration");
  r.p.xsz = 3;
  r.p.ysz = 2;
  Arrays a{};
  a.DEM = dem;
  a.manning = frictionless;
  CheckFriction(&r.s, &r.p, &a, 0);
}

TEST(CheckInputPaths, AFolderOrAPipeIsNoInputFile) {
  testutil::TempDir dir;
  const std::string folder = dir.File("folder"), pipe = dir.File("pipe"), plain = dir.File("plain.bci");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // Opening a pipe for reading blocks until something opens it for writing, so a run given one
  // could hang without a word. That is why the kind of file is checked before any loading.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  testutil::WriteFile(plain, "N 0 10 FREE\n");
  const struct {
    const char* keyword;
    std::string path;
  } cases[] = {{"bcifile", folder}, {"bdyfile", folder}, {"DEMfile", folder},
               {"manningfile", pipe}, {"stagefile", folder}, {"rainfall", pipe}};
  for (const auto& c : cases) {
    Records r;
    r.Set(c.keyword, c.path.c_str());
    EXPECT_EXIT(CheckInputPaths(&r.f, &r.s, 0), testing::ExitedWithCode(255),
                std::string("ERROR: ") + c.keyword + " .* is not a regular file")
        << c.keyword;
  }
  // A regular file passes; a missing one is left to its loader.
  Records r;
  r.Set("bcifile", plain.c_str());
  r.Set("bdyfile", dir.File("missing.bdy").c_str());
  CheckInputPaths(&r.f, &r.s, 0);
}

TEST(CheckInputMagnitudes, DepthsLevelsAndDischargesOfAMillionAreRejected) {
  // 2 x 1 cells, edge ring of 6 slots; one point.
  Records r;
  r.p.xsz = 2;
  r.p.ysz = 1;
  strcpy(r.f.bcifile, "b.bci");
  strcpy(r.f.bdyfile, "b.bdy");
  strcpy(r.f.startfile, "s.asc");
  double times[2] = {0.0, 3600.0};
  struct Case {
    const char* what;
    // The edge value goes to edge slot 1, the point value to the single point and the sample to
    // the second entry of the series. A row makes just one of its numbers too large or not a
    // number, so the message can come from one place only.
    double depth, edge_value, point_value, sample;
    int32_t edge_type, point_type;
    const char* message;
  } cases[] = {
      {"start depth", 1e6, 0, 0, 0, BC_NONE, BC_NONE, "startfile s.asc: depth 1e\\+06 at column 2, row 1"},
      {"QFIX edge", 1, 1e300, 0, 0, BC_QFIX, BC_NONE, "bcifile b.bci: QFIX value 1e\\+300"},
      {"outflow QFIX", 1, -2e6, 0, 0, BC_QFIX, BC_NONE, "bcifile b.bci: QFIX value -2e\\+06"},
      {"HFIX point", 1, 0, 1e7, 0, BC_NONE, BC_HFIX, "bcifile b.bci: HFIX value 1e\\+07"},
      {"QVAR series", 1, 0, 0, 1e30, BC_QVAR, BC_NONE, "bdyfile b.bdy: QVAR series up value 1e\\+30"},
      {"HVAR point series", 1, 0, 0, NAN, BC_NONE, BC_HVAR, "bdyfile b.bdy: HVAR series up value nan"},
  };
  for (const Case& c : cases) {
    double H[2] = {0.5, c.depth};
    // The NaN row matters because NaN compares false with every limit: a plain "greater than" test
    // would let it through.
    double values[2] = {1.0, c.sample};
    TimeSeries series{times, values, 2};
    TimeSeries* edge_series[6] = {};
    // The edge slot and the point share one series, and the boundary type of the row decides which
    // of them refers to it.
    TimeSeries* point_series[1] = {&series};
    int32_t edge_type[6] = {BC_FREE, c.edge_type, BC_NONE, BC_NONE, BC_NONE, BC_NONE};
    double edge_value[6] = {1e9, c.edge_value, -1, -1, -1, -1};  // a FREE slope is no level
    char edge_name[6][kSeriesNameSize] = {"", "up"};
    char point_name[1][kSeriesNameSize] = {"up"};
    int32_t point_type[1] = {c.point_type};
    double point_value[1] = {c.point_value};
    edge_series[1] = &series;
    BoundCs b{};
    b.edge_count = 6;
    b.edge_type = edge_type;
    b.edge_value = edge_value;
    b.edge_series = edge_series;
    b.edge_name = edge_name;
    b.point_count = 1;
    b.point_type = point_type;
    b.point_value = point_value;
    b.point_series = point_series;
    b.point_name = point_name;
    Arrays a{};
    a.H = H;
    EXPECT_EXIT(CheckInputMagnitudes(&r.f, &r.p, &b, &a, 0), testing::ExitedWithCode(255), c.message) << c.what;
    // Just below the limit everything passes.
    H[1] = 999999.0;
    // A QFIX edge gets a large negative discharge, which shows that outflow is allowed up to the
    // same size as inflow.
    edge_value[1] = c.edge_type == BC_QFIX ? -999999.0 : c.edge_value;
    point_value[0] = 999999.0;
    values[1] = 999999.0;
    CheckInputMagnitudes(&r.f, &r.p, &b, &a, 0);
  }
}
