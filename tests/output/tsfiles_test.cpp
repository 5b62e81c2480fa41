// Time-series output files: headers, restart banner and line layouts,
// compared byte for byte with text written out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/test_util.h"
#include "core/records.h"
#include "output/status.h"
#include "output/tsfiles.h"

using testutil::ReadFile;
using testutil::TempDir;

namespace {

// Built apart from kRestartBanner so that a change to the constant shows up here: 55 hashes, 20
// characters of text with its blanks, 56 hashes and the newline make 132.
const std::string kBanner =
    std::string(55, '#') + " Checkpoint restart " + std::string(56, '#') + "\n";
const std::string kMassHeader =
    "Time         Tstep      MinTstep   NumTsteps    Area         Vol         Qin         Hds        Qout          "
    "Qerror       Verror       Rain-(Inf+Evap)\n";
const std::string kDamHeader =
    "*Time         *Tstep    Area         Vol         Vin         Hds        Vout          Qspill       "
    "Qoperation\tRain+Evap)\n";

// A 2 x 2 grid with two stage points (the second off the grid) and one gauge.
struct Fixture {
  // Declared first, so it is destroyed last, after the members that refer to paths inside it.
  TempDir dir;
  Fnames f{};
  Files files{};
  States s{};
  Pars p{};
  Stage stage{};
  Arrays a{};
  // Stage point 1 sits at column 1, row 1 of a grid two columns wide, so its elevation is element
  // 1 + 1 * 2 = 3, which is 4.25.
  double dem[4] = {1.0, 2.0, 3.0, 4.25};
  double x[2] = {15.0, -100.0};
  double y[2] = {5.5, 7.0};
  int32_t col[2] = {1, 0};
  int32_t row[2] = {1, 0};
  int32_t on_grid[2] = {1, 0};

  // The pointers in the stage and array records refer to this object's own members, so a copied
  // Fixture would still point into the one it was copied from.
  Fixture() {
    snprintf(f.output_root, sizeof(f.output_root), "%s/res", dir.path.c_str());
    strcpy(f.stagefile, "points.stage");
    strcpy(f.gaugefile, "lines.gauge");
    p.xsz = 2;
    p.ysz = 2;
    a.DEM = dem;
    stage.stage_count = 2;
    stage.gauge_count = 1;
    stage.stage_x = x;
    stage.stage_y = y;
    stage.stage_col = col;
    stage.stage_row = row;
    stage.stage_on_grid = on_grid;
    s.stagefile = 1;
    s.voutput_stage = 1;
    s.gaugefile = 1;
    s.damfile = 1;
  }
  // A restart continues at 3600 s; start_time other than 0 alone is a tstart.
  void Open(int restarted, double start_time = -1.0) {
    // A negative start_time means "not given": a restart then begins at 3600 s and any other run
    // at 0. An explicit value such as 600.0 passes through unchanged.
    if (start_time < 0.0) start_time = restarted == 1 ? 3600.0 : 0.0;
    OpenTimeSeriesFiles(&f, &files, &s, &p, &stage, &a, restarted, start_time, 0);
  }
  // Tests that read a file back close first, so that text still held in a stdio buffer has reached
  // the file.
  void Close() { CloseTimeSeriesFiles(&f, &files, &s, 0); }
  std::string Read(const char* suffix) const { return ReadFile(std::string(f.output_root) + suffix); }
};

// Shared by the stage and velocity headers, between their differing first and last lines. Point 2
// has on_grid 0, so its elevation is n/a instead of a value looked up in the grid.
const std::string kLocationRows =
    "Stage information (stage,x,y,elev):\n"
    "1\t15.0000\t5.5000\t4.2500\n"
    "2\t-100.0000\t7.0000\tn/a\n"
    "\nOutput, depths:\n";

}  // namespace

TEST(TimeSeriesFiles, BannerIs132Characters) {
  EXPECT_EQ(std::string(kRestartBanner), kBanner);
  EXPECT_EQ(kBanner.size(), 132u);
}

// The ranges in the closing lines follow the fixture's counts: two stage points give "1 to 2", one
// gauge gives "1 to 1".
TEST(TimeSeriesFiles, FreshRunWritesFullHeaders) {
  Fixture fx;
  fx.Open(0);
  fx.Close();
  EXPECT_EQ(fx.Read(".mass"), kMassHeader);
  EXPECT_EQ(fx.Read(".dam"), kDamHeader);
  EXPECT_EQ(fx.Read(".stage"),
            "Stage output, depth (m). Stage locations from: points.stage\n\n" + kLocationRows +
                "Time; stages 1 to 2\n");
  EXPECT_EQ(fx.Read(".velocity"),
            "Velocity output, velocity (ms-1). Velocity locations from: points.stage\n\n" + kLocationRows +
                "Time; velocities 1 to 2\n");
  EXPECT_EQ(fx.Read(".discharge"),
            "Discharge output, discharge (m3s-1). Discharge locations from: lines.gauge\n\nTime; discharge 1 to 1\n");
}

