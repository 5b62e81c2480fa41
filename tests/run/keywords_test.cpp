// The keyword table: every name in matching order, the fields and side
// effects of each keyword, and the messages that depend on verbosity and
// origin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "run/params.h"
#include "core/records.h"
#include "run/run_records.h"

namespace {

using Records = RunRecords;

// Feeds one keyword to CheckParam as if it stood at position 7. That number turns up in the
// expected messages, as a parameter file line or as a command line argument depending on the
// origin. The return value is dropped, so tests that care whether the keyword was recognized call
// CheckParam directly.
void Apply(Records* r, const char* keyword, const char* value, int verbose = 0, int origin = kFromParamFile) {
  CheckParam(keyword, value, 7, &r->f, &r->s, &r->p, &r->v, verbose, origin);
}

// Same call with standard output captured, returning the exact text printed. The record is changed
// as well, so earlier keywords applied to it can influence the message.
std::string Output(Records* r, const char* keyword, const char* value, int verbose, int origin) {
  testing::internal::CaptureStdout();
  Apply(r, keyword, value, verbose, origin);
  return testing::internal::GetCapturedStdout();
}

// A keyword, its value text and the change it must make to the defaults;
// nothing else may change.
struct KeywordCase {
  const char* keyword;
  const char* value;
  // Makes by hand, on a record with default values, the change the keyword should make. The
  // lambdas in the table capture nothing, which is what lets them convert to this plain function
  // pointer.
  void (*expect)(Records*);
};

// Rows with an empty lambda, v and nch, are keywords that are accepted but leave all four records
// alone. The order of rows is free here; only kTableOrder fixes an order.
const KeywordCase kCases[] = {
    {"v", "", [](Records*) {}},
    {"nch", "0.1", [](Records*) {}},
    {"DEMfile", "dem.asc", [](Records* r) { strcpy(r->f.DEMfile, "dem.asc"); }},
    {"startfile", "s.asc",
     [](Records* r) {
       strcpy(r->f.startfile, "s.asc");
       r->s.startfile = 1;
     }},
    {"binarystartfile", "s.bin",
     [](Records* r) {
       // Both kinds of start file store their name in the same field, so only the two flags tell a
       // loader which format to expect.
       strcpy(r->f.startfile, "s.bin");
       r->s.binarystartfile = 1;
     }},
    {"startelev", "", [](Records* r) { r->s.startelev = 1; }},
    {"resroot", "run1", [](Records* r) { strcpy(r->f.resroot, "run1"); }},
    {"dirroot", "out", [](Records* r) { strcpy(r->f.dirroot, "out"); }},
    {"dir", "out2", [](Records* r) { strcpy(r->f.dirroot, "out2"); }},
    {"fpfric", "0.03", [](Records* r) { r->p.fpfric = 0.03; }},
    {"nfp", "0.04", [](Records* r) { r->p.fpfric = 0.04; }},
    {"startq", "", [](Records* r) { r->s.startq = 1; }},
    {"ch_start_h", "1.5",
     [](Records* r) {
       r->p.ch_start_h = 1.5;
       r->s.ch_start_h = 1;
     }},
    {"sim_time", "7200", [](Records* r) { r->v.sim_time = 7200; }},
    {"simtime", "60", [](Records* r) { r->v.sim_time = 60; }},
    {"initial_tstep", "2.5", [](Records* r) { r->v.initial_tstep = 2.5; }},
    {"massint", "50", [](Records* r) { r->p.massint = 50; }},
    {"saveint", "500", [](Records* r) { r->p.saveint = 500; }},
    {"htol", "0.5", [](Records* r) { r->v.htol = 0.5; }},
    {"qlimfact", "2", [](Records* r) { r->v.qlimfact = 2; }},
    {"ts_multiple", "0x10", [](Records* r) { r->v.ts_multiple = 16; }},
    {"overpass", "900",
     [](Records* r) {
       r->p.op = 900;
       r->s.overpass = 1;
     }},
    {"overpassfile", "op.txt",
     [](Records* r) {
       strcpy(r->f.overpassfile, "op.txt");
       r->s.overpassfile = 1;
     }},
    {"Qfile", "q.txt", [](Records* r) { strcpy(r->f.Qfile, "q.txt"); }},
    {"manningfile", "n.asc", [](Records* r) { strcpy(r->f.manningfile, "n.asc"); }},
    {"SGCmanningfile", "sn.asc", [](Records* r) { strcpy(r->f.SGCmanningfile, "sn.asc"); }},
    {"riverfile", "r.river", [](Records* r) { strcpy(r->f.riverfile, "r.river"); }},
    {"bcifile", "b.bci", [](Records* r) { strcpy(r->f.bcifile, "b.bci"); }},
    {"bdyfile", "b.bdy", [](Records* r) { strcpy(r->f.bdyfile, "b.bdy"); }},
    {"weirfile", "w.txt", [](Records* r) { strcpy(r->f.weirfile, "w.txt"); }},
    {"weir", "w2.txt", [](Records* r) { strcpy(r->f.weirfile, "w2.txt"); }},
    {"steady", "", [](Records* r) { r->s.steady = 1; }},
    {"steadytol", "0.01", [](Records* r) { r->p.steadytol = 0.01; }},
    {"ch_dynamic", "", [](Records* r) { r->v.dynsw = 1; }},
    {"dynsw", "", [](Records* r) { r->v.dynsw = 1; }},
    {"porfile", "p.por",
     [](Records* r) {
       strcpy(r->f.porfile, "p.por");
       r->s.porfile = 1;
     }},
    {"depthoff", "", [](Records* r) { r->s.depthoff = 0; }},
    {"elevoff", "", [](Records* r) { r->s.elevoff = 0; }},
    {"adaptoff", "",
     [](Records* r) {
       // Two separate flags: adaptive says whether the default scheme is still on, and adaptoff
       // records that it was turned off by name. CheckParams needs the second to spot a clash with
       // acceleration or Roe, since those clear adaptive too.
       r->s.adaptive = 0;
       r->s.adaptoff = 1;
     }},
    {"acceleration", "",
     [](Records* r) {
       r->s.acceleration = 1;
       r->s.adaptive = 0;
     }},
    {"chainageoff", "", [](Records* r) { r->s.chainageoff = 0; }},
    {"qoutput", "", [](Records* r) { r->s.qoutput = 1; }},
    {"maxdepthonly", "", [](Records* r) { r->s.maxdepthonly = 1; }},
    {"voutput", "",
     [](Records* r) {
       // voutput brings the velocity output at stage points with it, while voutput_max below does
       // not. The difference is part of what the comparison checks.
       r->s.voutput = 1;
       r->s.voutput_stage = 1;
     }},
    {"voutput_max", "",
     [](Records* r) {
       r->s.voutput = 1;
       r->s.voutput_max = 1;
     }},
    {"voutput_stage", "", [](Records* r) { r->s.voutput_stage = 1; }},
    {"hazard", "",
     [](Records* r) {
       // Hazard output switches on all the velocity outputs as well, so a single keyword changes
       // four flags.
       r->s.voutput = 1;
       r->s.voutput_max = 1;
       r->s.voutput_stage = 1;
       r->s.hazard = 1;
     }},
    {"profiles", "", [](Records* r) { r->s.profiles = 1; }},
    {"debug", "", [](Records* r) { r->s.debug = 1; }},
    {"comp_out", "", [](Records* r) { r->s.comp_out = 1; }},
    {"standard_extensions_out", "", [](Records* r) { r->s.output.standard_extensions = 1; }},
    {"netcdf_out", "", [](Records* r) { r->s.output.netcdf = 1; }},
    {"binary_out", "",
     [](Records* r) {
       // The choice is kept twice, once among the general switches and once in the output
       // settings. Both have to be set, or the whole-record comparison fails.
       r->s.binary_out = 1;
       r->s.output.binary = 1;
     }},
    {"ascii_out", "", [](Records* r) { r->s.output.ascii = 1; }},
    {"mint_hk", "", [](Records* r) { r->s.mint_hk = 1; }},
    {"Roe", "",
     [](Records* r) {
       r->s.Roe = 1;
       r->s.adaptive = 0;
     }},
    {"Roe_slow", "",
     [](Records* r) {
       // Roe_slow is a variant of Roe, not an alternative to it, so code that tests only the Roe
       // flag covers both.
       r->s.Roe = 1;
       r->s.Roe_slow = 1;
       r->s.adaptive = 0;
     }},
    {"toutput", "", [](Records* r) { r->s.toutput = 1; }},
    {"qloutput", "", [](Records* r) { r->s.qloutput = 1; }},
    {"diffusive", "", [](Records* r) { r->s.diffusive = 1; }},
    {"ascheader", "h.txt",
     [](Records* r) {
       strcpy(r->f.ascheader, "h.txt");
       r->s.ascheader = 1;
     }},
    {"calcarea", "", [](Records* r) { r->s.calcarea = 1; }},
    {"calcmeandepth", "", [](Records* r) { r->s.calcmeandepth = 1; }},
    {"calcvolume", "", [](Records* r) { r->s.calcvolume = 1; }},
    {"stagefile", "st.txt",
     [](Records* r) {
       strcpy(r->f.stagefile, "st.txt");
       r->s.stagefile = 1;
     }},
    {"gaugefile", "g.txt",
     [](Records* r) {
       strcpy(r->f.gaugefile, "g.txt");
       r->s.gaugefile = 1;
     }},
    {"infiltration", "1e-6",
     [](Records* r) {
       r->p.infiltration_rate = 1e-6;
       r->s.infiltration = 1;
     }},
    {"inf", "2e-6",
     [](Records* r) {
       r->p.infiltration_rate = 2e-6;
       r->s.infiltration = 1;
     }},
    {"evaporation", "e.evap",
     [](Records* r) {
       strcpy(r->f.evaporation, "e.evap");
       r->s.evaporation = 1;
     }},
    {"rainfall", "r.rain",
     [](Records* r) {
       strcpy(r->f.rainfall, "r.rain");
       r->s.rainfall = 1;
     }},
    {"rainfallmask", "m.asc",
     [](Records* r) {
       strcpy(r->f.rainfallmask, "m.asc");
       r->s.rainfallmask = 1;
     }},
    {"routing", "", [](Records* r) { r->s.routing = 1; }},
    {"routing_mass_check", "",
     [](Records* r) {
       r->s.routing = 1;
       r->s.routing_mass_check = 1;
     }},
    {"rainfallrouting", "rr.rain",
     [](Records* r) {
       // The file name goes to the same field as the rainfall keyword uses, so whichever of the
       // two is read last supplies the rainfall file.
       strcpy(r->f.rainfall, "rr.rain");
       r->s.rainfall = 1;
       r->s.routing = 1;
     }},
    {"routingspeed", "0.2",
     [](Records* r) {
       // Giving a routing parameter is enough to turn routing on; the same holds for
       // routesfthresh.
       r->p.routingspeed = 0.2;
       r->s.routing = 1;
     }},
    {"routesfthresh", "0.3",
     [](Records* r) {
       r->p.routesfthresh = 0.3;
       r->s.routing = 1;
     }},
    {"diffusive_froude_thresh", "0.8",
     [](Records* r) {
       r->p.diffusive_froude_thresh = 0.8;
       r->s.diffusive_froude_thresh = 1;
     }},
    {"checkpoint", "2.5",
     [](Records* r) {
       r->p.checkpoint_hours = 2.5;
       r->s.checkpoint = 1;
     }},
    {"loadcheck", "old.chkpnt",
     [](Records* r) {
       strcpy(r->f.loadcheck, "old.chkpnt");
       // Loading a checkpoint also turns on the writing of checkpoints, without changing the
       // default interval.
       r->s.checkpoint = 1;
       r->s.loadcheck = 1;
     }},
    {"resettimeinit", "300",
     [](Records* r) {
       r->p.reset_time = 300;
       r->s.resettimeinit = 1;
     }},
    {"cfl", "0.5", [](Records* r) { r->v.cfl = 0.5; }},
    {"theta", "0.7", [](Records* r) { r->v.theta = 0.7; }},
    {"1Dfriction", "", [](Records* r) { r->v.friction_2d = 0; }},
    {"dhlin", "0.02",
     [](Records* r) {
       r->v.dhlin = 0.02;
       r->s.dhlin = 1;
     }},
    {"depththresh", "0.002", [](Records* r) { r->v.depththresh = 0.002; }},
    {"momentumthresh", "0.02", [](Records* r) { r->v.momentumthresh = 0.02; }},
    {"drycheckoff", "", [](Records* r) { r->s.drycheck_on = 0; }},
    {"multiriverfile", "rivers.txt",
     [](Records* r) {
       strcpy(r->f.multiriverfile, "rivers.txt");
       r->s.multiriverfile = 1;
     }},
    {"SGCp", "0.8",
     [](Records* r) {
       // SGCp and SGCr turn on the sub-grid channels but leave the formulation alone. SGC_enable
       // and SGCwidth also choose acceleration and drop the adaptive scheme.
       r->p.SGCp = 0.8;
       r->s.SGC = 1;
     }},
    {"SGCr", "0.2",
     [](Records* r) {
       r->p.SGCr = 0.2;
       r->s.SGC = 1;
     }},
    {"SGCm", "1.2", [](Records* r) { r->p.SGCm = 1.2; }},
    {"SGCchan", "-3", [](Records* r) { r->p.SGCchan = -3; }},
    {"SGCs", "3", [](Records* r) { r->p.SGCs = 3; }},
    {"SGC2", "4", [](Records* r) { r->p.SGC2 = 4; }},
    {"SGCn", "0.04", [](Records* r) { r->p.SGCn = 0.04; }},
    {"SGCa", "0.5", [](Records* r) { r->p.SGCa = 0.5; }},
    {"SGCbfh_mode", "", [](Records* r) { r->s.SGCbfh_mode = 1; }},
    {"SGCA_mode", "", [](Records* r) { r->s.SGCA_mode = 1; }},
    {"SGCvoutput", "", [](Records* r) { r->s.SGCvoutput = 1; }},
    {"SGC_enable", "",
     [](Records* r) {
       r->s.SGC = 1;
       r->s.acceleration = 1;
       r->s.adaptive = 0;
     }},
    {"SGCwidth", "w.asc",
     [](Records* r) {
       strcpy(r->f.SGCwidth, "w.asc");
       r->s.SGC = 1;
       r->s.acceleration = 1;
       r->s.adaptive = 0;
     }},
    {"SGCbed", "bed.asc",
     [](Records* r) {
       strcpy(r->f.SGCbed, "bed.asc");
       r->s.SGCbed = 1;
     }},
    {"SGCcat_area", "ca.asc",
     [](Records* r) {
       strcpy(r->f.SGCcat_area, "ca.asc");
       r->s.SGCcat_area = 1;
     }},
    {"SGCchangroup", "cg.asc",
     [](Records* r) {
       strcpy(r->f.SGCchangroup, "cg.asc");
       r->s.SGCchangroup = 1;
     }},
    {"SGCchanprams", "cp.txt",
     [](Records* r) {
       strcpy(r->f.SGCchanprams, "cp.txt");
       r->s.SGCchanprams = 1;
     }},
    {"SGCbank", "bank.asc", [](Records* r) { strcpy(r->f.SGCbank, "bank.asc"); }},
    {"tstart", "600",
     [](Records* r) {
       // The clock and the three next-output times move together. If the output times stayed
       // behind at their defaults, they would lie before the start of the run.
       r->v.t = 600;
       r->p.next_save = 600;
       r->p.next_mass = 600;
       r->p.next_maxint = 600;
     }},
    {"gravity", "10",
     [](Records* r) {
       r->v.g = 10;
       // Stored alongside g as 1 / (2 * 10) = 0.05. The records are compared byte by byte, so the
       // computed value must equal this literal to the last bit.
       r->v.inv_2g = 0.05;
     }},
    {"latlong", "", [](Records* r) { r->s.latlong = 1; }},
    {"dist_routing", "", [](Records* r) { r->s.dist_routing = 1; }},
    {"kill", "2",
     [](Records* r) {
       // The keyword is given in hours and kept in seconds: 2 * 3600 = 7200.
       r->p.kill = 7200.0;
       r->s.kill = 1;
     }},
    {"gzip", "",
     [](Records* r) {
       // Like binary_out, this is recorded both among the general switches and in the output
       // settings.
       r->s.gzip = 1;
       r->s.output.gzip = 1;
     }},
    {"log", "", [](Records* r) { r->s.log = 1; }},
    {"damfile", "d.dam",
     [](Records* r) {
       strcpy(r->f.damfile, "d.dam");
       r->s.damfile = 1;
     }},
    {"dammask", "d.asc",
     [](Records* r) {
       strcpy(r->f.dammask, "d.asc");
       r->s.dammask = 1;
     }},
    {"max_Froude", "0.9", [](Records* r) { r->p.max_Froude = 0.9; }},
    {"saveint_max", "", [](Records* r) { r->s.saveint_max = 1; }},
    {"maxint", "3600",
     [](Records* r) {
       r->p.maxint = 3600;
       r->s.maxint = 1;
     }},
    {"chan_mask", "cm.asc",
     [](Records* r) {
       strcpy(r->f.chan_mask, "cm.asc");
       r->s.chan_mask = 1;
     }},
};

// Names of the table as the format defines them, in matching order.
const char* const kTableOrder[] = {
    "v", "nch", "DEMfile", "startfile", "binarystartfile", "startelev", "resroot", "dirroot", "dir", "fpfric",
    "nfp", "startq", "ch_start_h", "sim_time", "simtime", "initial_tstep", "massint", "saveint", "htol",
    "qlimfact", "ts_multiple", "overpass", "overpassfile", "Qfile", "manningfile", "SGCmanningfile", "riverfile",
    "bcifile", "bdyfile", "weirfile", "weir", "steady", "steadytol", "ch_dynamic", "dynsw", "porfile", "depthoff",
    "elevoff", "adaptoff", "acceleration", "chainageoff", "qoutput", "maxdepthonly", "voutput", "voutput_max",
    "voutput_stage", "hazard", "profiles", "debug", "comp_out", "standard_extensions_out", "netcdf_out",
    "binary_out", "ascii_out", "mint_hk", "Roe", "Roe_slow", "toutput", "qloutput", "diffusive", "ascheader",
    "calcarea", "calcmeandepth", "calcvolume", "stagefile", "gaugefile", "infiltration", "inf", "evaporation",
    "rainfall", "rainfallmask", "routing", "routing_mass_check", "rainfallrouting", "routingspeed",
    "routesfthresh", "diffusive_froude_thresh", "checkpoint", "loadcheck", "resettimeinit", "cfl", "theta",
    "1Dfriction", "dhlin", "depththresh", "momentumthresh", "drycheckoff", "multiriverfile", "SGCp", "SGCr",
    "SGCm", "SGCchan", "SGCs", "SGC2", "SGCn", "SGCa", "SGCbfh_mode", "SGCA_mode", "SGCvoutput", "SGC_enable",
    "SGCwidth", "SGCbed", "SGCcat_area", "SGCchangroup", "SGCchanprams", "SGCbank", "tstart", "gravity",
    "latlong", "dist_routing", "kill", "gzip", "log", "damfile", "dammask", "max_Froude", "saveint_max", "maxint",
    "chan_mask"};

// Compares whole records as raw memory, so a change to a field no test names is still noticed.
// This is stricter than comparing values: padding and the bytes after the end of a file name count
// too, and both sides must therefore start from identically filled records. The label in each
// message tells which of the four records differs.
void ExpectSameRecords(const Records& actual, const Records& expected, const std::string& what) {
  EXPECT_EQ(memcmp(&actual.f, &expected.f, sizeof(Fnames)), 0) << what << ": Fnames";
  EXPECT_EQ(memcmp(&actual.s, &expected.s, sizeof(States)), 0) << what << ": States";
  EXPECT_EQ(memcmp(&actual.p, &expected.p, sizeof(Pars)), 0) << what << ": Pars";
  EXPECT_EQ(memcmp(&actual.v, &expected.v, sizeof(Solver)), 0) << what << ": Solver";
}

}  // namespace

