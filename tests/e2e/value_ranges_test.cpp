// Value ranges through the program: a keyword or file value outside its
// sound range ends the run at load, naming the keyword or file, the value
// and the range, before any result is written; the neighbouring values that
// a model may use run to their end time with finite results; a step that
// collapses in the sub-grid loop ends the run as in the classic loop.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"

using testutil::FileExists;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The run kinds of the cases: the classic plane, the sub-grid channel, the
// classic river and the sub-grid dam.
enum Kind { kPlane, kSubGrid, kRiver, kDam };

// A plane of 6 x 4 cells of 10 m falling 0.1 m per cell to the east.  The
// classic plane is fed with 0.5 m2/s along its west edge; the sub-grid run
// has a channel 3 m wide along row 1 (banks at the terrain) fed with
// 1 m3/s at its west end; the river runs along row 1 from a QFIX of 1 m3/s
// to a FREE foot, 2 m wide, its bed 0.5 m below the terrain.  Every run
// drains freely to the east.
struct Folder {
  TempDir dir;
  Folder() {
    std::vector<double> dem(24), width(24, 0.0);
    for (int c = 0; c < 24; c++) {
      dem[c] = 1.0 - 0.1 * (c % 6);
      if (c / 6 == 1) width[c] = 3.0;
    }
    Put("dem.asc", testutil::AsciiRaster(6, 4, 0, 0, 10, dem));
    Put("width.asc", testutil::AsciiRaster(6, 4, 0, 0, 10, width));
    Put("bank.asc", testutil::AsciiRaster(6, 4, 0, 0, 10, dem));
    Put("plane.bci", "W 0 40 QFIX 0.5\nE 0 40 FREE\n");
    Put("point.bci", "P 5 25 QFIX 1.0\nE 0 40 FREE\n");
    Put("free.bci", "E 0 40 FREE\n");
    Put("r.river", "2\n5 25 2 0.03 0.5 QFIX 1\n55 25 2 0.03 0.0 FREE -1\n");
    Put("d.dam", "1\n1 1000 100 95 10 0 1.7 100 0 0 5 5\n");
    Put("mask.asc", testutil::AsciiRaster(6, 4, 0, 0, 10, std::vector<double>(24, 0.0)));
  }
  void Put(const std::string& name, const std::string& text) const { WriteFile(dir.File(name), text); }
  RunResult Run(Kind kind, const std::string& extra, std::vector<std::string> args = {}) const {
    const char* base[] = {
        "bcifile plane.bci\nacceleration\n",
        "bcifile point.bci\nSGCwidth width.asc\nSGCbank bank.asc\nfpfric 0.03\n",
        "bcifile free.bci\nriverfile r.river\nacceleration\nfpfric 0.03\n",
        "bcifile point.bci\nSGCwidth width.asc\nSGCbank bank.asc\ndamfile d.dam\ndammask mask.asc\n",
    };
    Put("run.par", std::string("DEMfile dem.asc\nsim_time 60\nsaveint 30\nmassint 10\n") + base[kind] + extra);
    args.push_back("run.par");
    return testutil::RunTidewell(args, dir.path, kEnv);
  }
};

// A raster of the plane's size whose value at cell 7 is the given word.
std::string RasterWith(const std::string& word, double other) {
  std::string text = "ncols 6\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  for (int c = 0; c < 24; c++) text += (c == 7 ? word : std::to_string(other)) + (c % 6 == 5 ? "\n" : " ");
  return text;
}

struct Rejected {
  const char* name;
  Kind kind;
  std::string extra;                                       // parameter lines
  std::vector<std::pair<std::string, std::string>> files;  // written beside the inputs
  std::string message;
  std::vector<std::string> args = {};  // before the parameter file
};