TEST(TimeSeriesFiles, StageElevationIsTheChannelBedInSubGridChannels) {
  Fixture fx;
  // Only cell 3, the cell of stage point 1, has a channel width above zero. The stage header must
  // then show the bed, -1.5, while the velocity header keeps the terrain height 4.25.
  double width[4] = {0, 0, 0, 3.0};
  double bed[4] = {0, 0, 0, -1.5};
  fx.s.SGC = 1;
  fx.a.SGCwidth = width;
  fx.a.sgc_bed = bed;
  fx.Open(0);
  fx.Close();
  EXPECT_NE(fx.Read(".stage").find("1\t15.0000\t5.5000\t-1.5000\n"), std::string::npos);
  EXPECT_NE(fx.Read(".velocity").find("1\t15.0000\t5.5000\t4.2500\n"), std::string::npos);
}

TEST(TimeSeriesFiles, RestartAppendsWithTheBanner) {
  Fixture fx;
  // The earlier text proves that a restart appends. Mass and dam files repeat their header after
  // the banner, while the other three get the banner alone.
  for (const char* suffix : {".mass", ".dam", ".stage", ".velocity", ".discharge"})
    testutil::WriteFile(std::string(fx.f.output_root) + suffix, "before\n");
  fx.Open(1);
  fx.Close();
  EXPECT_EQ(fx.Read(".mass"), "before\n" + kBanner + kMassHeader);
  EXPECT_EQ(fx.Read(".dam"), "before\n" + kBanner + kDamHeader);
  EXPECT_EQ(fx.Read(".stage"), "before\n" + kBanner);
  EXPECT_EQ(fx.Read(".velocity"), "before\n" + kBanner);
  EXPECT_EQ(fx.Read(".discharge"), "before\n" + kBanner);
}

// A run started at tstart without a checkpoint writes new files: the
// banner marks the late start in the mass file (then its header) and in the
// velocity and discharge files (alone); the stage and dam files get their
// full headers.
TEST(TimeSeriesFiles, LateStartWithoutRestartMarksNewFilesWithTheBanner) {
  Fixture fx;
  // Old contents are planted so that a file opened for appending would fail the comparisons below.
  for (const char* suffix : {".mass", ".dam", ".stage", ".velocity", ".discharge"})
    testutil::WriteFile(std::string(fx.f.output_root) + suffix, "old run\n");
  fx.Open(0, 600.0);
  fx.Close();
  EXPECT_EQ(fx.Read(".mass"), kBanner + kMassHeader);
  EXPECT_EQ(fx.Read(".dam"), kDamHeader);
  EXPECT_EQ(fx.Read(".stage"),
            "Stage output, depth (m). Stage locations from: points.stage\n\n" + kLocationRows +
                "Time; stages 1 to 2\n");
  EXPECT_EQ(fx.Read(".velocity"), kBanner);
  EXPECT_EQ(fx.Read(".discharge"), kBanner);
}

TEST(TimeSeriesFiles, FreshRunEmptiesEarlierFiles) {
  Fixture fx;
  testutil::WriteFile(std::string(fx.f.output_root) + ".mass", "old run\n");
  // voutput_stage stays on, so the missing velocity file below shows that it also depends on the
  // stage switch.
  fx.s.stagefile = 0;
  fx.s.gaugefile = 0;
  fx.s.damfile = 0;
  fx.Open(0);
  fx.Close();
  EXPECT_EQ(fx.Read(".mass"), kMassHeader);
  EXPECT_FALSE(testutil::FileExists(std::string(fx.f.output_root) + ".stage"));
  EXPECT_FALSE(testutil::FileExists(std::string(fx.f.output_root) + ".velocity"));
  EXPECT_FALSE(testutil::FileExists(std::string(fx.f.output_root) + ".dam"));
}