TEST(KeywordTable, NamesInMatchingOrder) {
  std::vector<std::string> table;
  // The table is read back by index and compared as a whole, so a missing, extra or moved name
  // fails. A new keyword needs its place in kTableOrder and a row in kCases.
  for (int k = 0; k < kKeywordCount; k++) table.push_back(KeywordName(k));
  const std::vector<std::string> expected(std::begin(kTableOrder), std::end(kTableOrder));
  EXPECT_EQ(table, expected);
}

TEST(KeywordTable, EachKeywordChangesExactlyItsFields) {
  std::set<std::string> covered;
  for (const KeywordCase& c : kCases) {
    // Both records start from the defaults; the keyword is applied to one and the hand-written
    // change to the other, so any stray side effect shows up as a difference.
    Records actual, expected;
    // binary_out and ascii_out print even at verbosity 0, so the output is swallowed to keep the
    // test log readable.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckParam(c.keyword, c.value, 1, &actual.f, &actual.s, &actual.p, &actual.v, 0, kFromParamFile), 1)
        << c.keyword;
    testing::internal::GetCapturedStdout();
    c.expect(&expected);
    ExpectSameRecords(actual, expected, c.keyword);
    covered.insert(c.keyword);
  }
  // Without this pass a keyword added to kTableOrder but forgotten in kCases would go untested.
  // The opposite slip is caught above, where CheckParam returns 0 for a name it does not know.
  for (const char* name : kTableOrder) EXPECT_TRUE(covered.count(name)) << "no case for " << name;
}