std::vector<Rejected> RejectedCases() {
  const std::string river_head = "2\n5 25 2 0.03 0.5 QFIX 1\n";
  return {
      // Steps that cannot reach the end time, or pour days of inflow into one step.
      {"initial_tstep 1e-300", kPlane, "initial_tstep 1e-300\n", {},
       "ERROR: initial_tstep must be at least 1e-9 of the simulated time, 6e-08 s (given 1e-300)"},
      {"sub-grid initial_tstep 1e-300", kSubGrid, "initial_tstep 1e-300\n", {},
       "ERROR: initial_tstep must be at least 1e-9 of the simulated time"},
      {"sub-grid initial_tstep 1e300", kSubGrid, "initial_tstep 1e300\n", {},
       "ERROR: initial_tstep must be below 1e6 s (given 1e+300)"},
      {"initial_tstep 1e6", kPlane, "initial_tstep 1e6\n", {}, "ERROR: initial_tstep must be below 1e6 s"},
      {"SGCm 1e-9", kSubGrid, "SGCm 1e-9\n", {}, "ERROR: SGCm must be at least 0.001 (given 1e-09)"},
      {"cfl 1e-9", kSubGrid, "cfl 1e-9\n", {}, "ERROR: cfl must be at least 0.001 (given 1e-09)"},
      {"meander coefficient 1e-9 in the class file", kSubGrid,
       "SGCchangroup group.asc\nSGCchanprams classes.txt\n",
       {{"group.asc", RasterWith("0", 0)}, {"classes.txt", "1\n0 1 0.78 0.12 2 0.035 1e-9\n"}},
       "ERROR: the factor of the sub-grid step, cfl 0.7 times the smallest meander coefficient in use 1e-09"},
      {"cfl 0.01 with SGCm 0.05", kSubGrid, "cfl 0.01\nSGCm 0.05\n", {},
       "ERROR: the factor of the sub-grid step, cfl 0.01 times the smallest meander coefficient in use 0.05 (SGCm or "
       "the m of a class of the channel parameter file), must be at least 0.001 (given 0.0005)"},
      // Values no physics allows.
      {"max_Froude -1", kSubGrid, "max_Froude -1\n", {}, "ERROR: max_Froude must be greater than 0 (given -1)"},
      {"max_Froude 0", kSubGrid, "max_Froude 0\n", {}, "ERROR: max_Froude must be greater than 0 (given 0)"},
      {"routingspeed -1", kSubGrid, "routingspeed -1\n", {}, "ERROR: routingspeed must be greater than 0 (given -1)"},
      {"dhlin 0", kPlane, "dhlin 0\n", {}, "ERROR: dhlin must be greater than 0 (given 0)"},
      {"qlimfact -1", kPlane, "qlimfact -1\n", {}, "ERROR: qlimfact must be greater than 0 (given -1)"},
      {"infiltration below 0", kPlane, "infiltration -1e-6\n", {},
       "ERROR: infiltration must not be negative (given -1e-06)"},
      {"fpfric 1e300", kPlane, "fpfric 1e300\n", {}, "ERROR: fpfric must be below 1e6 (given 1e+300)"},
      {"SGCn -0.035", kSubGrid, "SGCn -0.035\n", {}, "ERROR: SGCn must lie in [0, 1e6) (given -0.035)"},
      {"Manning's n 1e300 in the raster", kPlane, "manningfile n.asc\n", {{"n.asc", RasterWith("1e300", 0.03)}},
       "ERROR: manningfile: Manning's n 1e+300 at column 2, row 2"},
      {"sub-grid Manning's n 1e300 in the raster", kSubGrid, "SGCmanningfile n.asc\n",
       {{"n.asc", RasterWith("1e300", 0.03)}}, "ERROR: SGCmanningfile: Manning's n 1e+300 at column 2, row 2"},
      {"Manning's n 1e300 of a channel class", kSubGrid, "SGCchangroup group.asc\nSGCchanprams classes.txt\n",
       {{"group.asc", RasterWith("0", 0)}, {"classes.txt", "1\n0 1 0.78 0.12 2 1e300 1\n"}},
       "ERROR: channel class 0 has Manning's n 1e+300; it must lie in [0, 1e6)"},
      {"SGCp 1e300", kSubGrid, "SGCp 1e300\n", {},
       "ERROR: the sub-grid channel at column 1, row 2 (counted from 1 at the north-west corner) gets the bed -inf"},
      {"bank-full depth 1e6 (SGCbfh_mode)", kSubGrid, "SGCbfh_mode\nSGCp 1e6\n", {},
       "ERROR: the sub-grid channel at column 1, row 2"},
      {"channel width 1e300", kSubGrid, "SGCwidth wide.asc\n", {{"wide.asc", RasterWith("1e300", 0)}},
       "ERROR: the sub-grid channel at column 2, row 2 (counted from 1 at the north-west corner) gets the bed "
       "-1.2e+233 and the bank-full depth 1.2e+233 m from its width 1e+300 m"},
      // The magnitude limit of levels, flows and depths.
      {"ch_start_h -2", kRiver, "ch_start_h -2\n", {}, "ERROR: ch_start_h must lie in [0, 1e6) m (given -2)"},
      {"ch_start_h 1e7", kRiver, "ch_start_h 1e7\n", {}, "ERROR: ch_start_h must lie in [0, 1e6) m (given 1e+07)"},
      {"river QFIX 1e6", kRiver, "riverfile q.river\n",
       {{"q.river", "2\n5 25 2 0.03 0.5 QFIX 1e6\n55 25 2 0.03 0.0 FREE -1\n"}},
       "ERROR: river file q.river, segment 0, point 0: QFIX value 1e+06 must be below 1e6 in magnitude"},
      {"river HFIX 1e7", kRiver, "riverfile h.river\n", {{"h.river", river_head + "55 25 2 0.03 0.0 HFIX 1e7\n"}},
       "ERROR: river file h.river, segment 0, point 1: HFIX value 1e+07 must be below 1e6 in magnitude"},
      {"river QVAR series 1e30", kRiver, "riverfile v.river\nbdyfile v.bdy\n",
       {{"v.river", "2\n5 25 2 0.03 0.5 QVAR up\n55 25 2 0.03 0.0 FREE -1\n"},
        {"v.bdy", "title\nup\n2 seconds\n1 0\n1e30 100\n"}},
       "ERROR: bdyfile v.bdy: QVAR series up of river segment 0 value 1e+30 must be below 1e6 in magnitude"},
      {"dam Initial_H 1e6", kDam, "damfile big.dam\n", {{"big.dam", "1\n1 1000 100 1e6 10 0 1.7 100 0 0 5 5\n"}},
       "ERROR: dam 1 of the dam file: Initial_H 1e+06 must be below 1e6 in magnitude"},
      // River sections.
      {"river width 1e-8", kRiver, "riverfile w.river\n", {{"w.river", river_head + "55 25 1e-8 0.03 0.0 FREE -1\n"}},
       "ERROR: river file w.river, segment 0, point 1: width 1e-08 must lie in [0.01, 1e6) m"},
      {"river width 1e-300", kRiver, "riverfile w.river\n",
       {{"w.river", "2\n5 25 1e-300 0.03 0.5 QFIX 1\n55 25 2 0.03 0.0 FREE -1\n"}},
       "ERROR: river file w.river, segment 0, point 0: width 1e-300 must lie in"},
      {"river width below 0", kRiver, "riverfile w.river\n", {{"w.river", river_head + "55 25 -2 0.03 0.0 FREE -1\n"}},
       "ERROR: river file w.river, segment 0, point 1: width -2 must lie in"},
      {"-nch 1e300", kRiver, "", {}, "ERROR: channel friction -nch must be greater than 0 and below 1e6 (given 1e+300)",
       {"-nch", "1e300"}},
      {"river n 0", kRiver, "riverfile n.river\n", {{"n.river", river_head + "55 25 2 0 0.0 FREE -1\n"}},
       "ERROR: river file n.river, segment 0, point 1: Manning's n 0 must be above 0 and below 1e6"},
      // A count that the file cannot hold is refused before anything is allocated for it.
      {"two billion channel classes in three lines", kSubGrid, "SGCchangroup group.asc\nSGCchanprams classes.txt\n",
       {{"group.asc", RasterWith("0", 0)},
        {"classes.txt", "2000000000\n0 1 0.78 0.12 2 0.035 1\n1 1 0.78 0.12 2 0.035 1\n2 1 0.78 0.12 2 0.035 1\n"}},
       "ERROR: the channel parameter file gives 2000000000 channel classes but holds only"},
  };
}

}  // namespace