TEST(TimeSeriesFiles, UnopenableOptionalFilesSwitchTheirOutputOff) {
  Fixture fx;
  snprintf(fx.f.output_root, sizeof(fx.f.output_root), "%s/res", fx.dir.path.c_str());
  // Folders in the way of the optional files.
  for (const char* suffix : {".stage", ".discharge"})
    ASSERT_EQ(mkdir((std::string(fx.f.output_root) + suffix).c_str(), 0755), 0);
  // A folder cannot be opened for writing, whatever the user's permissions, so both opens fail.
  // The run must carry on with the switches cleared instead of ending.
  fx.Open(0);
  EXPECT_EQ(fx.s.stagefile, 0);
  EXPECT_EQ(fx.s.gaugefile, 0);
  EXPECT_EQ(fx.files.velocity, nullptr);  // no stage file, no velocity file
  // Closing has to cope with a null velocity handle and with switches that were cleared during the
  // open.
  fx.Close();
}

TEST(TimeSeriesFiles, UnopenableMassFileEndsTheRun) {
  Fixture fx;
  strcpy(fx.f.output_root, "/nonexistent-folder/res");
  // The open runs in a child process, so the exit does not end the test program and fx holds no
  // open files here. The message is matched against the child's stderr.
  EXPECT_EXIT(fx.Open(0), testing::ExitedWithCode(255), "ERROR: Unable to open mass balance file");
}

TEST(TimeSeriesLines, LayoutsByteForByte) {
  TempDir dir;
  const std::string path = dir.File("lines");
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // 812.34567 has more digits than either layout prints, so it checks rounding: 812.3457 in the
  // classic form and 8.1235e+02 in the sub-grid form.
  const MassLine m{3600.0, 1.25, 0.5, 1234, 2500.0, 812.34567, 1.5, 0.25, 0.75, 0.001, -0.0625, 12.0};
  WriteMassLine(f, &m, 0);
  WriteMassLine(f, &m, 1);
  const double stages[2] = {12.5, 0.0};
  const int32_t on_grid[2] = {1, 0};
  // The second point is off the grid, so its 0.0 must appear as a dash and not as a depth of zero.
  WriteStageLine(f, 60.0, stages, on_grid, 2);
  const double q[2] = {1.5, -20.25};
  WriteDischargeLine(f, 60.0, q, 2);
  // Eight values for each of two dams. Time and step are printed only on the first dam's line, so
  // the second line starts directly with value 9.
  const double dam[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  WriteDamLines(f, 60.0, 0.5, dam, 2);
  fclose(f);
  const std::string expected =
      // mass, classic: left-aligned time, steps and count; right-aligned volumes.
      "3600.000     1.2500     0.5000     1234          2500.0000     812.3457  1.500       0.250      0.750       "
      "      0.0010      -0.0625      12.0000\n"
      // mass, sub-grid: exponent form for area, volume and the last three.
      "3600.000     1.2500     0.5000     1234         2.5000e+03   8.1235e+02  1.500       0.250      0.750       "
      "  1.0000e-03  -6.2500e-02   1.2000e+01\n"
      // stage: a value of 12.5 is three blanks and 12.5000; off-grid is "-\t".
      "      60.000   12.5000-\t\n"
      "       60.00      1.500    -20.250\n"
      "60.000       0.5000    1.000      2.000      3.000      4.000      5.000      6.0000     7.0000     8.0000    \n"
      "9.000      10.000     11.000     12.000     13.000     14.0000    15.0000    16.0000   \n";
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(TimeSeriesLines, AWriteToAFullDeviceIsNoted) {
  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  // Only the first failure since the last clear prints the ERROR line, so one left by an earlier
  // test would hide the message expected here.
  ClearOutputFailure();
  FILE* f = fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  const MassLine m{60.0, 1.0, 1.0, 60, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  WriteMassLine(f, &m, 0);
  testing::internal::GetCapturedStderr();
  // Checked before fclose: the device accepts the open and refuses the bytes only when the buffer
  // is flushed, so the failure must surface within WriteMassLine itself.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: could not write file"), std::string::npos);
  EXPECT_TRUE(OutputFailed());
  fclose(f);
  ClearOutputFailure();
}

TEST(TimeSeriesFiles, AFullDeviceNamesTheFileThatFailed) {
  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  Fixture fx;
  ClearOutputFailure();
  // The stage file lands on a full device; the others are written normally.
  ASSERT_EQ(symlink("/dev/full", (fx.dir.File("res.stage")).c_str()), 0);
  testing::internal::CaptureStdout();
  // The header alone must reveal the full device, as no data line is written in this test.
  fx.Open(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR: could not write file " + fx.dir.File("res.stage") + ";"), std::string::npos) << out;
  EXPECT_TRUE(OutputFailed());
  testing::internal::CaptureStdout();
  fx.Close();
  testing::internal::GetCapturedStdout();
  // One failing file must not cost the others their contents.
  EXPECT_EQ(ReadFile(fx.dir.File("res.mass")), kMassHeader);
  ClearOutputFailure();
}