TEST(KeywordTable, MatchingIgnoresCaseAndNeedsTheWholeWord) {
  Records r;
  Apply(&r, "DEMFILE", "upper.asc");
  EXPECT_STREQ(r.f.DEMfile, "upper.asc");
  // The value ends at the first blank, so the rest of the line acts as a remark. The keyword is
  // matched here in lower case, although the table spells it DEMfile.
  Apply(&r, "demfile", "lower.asc extra words");
  EXPECT_STREQ(r.f.DEMfile, "lower.asc");
  // An untouched record supplies the default saveint to compare with, so the test does not depend
  // on its number.
  Records before;
  // Neither a shortened name nor one with a letter too many may match: DEMfil is not DEMfile, and
  // saveintx must not be taken for saveint and store 5.
  EXPECT_EQ(CheckParam("DEMfil", "x", 1, &r.f, &r.s, &r.p, &r.v, 0, 0), 0);
  EXPECT_EQ(CheckParam("saveintx", "5", 1, &r.f, &r.s, &r.p, &r.v, 0, 0), 0);
  EXPECT_EQ(r.p.saveint, before.p.saveint);
}

TEST(KeywordTable, LaterValueWinsAndEmptyNameKeepsThePrevious) {
  Records r;
  Apply(&r, "saveint", "10");
  Apply(&r, "saveint", "20");
  EXPECT_EQ(r.p.saveint, 20.0);
  Apply(&r, "stagefile", "a.stage");
  // Cleared by hand so that the check below can tell a flag set again by the second keyword from
  // one left over from the first.
  r.s.stagefile = 0;
  // A value of blanks counts as no name: the earlier file stays, yet the keyword still turns its
  // switch on.
  Apply(&r, "stagefile", "   ");
  EXPECT_STREQ(r.f.stagefile, "a.stage");
  EXPECT_EQ(r.s.stagefile, 1);  // side effect taken without a value
}