TEST(ValueRanges, OutOfRangeValuesEndTheRunAtLoad) {
  for (const Rejected& c : RejectedCases()) {
    Folder f;
    for (const auto& file : c.files) f.Put(file.first, file.second);
    const RunResult r = f.Run(c.kind, c.extra, c.args);
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.out;
    EXPECT_TRUE(Contains(r.out, c.message)) << c.name << "\n" << r.out;
    EXPECT_TRUE(Contains(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_FALSE(FileExists(f.dir.File("res.mass"))) << c.name;
  }
}

TEST(ValueRanges, AZeroByteInsideARasterValueIsNotANumber) {
  const struct {
    const char* name;
    Kind kind;
    std::string extra;
    std::string file;  // the raster that holds the bad value
    double other;      // the value of its other cells
  } rasters[] = {
      {"terrain", kPlane, "DEMfile bad.asc\n", "bad.asc", 1.0},
      {"start depths", kPlane, "startfile bad.asc\n", "bad.asc", 0.0},
      {"Manning's n", kPlane, "manningfile bad.asc\n", "bad.asc", 0.03},
      {"rain mask", kPlane, "rainfall rain.txt\nrainfallmask bad.asc\n", "bad.asc", 1.0},
      {"channel width", kSubGrid, "SGCwidth bad.asc\n", "bad.asc", 0.0},
      {"channel banks", kSubGrid, "SGCbank bad.asc\n", "bad.asc", 1.0},
      {"sub-grid Manning's n", kSubGrid, "SGCmanningfile bad.asc\n", "bad.asc", 0.03},
      {"dam mask", kDam, "dammask bad.asc\n", "bad.asc", 0.0},
  };
  for (const auto& k : rasters) {
    for (const std::string& word : {std::string("1\0" "2", 3), std::string("7\0junk", 6)}) {
      Folder f;
      f.Put("rain.txt", "rain\n2 seconds\n0 0\n0 100\n");
      f.Put(k.file, RasterWith(word, k.other));
      const RunResult r = f.Run(k.kind, k.extra);
      EXPECT_EQ(r.status, 255) << k.name << "\n" << r.out;
      EXPECT_TRUE(Contains(r.out, "ERROR: raster value is not a number")) << k.name << "\n" << r.out;
      EXPECT_FALSE(FileExists(f.dir.File("res.mass"))) << k.name;
    }
  }
}

TEST(ValueRanges, AZeroByteInsideAValueOfAnInputFileIsRefused) {
  const struct {
    const char* name;
    Kind kind;
    std::string extra;
    std::string file, text;
    std::string message;
  } cases[] = {
      {"parameter line", kPlane, std::string("fpfric 0.03") + '\0' + "7\n", "", "",
       "Parameter line holds a zero byte line: "},
      {"series sample", kPlane, "bcifile v.bci\nbdyfile z.bdy\n", "z.bdy",
       std::string("title\nflood\n2 seconds\n1 0\n1 60") + '\0' + "junk\n",
       "Invalid Time Series z.bdy: a sample line needs a value and a time"},
      {"river width", kRiver, "riverfile z.river\n", "z.river",
       std::string("2\n5 25 2") + '\0' + "9 0.03 0.5 QFIX 1\n55 25 2 0.03 0.0 FREE -1\n",
       "ERROR: river file z.river, segment 0, point 0: "},
      {"channel class", kSubGrid, "SGCchangroup group.asc\nSGCchanprams z.txt\n", "z.txt",
       std::string("1\n0 1 0.78") + '\0' + "9 0.12\n", "ERROR: the line of channel class 0 holds a zero byte"},
      {"dam line", kDam, "damfile z.dam\n", "z.dam", std::string("1\n1 1000 100 95") + '\0' + "9 10 0 1.7 100 0 0 5 5\n",
       "ERROR: the line of dam 1 of the dam file holds a zero byte"},
  };
  for (const auto& c : cases) {
    Folder f;
    f.Put("group.asc", RasterWith("0", 0));
    f.Put("v.bci", "W 0 40 QVAR flood\nE 0 40 FREE\n");
    if (!c.file.empty()) f.Put(c.file, c.text);
    const RunResult r = f.Run(c.kind, c.extra);
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.out;
    EXPECT_TRUE(Contains(r.out, c.message)) << c.name << "\n" << r.out;
    EXPECT_FALSE(FileExists(f.dir.File("res.mass"))) << c.name;
  }
}

TEST(ValueRanges, SubGridStepCollapseEndsTheRunAsInTheClassicLoop) {
  // With gravity 1e300 the wave speed of the 1 m3/s in the channel is
  // about 1e150 m/s: after the first step of 10 s on the dry start, the
  // next step of some 1e-149 s cannot move the clock past 10 s.
  Folder f;
  const RunResult r = f.Run(kSubGrid, "gravity 1e300\ninitial_tstep 10\ncheckpoint 1\n");
  EXPECT_EQ(r.status, 255) << r.out;
  for (const std::string* stream : {&r.out, &r.err})
    EXPECT_TRUE(Contains(*stream, "ERROR: time step collapsed to ")) << *stream;
  double step = 0.0, t = 0.0;
  const size_t at = r.out.find("ERROR: time step collapsed to ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(sscanf(r.out.c_str() + at, "ERROR: time step collapsed to %lf s at t = %lf s", &step, &t), 2) << r.out;
  EXPECT_LT(step, 1e-140);
  EXPECT_DOUBLE_EQ(t, 10.0);
  int col = 0, row = 0;
  const size_t named = r.out.find("limited by the cell at column ");
  ASSERT_NE(named, std::string::npos) << r.out;
  ASSERT_EQ(sscanf(r.out.c_str() + named, "limited by the cell at column %d, row %d", &col, &row), 2);
  EXPECT_TRUE(col >= 1 && col <= 6 && row >= 1 && row <= 4) << r.out;
  const size_t last = r.out.find_last_not_of('\n');
  const size_t line = r.out.rfind('\n', last);
  EXPECT_EQ(r.out.compare(line + 1, 63, "ERROR: results are incomplete: the time step collapsed at t = 1"), 0) << r.out;
  // The end-of-run rasters keep what the run reached; the balance line of
  // the first step, at 10 s, is the last.
  EXPECT_TRUE(FileExists(f.dir.File("res.max")));
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(f.dir.File("res.mass"));
  ASSERT_FALSE(mass.empty());
  EXPECT_LE(mass.back().steps, 2);
}

namespace {

// Every ASCII raster of the folder: names of those that are unreadable or
// hold a value that is not finite.
std::vector<std::string> NonFiniteRasters(const std::string& folder) {
  std::vector<std::string> bad;
  for (const auto& file : testutil::FolderBytes(folder)) {
    if (file.second.compare(0, 5, "ncols") != 0) continue;
    int ncols = 0, nrows = 0;
    std::vector<double> values;
    if (!testutil::ReadAsciiRaster(folder + "/" + file.first, &ncols, &nrows, &values) ||
        std::any_of(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }))
      bad.push_back(file.first);
  }
  return bad;
}

}  // namespace

TEST(ValueRanges, NeighbouringValuesRunToTheirEndWithFiniteResults) {
  const struct {
    const char* name;
    Kind kind;
    std::string extra;
    double sim_time;
  } runs[] = {
      {"initial_tstep 1e-3", kPlane, "initial_tstep 1e-3\nsim_time 2\nmassint 0.5\n", 2},
      {"sub-grid initial_tstep 1e-3", kSubGrid, "initial_tstep 1e-3\nsim_time 2\nmassint 0.5\n", 2},
      {"cfl 0.001", kPlane, "cfl 0.001\nsim_time 2\nmassint 0.5\n", 2},
      {"SGCm 0.002", kSubGrid, "SGCm 0.002\ncfl 0.5\nsim_time 2\nmassint 0.5\n", 2},
      {"cfl 0.01 and SGCm 0.05 in a classic run", kPlane, "cfl 0.01\nSGCm 0.05\nsim_time 2\nmassint 0.5\n", 2},
      {"max_Froude 0.5", kSubGrid, "max_Froude 0.5\n", 60},
      {"fpfric 10", kPlane, "fpfric 10\n", 60},
      {"fpfric 0", kPlane, "fpfric 0\n", 60},
      {"routingspeed 0.01", kPlane, "routing\nroutingspeed 0.01\n", 60},
      {"SGCp 2", kSubGrid, "SGCp 2\n", 60},
      {"ch_start_h 0", kRiver, "ch_start_h 0\n", 60},
      {"river 0.5 m wide", kRiver, "riverfile narrow.river\nch_start_h 0.3\n", 60},
  };
  for (const auto& c : runs) {
    Folder f;
    f.Put("narrow.river", "2\n5 25 0.5 0.03 0.5 QFIX 1\n55 25 0.5 0.03 0.0 FREE -1\n");
    const RunResult r = f.Run(c.kind, c.extra);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    EXPECT_FALSE(Contains(r.out, "ERROR")) << c.name << "\n" << r.out;
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(f.dir.File("res.mass"));
    ASSERT_FALSE(mass.empty()) << c.name;
    EXPECT_GE(mass.back().t, c.sim_time) << c.name;
    // The inflows are fixed: no more water than the first line held and
    // the boundaries let in since.
    double inflow = 0.0;
    for (const testutil::MassLine& m : mass) inflow = std::max(inflow, m.qin);
    for (const testutil::MassLine& m : mass) {
      for (const double v : {m.t, m.step, m.area, m.volume, m.qin, m.qout, m.verror})
        EXPECT_TRUE(std::isfinite(v)) << c.name << " at " << m.t;
      EXPECT_LE(m.volume, (mass.front().volume + inflow * (m.t - mass.front().t)) * 1.0001 + 1e-9)
          << c.name << " at " << m.t;
    }
    EXPECT_EQ(NonFiniteRasters(f.dir.path), std::vector<std::string>()) << c.name;
  }
}