TEST(KeywordTable, CheckpointIntervalDefaultsToOneHour) {
  const struct {
    // The empty text stands for a keyword without a value, and "-v" for one followed directly by
    // the next option. Neither may be treated as a malformed number. Zero and negative intervals
    // fall back to one hour as well.
    const char* value;
    double hours;
  } cases[] = {{"", 1.0}, {"-v", 1.0}, {"-3", 1.0}, {"0", 1.0}, {"0.25", 0.25}};
  for (const auto& c : cases) {
    Records r;
    // Starting from 7 instead of the default proves that the one-hour fallback is really written
    // and not merely left in place.
    r.p.checkpoint_hours = 7.0;
    Apply(&r, "checkpoint", c.value);
    EXPECT_EQ(r.p.checkpoint_hours, c.hours) << "'" << c.value << "'";
    EXPECT_EQ(r.s.checkpoint, 1);
  }
}

TEST(KeywordTable, StartFileKindsExcludeEachOther) {
  Records r;
  Apply(&r, "binarystartfile", "a.bin");
  // The later keyword takes over completely: it replaces the shared file name and clears the
  // binary flag. Otherwise a text file would still be marked as binary.
  Apply(&r, "startfile", "b.asc");
  EXPECT_EQ(r.s.startfile, 1);
  EXPECT_EQ(r.s.binarystartfile, 0);
  EXPECT_STREQ(r.f.startfile, "b.asc");
}

TEST(KeywordTable, FormulationSwitchesFollowReadingOrder) {
  struct Expect {
    // The order of these members has to agree with the number lists in the cases and with the
    // initializer of got below, because both fill them by position.
    int adaptive, acceleration, adaptoff, Roe, Roe_slow, SGC;
  };
  const struct {
    // Later keywords undo only some earlier ones. acceleration clears adaptoff but not Roe; Roe
    // clears acceleration and Roe_slow but leaves SGC set; adaptoff clears neither acceleration
    // nor Roe. Pairs that stay set together, such as Roe followed by acceleration, are the ones
    // CheckParams refuses later.
    std::vector<const char*> keywords;
    Expect e;
  } cases[] = {
      {{}, {1, 0, 0, 0, 0, 0}},
      {{"acceleration", "adaptoff"}, {0, 1, 1, 0, 0, 0}},
      {{"adaptoff", "acceleration"}, {0, 1, 0, 0, 0, 0}},
      {{"acceleration", "Roe"}, {0, 0, 0, 1, 0, 0}},
      {{"Roe", "acceleration"}, {0, 1, 0, 1, 0, 0}},
      {{"Roe_slow", "Roe"}, {0, 0, 0, 1, 0, 0}},
      {{"Roe", "Roe_slow"}, {0, 0, 0, 1, 1, 0}},
      {{"Roe", "adaptoff"}, {0, 0, 1, 1, 0, 0}},
      {{"adaptoff", "SGC_enable"}, {0, 1, 0, 0, 0, 1}},
      {{"SGC_enable", "Roe"}, {0, 0, 0, 1, 0, 1}},
      {{"Roe", "SGCwidth"}, {0, 1, 0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    Records r;
    std::string names;
    for (const char* k : c.keywords) {
      // Only SGCwidth needs a file name, and among these keywords it alone starts with S and has w
      // as its fourth letter; SGC_enable has an underscore there. Testing the first letter first
      // keeps the other names out of the second comparison.
      Apply(&r, k, k[0] == 'S' && k[3] == 'w' ? "w.asc" : "");
      names += std::string(k) + " ";
    }
    const Expect got{r.s.adaptive, r.s.acceleration, r.s.adaptoff, r.s.Roe, r.s.Roe_slow, r.s.SGC};
    EXPECT_EQ(got.adaptive, c.e.adaptive) << names;
    EXPECT_EQ(got.acceleration, c.e.acceleration) << names;
    EXPECT_EQ(got.adaptoff, c.e.adaptoff) << names;
    EXPECT_EQ(got.Roe, c.e.Roe) << names;
    EXPECT_EQ(got.Roe_slow, c.e.Roe_slow) << names;
    EXPECT_EQ(got.SGC, c.e.SGC) << names;
  }
}

TEST(KeywordTable, MessagesDependOnVerbosityAndOrigin) {
  const struct {
    const char* keyword;
    const char* value;
    // At verbosity 0 most keywords are silent. The exceptions in these rows are the two raster
    // format messages, the cfl warning from the command line and the report of a mistyped keyword.
    int verbose;
    // The origin changes the wording, and some notes appear only for the command line, such as the
    // reset of the results root name. A value from the parameter file then prints just its echo.
    int origin;
    // The complete output, compared exactly, including blank lines and trailing spaces. The echo
    // uses the spelling of the table, so DAMMASK comes back as dammask.
    const char* out;
  } cases[] = {
      {"binary_out", "", 0, kFromParamFile, "Using binary raster output\n"},
      {"ascii_out", "", 0, kFromParamFile, "Using ascii raster output\n"},
      {"kill", "2", 0, kFromParamFile, ""},
      {"kill", "2", 1, kFromParamFile,
       "kill = 2.000\n\n***** WARNING: Simulation will be killed after 2.00 hours *****\n"},
      {"resroot", "r2", 1, kFromParamFile, "resroot = r2\n"},
      {"resroot", "r2", 1, kFromCommandLine, "resroot = r2\nResults root name reset by command line: r2\n"},
      {"resroot", "r2", 0, kFromCommandLine, ""},
      {"fpfric", "0.05", 1, kFromCommandLine,
       "fpfric = 0.050\nFloodplain friction reset by command line: 0.050000\n"},
      {"cfl", "0.5", 0, kFromCommandLine, "WARNING: CFL value changed on command line but acceleration version off\n"},
      {"cfl", "0.5", 0, kFromParamFile, ""},
      {"cfl", "0.5", 1, kFromParamFile, "cfl = 0.500\ncfl changed to 0.500000 \n"},
      {"cfl", "0.5", 1, kFromCommandLine,
       "cfl = 0.500\nWARNING: CFL value changed on command line but acceleration version off\n"
       "cfl changed to 0.500000 (Command Line)\n"},
      {"theta", "0.6", 0, kFromCommandLine, ""},
      {"theta", "0.6", 1, kFromCommandLine,
       "theta = 0.600\nWARNING: theta value changed on command line but acceleration version off\n"
       "theta changed to 0.600000 (Command Line)\n"},
      {"damfile", "d.dam", 1, kFromParamFile, "damfile = d.dam\nDam file set by par file: d.dam\n"},
      {"DAMMASK", "m.asc", 1, kFromCommandLine, "dammask = m.asc\nDam mask set by command line: m.asc\n"},
      {"SGCA_mode", "", 1, kFromParamFile, "SGCA_mode\nUsing sub-grid parameter p as bank full area\n"},
      {"SGC_enable", "", 1, kFromParamFile, "SGC_enable\nUsing sub-grid channels and acceleration formulation\n"},
      {"gzip", "", 1, kFromParamFile, "gzip\n\nOutput will be compressed using Gzip\n"},
      {"ascheader", "h.txt", 1, kFromParamFile, "ascheader = h.txt\n"},
      {"SGCchan", "2", 1, kFromParamFile, "SGCchan = 2\nSGC channel changed to 2 \n"},
      {"SGCp", "0.5", 1, kFromParamFile, "SGCp = 0.500\nSGC exponent changed to 0.50000 \n"},
      // A mistyped keyword is said whatever the verbosity, with where it came from.
      {"nosuchword", "1", 1, kFromParamFile, "WARNING: Unknown parameter ignored: nosuchword. (parameter file line 7)\n"},
      {"nosuchword", "1", 0, kFromParamFile, "WARNING: Unknown parameter ignored: nosuchword. (parameter file line 7)\n"},
      {"accelleration", "", 0, kFromCommandLine,
       "WARNING: Unknown parameter ignored: accelleration. (command line argument 7)\n"},
      // A negative number after a keyword is its value, offered again.
      {"600", "run.par", 0, kFromCommandLine, ""},
      {"600", "run.par", 1, kFromCommandLine, "Unknown parameter ignored: 600.\n"},
      {"v", "", 1, kFromCommandLine, ""},
  };
  for (const auto& c : cases) {
    // Every row starts from fresh records, so acceleration is off throughout, and the cfl and
    // theta warnings in the expected text rely on that.
    Records r;
    EXPECT_EQ(Output(&r, c.keyword, c.value, c.verbose, c.origin), c.out)
        << c.keyword << " verbose " << c.verbose << " origin " << c.origin;
  }
}

// In verbose mode every keyword prints the value reader's echo and then its
// own message; those marked for the command line stay silent from the file.
TEST(KeywordTable, EveryOwnMessageAfterTheEcho) {
  const struct {
    const char* keyword;
    const char* value;
    int origin;
    // The echo depends on the kind of value: a switch prints its name alone, a decimal has three
    // places and an integer has none. The keyword's own message may show the same number with more
    // places, as in "SGCr = 0.200" followed by 0.20000.
    const char* out;
  } cases[] = {
      {"binarystartfile", "s.bin", kFromParamFile, "binarystartfile = s.bin\nUsing binary startfile\n"},
      {"startelev", "", kFromParamFile, "startelev\nUsing water surface elevations for restart\n"},
      {"dirroot", "out", kFromParamFile, "dirroot = out\n"},
      {"dirroot", "out", kFromCommandLine, "dirroot = out\nOutput folder set by command line: out\n"},
      {"dir", "out", kFromCommandLine, "dir = out\nOutput folder set by command line: out\n"},
      {"nfp", "0.05", kFromParamFile, "nfp = 0.050\n"},
      {"nfp", "0.05", kFromCommandLine, "nfp = 0.050\nFloodplain friction reset by command line: 0.050000\n"},
      {"qlimfact", "2", kFromParamFile, "qlimfact = 2.000\nRelaxing Q limit by factor x2.000000 \n\n"},
      {"ts_multiple", "3", kFromParamFile,
       "ts_multiple = 3\nRunning channel at x3 multiples of floodplain timestep\n\n"},
      {"SGCmanningfile", "sn.asc", kFromParamFile, "SGCmanningfile = sn.asc\nSGC Manning file sn.asc\n"},
      {"weirfile", "w.txt", kFromParamFile, "weirfile = w.txt\n"},
      {"weirfile", "w.txt", kFromCommandLine, "weirfile = w.txt\nWeir file set by command line: w.txt\n"},
      {"weir", "w.txt", kFromCommandLine, "weir = w.txt\nWeir file set by command line: w.txt\n"},
      {"ch_dynamic", "", kFromParamFile,
       "ch_dynamic\nFull dynamic steady state channel solver turned on for initial solution\n"},
      {"dynsw", "", kFromParamFile, "dynsw\nFull dynamic steady state channel solver turned on for initial solution\n"},
      {"adaptoff", "", kFromParamFile, "adaptoff\nUsing Qlim formulation for floodplain flow\n"},
      {"acceleration", "", kFromParamFile, "acceleration\n\nUsing acceleration formulation for floodplain flow\n"},
      {"hazard", "", kFromParamFile, "hazard\n\nHazard mode on\n"},
      {"Roe", "", kFromParamFile, "Roe\n\nUsing Roe formulation for floodplain flow\n"},
      {"Roe_slow", "", kFromParamFile, "Roe_slow\n\nUsing Roe formulation for floodplain flow\n"},
      {"diffusive", "", kFromParamFile, "diffusive\n\nUsing diffusive solver for channel flow\n"},
      {"resettimeinit", "300", kFromParamFile,
       "resettimeinit = 300.000\n\n Time of initial inundation will be reset at 300.000000 seconds\n"},
      {"1Dfriction", "", kFromParamFile, "1Dfriction\nUsing the 1D version of the friction term\n"},
      {"dhlin", "0.02", kFromParamFile, "dhlin = 0.020\n"},
      {"dhlin", "0.02", kFromCommandLine, "dhlin = 0.020\ndhlin value reset by command line: 0.020000\n"},
      {"depththresh", "0.002", kFromParamFile, "depththresh = 0.002\nDepth threshold changed to 0.002000 \n"},
      {"momentumthresh", "0.02", kFromParamFile,
       "momentumthresh = 0.020\nMomentum threshold changed to 0.020000 \n"},
      {"drycheckoff", "", kFromParamFile, "drycheckoff\nDryCheck is off\n"},
      {"multiriverfile", "r.txt", kFromParamFile, "multiriverfile = r.txt\n\nMultiple river mode selected\n"},
      {"SGCr", "0.2", kFromParamFile, "SGCr = 0.200\nSGC multiplier changed to 0.20000 \n"},
      {"SGCm", "1.2", kFromParamFile, "SGCm = 1.200\nSGC meander coefficient changed to 1.20000 \n"},
      {"SGCs", "3", kFromParamFile, "SGCs = 3.000\nSGCs changed to 3.00000 \n"},
      {"SGC2", "4", kFromParamFile, "SGC2 = 4.000\nSGC2 changed to 4.00000 \n"},
      {"SGCn", "0.04", kFromParamFile, "SGCn = 0.040\nSGCn changed to 0.04000 \n"},
      {"SGCa", "0.5", kFromParamFile, "SGCa = 0.500\nSGCa changed to 0.50000 \n"},
      {"SGCbfh_mode", "", kFromParamFile, "SGCbfh_mode\nUsing sub-grid parameter p as bank full depth\n"},
      {"SGCvoutput", "", kFromParamFile, "SGCvoutput\nOutput sub-grid channel velocity\n"},
      {"SGCwidth", "w.asc", kFromParamFile, "SGCwidth = w.asc\nUsing sub-grid channels and acceleration formulation\n"},
      {"SGCbed", "b.asc", kFromParamFile, "SGCbed = b.asc\nSGC bed elevation read\n"},
      {"SGCcat_area", "c.asc", kFromParamFile, "SGCcat_area = c.asc\nSGC catchment area read\n"},
      {"SGCchangroup", "g.asc", kFromParamFile, "SGCchangroup = g.asc\nSGC channel type\n"},
      {"SGCchanprams", "p.txt", kFromParamFile, "SGCchanprams = p.txt\nSGC channel parameters\n"},
      {"tstart", "600", kFromParamFile, "tstart = 600.000\nSimulation start time changed to 600.000000 \n"},
      {"gravity", "9.81", kFromParamFile, "gravity = 9.810\nSimulation gravity changed to 9.810000 \n"},
      {"latlong", "", kFromParamFile, "latlong\nLat-Long coordinate system on.\n"},
      {"dist_routing", "", kFromParamFile, "dist_routing\nUsing slope dependent routing velocity.\n"},
      {"damfile", "d.dam", kFromCommandLine, "damfile = d.dam\nDam file set by command line: d.dam\n"},
      {"dammask", "m.asc", kFromParamFile, "dammask = m.asc\nDam mask set by par file: m.asc\n"},
      {"max_Froude", "0.9", kFromParamFile, "max_Froude = 0.900\nLocal inertia max V changed to Froude 0.90000 \n"},
      {"saveint_max", "", kFromParamFile, "saveint_max\nOutput and reset max at save interval\n"},
      {"maxint", "3600", kFromParamFile, "maxint = 3600.000\nOutput and reset max at maxint interval\n"},
      {"chan_mask", "c.asc", kFromParamFile, "chan_mask = c.asc\nChannel mask set by par file: c.asc\n"},
      {"chan_mask", "c.asc", kFromCommandLine, "chan_mask = c.asc\nChannel mask set by command line: c.asc\n"},
      // Keywords without a message of their own print the echo only.
      {"overpass", "900", kFromCommandLine, "overpass = 900.000\n"},
      {"porfile", "p.por", kFromParamFile, "porfile = p.por\n"},
      {"checkpoint", "", kFromParamFile, "checkpoint = 1.000\n"},
      {"stagefile", "s.txt", kFromCommandLine, "stagefile = s.txt\n"},
      {"ts_multiple", "-2", kFromCommandLine,
       "ts_multiple = -2\nRunning channel at x-2 multiples of floodplain timestep\n\n"},
  };
  for (const auto& c : cases) {
    Records r;
    // Verbosity is fixed at 1, as the echo is printed only then. The row with ts_multiple -2 shows
    // that reading a value does not judge its range; limits are enforced separately in
    // CheckValues. An empty checkpoint value echoes the one-hour fallback.
    EXPECT_EQ(Output(&r, c.keyword, c.value, 1, c.origin), c.out) << c.keyword << " origin " << c.origin;
  }
}

TEST(KeywordTable, CflWarningOnlyWithoutAcceleration) {
  Records r;
  // Has to come before cfl: the warning looks at the switch as it stands when cfl is read, not at
  // the final choice of formulation.
  Apply(&r, "acceleration", "");
  EXPECT_EQ(Output(&r, "cfl", "0.3", 0, kFromCommandLine), "");
}

TEST(KeywordTable, GravityKeepsOneValuePerRun) {
  Records r;
  Apply(&r, "gravity", "9.81");
  // The value given is stored unchanged, so an exact comparison is right. The derived 1 / (2 *
  // 9.81), about 0.05097, is compared with a small tolerance because its last bits depend on how
  // the division is written.
  EXPECT_EQ(r.v.g, 9.81);
  EXPECT_DOUBLE_EQ(r.v.inv_2g, 1.0 / (2.0 * 9.81));
}

TEST(ValueReaders, MalformedValuesEndTheRunNamingKeywordAndLine) {
  const struct {
    // The error message repeats the keyword as the user typed it, shown by Saveint, unlike the
    // verbose echo, which uses the spelling of the table.
    const char* keyword;
    // A number must fill the whole word, so "10abc" and "2h" fail instead of being read as 10 and
    // 2. Results that cannot be represented fail as well: 1e999 exceeds a double, and 99999999999
    // exceeds the 32-bit limit of 2147483647. The text "nan" is refused although the C library can
    // parse it.
    const char* value;
    const char* message;
  } cases[] = {
      {"massint", "abc", "error reading decimal param massint line: 7\n"},
      {"massint", "", "error reading decimal param massint line: 7\n"},
      {"massint", "10abc", "error reading decimal param massint line: 7\n"},
      {"Saveint", "1e999", "error reading decimal param Saveint line: 7\n"},
      {"sim_time", "nan", "error reading decimal param sim_time line: 7\n"},
      {"ts_multiple", "2.5", "error reading integer param ts_multiple line: 7\n"},
      {"ts_multiple", "99999999999", "error reading integer param ts_multiple line: 7\n"},
      {"ts_multiple", "", "error reading integer param ts_multiple line: 7\n"},
      {"checkpoint", "2h", "error reading decimal param checkpoint"},
  };
  for (const auto& c : cases) {
    Records r;
    // The message goes to standard output; the child sends it to the error
    // stream where the death test can see it.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Apply(&r, c.keyword, c.value);
        },
        testing::ExitedWithCode(255), c.message)
        << c.keyword << " '" << c.value << "'";
  }
}

TEST(ValueReaders, NumbersAcceptSignsExponentsAndIntegerBases) {
  const struct {
    // The prefix selects the base: 0x1F is 16 + 15 = 31 and 010 is octal, giving 8 and not 10. The
    // carriage return in the last row is what remains of a line ending when a file written on
    // Windows is read elsewhere; it must not make the number malformed.
    const char* value;
    int32_t expected;
  } ints[] = {{"12", 12}, {"-4", -4}, {"+7", 7}, {"0x1F", 31}, {"010", 8}, {"5\r", 5}};
  for (const auto& c : ints) {
    // Reset for each row, so a reader that stored nothing could not pass on the result of the row
    // before.
    int32_t got = 0;
    EXPECT_EQ(read_integer_param("n", 1, c.value, "n", &got, 0), 1);
    EXPECT_EQ(got, c.expected) << c.value;
  }
  double d = 0;
  // Leading blanks are skipped and reading stops at the blank after the number. Trailing words are
  // therefore harmless, while letters attached to the number are an error.
  EXPECT_EQ(read_numeric_param("x", 1, "  -1.5e-3 trailing words", "x", &d, 0), 1);
  EXPECT_EQ(d, -1.5e-3);
  // When the two names differ, the reader returns 0 and leaves the destination alone, so the
  // -1.5e-3 from the previous call must still be there. This is what allows one keyword to be
  // offered to several readers in turn.
  EXPECT_EQ(read_numeric_param("x", 1, "1", "y", &d, 0), 0);
  EXPECT_EQ(d, -1.5e-3);
}

TEST(ValueReaders, FileNamesUpTo254Characters) {
  // The longest accepted name and the shortest refused one, a single character apart. With its
  // terminating null the accepted name takes up 255 bytes of the buffer.
  const std::string ok(254, 'a'), too_long(255, 'b');
  char dest[kNameBufferSize] = "";
  EXPECT_EQ(read_string_param("DEMfile", 3, ok.c_str(), "DEMfile", dest, 0), 1);
  // Comparing the full text shows that a name at the limit is stored without being cut short.
  EXPECT_EQ(std::string(dest), ok);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read_string_param("DEMfile", 3, too_long.c_str(), "DEMfile", dest, 0);
      },
      testing::ExitedWithCode(255), "file name too long DEMfile line: 3 max \\(255\\)");
}
