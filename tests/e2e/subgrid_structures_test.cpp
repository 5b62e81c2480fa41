// Weirs and bridges in the sub-grid path, through the built program: a
// reservoir draining over a free weir, one-way weirs, free and drowned weir
// discharges, and a bridge below its deck, in orifice flow, through the
// transition between the two, with in-bank flow, and rejected when badly
// placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/structures_scenario.h"

namespace {

using structurese2e::kGravity;
using structurese2e::Result;
using structurese2e::Scenario;
using structurese2e::SeriesLines;
using subgride2e::Grid;
using testutil::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Centre of cell (i, j) of a scenario, as the weir file gives it.
std::string CellPoint(const Scenario& s, int i, int j) {
  return std::to_string((i + 0.5) * s.dx) + " " + std::to_string((s.nr - j - 0.5) * s.dx);
}

// A line of n cells (along x, or along y when vertical): a reservoir of the
// first five cells on terrain at 10 m with water at 11.5 m, and a basin on
// terrain at 0 m, dry, that holds the whole reservoir far below any crest.
Scenario ReservoirAndBasin(int n, bool vertical) {
  Scenario s;
  s.nc = vertical ? 1 : n;
  s.nr = vertical ? n : 1;
  for (int k = 0; k < n; k++) {
    s.dem.push_back(k < 5 ? 10.0 : 0.0);
    s.start.push_back(k < 5 ? 11.5 : 0.0);
  }
  s.keywords = "massint 100\ninitial_tstep 1\n";
  return s;
}

// Mean depth of cells first..first+count-1 of the line.
double MeanDepth(const Grid& depth, int first, int count) {
  double sum = 0.0;
  for (int k = first; k < first + count; k++) sum += depth.values[static_cast<size_t>(k)];
  return sum / count;
}

// The head above the crest of a reservoir of area A draining over a free
// weir, dh/dt = -Cd W h^1.5 / A: h(t) = h0 / (1 + Cd W sqrt(h0) t / (2 A))^2.
double FreeWeirHead(double h0, double CdW, double A, double t) {
  const double s = 1.0 + CdW * std::sqrt(h0) * t / (2.0 * A);
  return h0 / (s * s);
}

TEST(SubGridWeirs, ReservoirDrainsOverAFreeWeirAsTheAnalyticDrawdown) {
  TempDir dir;
  Scenario s = ReservoirAndBasin(10, false);
  // Crest 10.5 m, Cd 1, width 1 m, on the east face of the reservoir's last cell.
  s.weirs = "1\n" + CellPoint(s, 4, 0) + " W 1.0 10.5 0.67 1.0\n";
  s.keywords += "sim_time 3000\nsaveint 500\n";
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double area = 5 * 100.0;
  for (int k = 1; k <= 6; k++) {
    const double t = 500.0 * k;
    const Grid depth = Result(dir, "res-000" + std::to_string(k) + ".wdb");
    ASSERT_EQ(depth.values.size(), 10u);
    const double head = MeanDepth(depth, 0, 5) - 0.5;
    const double expected = FreeWeirHead(1.0, 1.0, area, t);
    EXPECT_NEAR(head, expected, 0.02 * expected) << "t = " << t;
    // The basin holds what left the reservoir, far below the crest.
    EXPECT_NEAR(MeanDepth(depth, 5, 5) * 5, (1.5 - MeanDepth(depth, 0, 5)) * 5, 1e-9) << t;
  }
  // A closed domain: the volume never changes.
  const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("out/res.mass"));
  ASSERT_EQ(mass.size(), 31u);
  for (const testutil::MassLine& m : mass) EXPECT_NEAR(m.volume, 750.0, 1e-9) << m.t;
}

// The speed of a weir face is its discharge over the head above the crest
// times the width, Cd W hu^1.5 / (W hu) = Cd sqrt(hu) in free flow: 1 m/s
// at the start (1 m of head), less as the reservoir drains; the speed of the
// reservoir's last cell, and so its hazard, take it from there.
TEST(SubGridWeirs, SpeedsAndHazardAtAWeirComeFromItsDischargeAndHead) {
  TempDir dir;
  Scenario s = ReservoirAndBasin(10, false);
  s.weirs = "1\n" + CellPoint(s, 4, 0) + " W 1.0 10.5 0.67 1.0\n";
  s.keywords += "hazard\nsim_time 600\nsaveint 600\n";
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Grid vx = Result(dir, "res.maxVxb"), vc = Result(dir, "res.maxVcb"), hazard = Result(dir, "res.maxHazb");
  ASSERT_EQ(vx.values.size(), 11u);
  EXPECT_NEAR(vx.values[5], 1.0, 1e-9);
  EXPECT_NEAR(vc.values[4], 1.0, 1e-9);
  EXPECT_LE(hazard.values[4], (1.0 + 1.5) * 1.5 + 1e-9);
  // Elsewhere the reservoir moves slowly towards the weir.
  for (int k = 0; k < 4; k++) EXPECT_LT(vc.values[static_cast<size_t>(k)], 0.1) << k;
}

// One-way weirs pass water only towards the cell whose side the word names;
// from the other side they hold it back whatever the head.
TEST(SubGridWeirs, OneWayWeirHoldsWaterOnItsClosedSide) {
  const struct {
    bool vertical;
    const char* word;
    int cell;     // the cell the weir line names
    bool drains;  // the reservoir may drain over it
  } cases[] = {
      {false, "WF", 4, false},  // east face of the reservoir's last cell, passes westwards only
      {false, "EF", 5, true},   // the same face named from the basin, passes eastwards
      {false, "W", 4, true},    // both ways
      {true, "NF", 4, false},   // south face of the reservoir's last row, passes northwards only
      {true, "SF", 5, true},    // the same face named from the basin, passes southwards
      {true, "N", 4, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Scenario s = ReservoirAndBasin(10, c.vertical);
    const int i = c.vertical ? 0 : c.cell, j = c.vertical ? c.cell : 0;
    s.weirs = "1\n" + CellPoint(s, i, j) + " " + c.word + " 1.0 10.5 0.67 1.0\n";
    s.keywords += "sim_time 1000\nsaveint 1000\n";
    const testutil::RunResult r = s.Run(dir);
    ASSERT_EQ(r.status, 0) << c.word << r.out << r.err;
    const Grid depth = Result(dir, "res-0001.wdb");
    ASSERT_EQ(depth.values.size(), 10u) << c.word;
    if (c.drains) {
      const double expected = FreeWeirHead(1.0, 1.0, 500.0, 1000.0);
      EXPECT_NEAR(MeanDepth(depth, 0, 5) - 0.5, expected, 0.02 * expected) << c.word;
    } else {
      for (int k = 0; k < 5; k++) EXPECT_NEAR(depth.values[static_cast<size_t>(k)], 1.5, 1e-12) << c.word << k;
      for (int k = 5; k < 10; k++) EXPECT_EQ(depth.values[static_cast<size_t>(k)], 0.0) << c.word << k;
    }
  }
}

// A strong weir (Cd 50, 10 m wide, crest 1 m above the floodplain) drains
// a one-cell reservoir 2 m deep into a basin far below, and the mirror
// image of the same line, in which the reservoir is the weir's second cell:
// both give the same depths and discharges mirrored, and the reservoir
// keeps the water below the crest.
TEST(SubGridWeirs, MirrorImagesGiveMirrorResultsAndNoCellDrainsBelowTheCrest) {
  const int n = 6;
  auto line = [&](bool vertical, bool mirrored) {
    Scenario s;
    s.nc = vertical ? 1 : n;
    s.nr = vertical ? n : 1;
    const int reservoir = mirrored ? n - 1 : 0;
    for (int k = 0; k < n; k++) {
      s.dem.push_back(k == reservoir ? 10.0 : 0.0);
      s.start.push_back(k == reservoir ? 12.0 : 0.0);
    }
    const char* word = vertical ? (mirrored ? "S" : "N") : (mirrored ? "E" : "W");
    s.weirs = "1\n" + CellPoint(s, vertical ? 0 : reservoir, vertical ? reservoir : 0) + " " + word +
              " 50.0 11.0 0.67 10.0\n";
    s.keywords = "massint 60\ninitial_tstep 2\nsim_time 600\nsaveint 60\nqoutput\n";
    return s;
  };
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "along y" : "along x");
    TempDir fwd_dir, mir_dir;
    ASSERT_EQ(line(vertical, false).Run(fwd_dir).status, 0);
    ASSERT_EQ(line(vertical, true).Run(mir_dir).status, 0);
    const std::string q = vertical ? ".Qyb" : ".Qxb";
    for (int k = 1; k <= 10; k++) {
      const std::string number = std::string(k < 10 ? "res-000" : "res-00") + std::to_string(k);
      const Grid d0 = Result(fwd_dir, number + ".wdb"), d1 = Result(mir_dir, number + ".wdb");
      const Grid q0 = Result(fwd_dir, number + q), q1 = Result(mir_dir, number + q);
      ASSERT_EQ(d0.values.size(), static_cast<size_t>(n));
      ASSERT_EQ(d1.values.size(), static_cast<size_t>(n));
      for (int c = 0; c < n; c++)
        EXPECT_NEAR(d0.values[static_cast<size_t>(c)], d1.values[static_cast<size_t>(n - 1 - c)], 1e-9)
            << number << " cell " << c;
      // Faces 0..n along the line (edge faces included): face f mirrors to
      // face n - f and its discharge changes sign.
      ASSERT_EQ(q0.values.size(), static_cast<size_t>(n + 1));
      for (int f = 0; f <= n; f++)
        EXPECT_NEAR(q0.values[static_cast<size_t>(f)], -q1.values[static_cast<size_t>(n - f)], 1e-9)
            << number << " face " << f;
      EXPECT_GE(d0.values[0], 1.0 - 1e-9) << number;
      EXPECT_GE(d1.values[static_cast<size_t>(n - 1)], 1.0 - 1e-9) << number;
    }
    // Over the run the reservoir gives the water above the crest.
    const Grid last = Result(fwd_dir, "res-0010.wdb");
    EXPECT_NEAR(last.values[0], 1.0, 1e-6);
  }
}

// A channel (4 m wide, 1 m deep unless given) along a row of twelve 10 m
// cells of floodplain at 10 m, between fixed levels at the west and east
// edges; rows above and below are walls.
Scenario WalledChannel(double west, double east, double width = 4.0, double depth = 1.0) {
  Scenario s;
  s.nc = 12;
  s.nr = 3;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 12; i++) {
      const bool row = j == 1;
      s.dem.push_back(row ? 10.0 : -9999.0);
      s.width.push_back(row ? width : 0.0);
      s.bed.push_back(row ? 10.0 - depth : -9999.0);
      s.start.push_back(row ? (i < 6 ? west : east) : -9999.0);
    }
  s.bci = "W 10 20 HFIX " + std::to_string(west) + "\nE 10 20 HFIX " + std::to_string(east) + "\n";
  s.keywords = "SGCn 0.03\nfpfric 0.03\nmassint 600\ninitial_tstep 1\nqoutput\nsim_time 3600\nsaveint 1800\n";
  return s;
}

// Steady levels on either side of a weir over the channel and floodplain:
// free flow Cd W hu^1.5 while hd / hu is below the modular limit, drowned
// flow Cd W hu sqrt(hu - hd) / sqrt(m) above it (heads above the crest).
TEST(SubGridWeirs, FreeAndDrownedWeirsCarryTheirDischarge) {
  const double crest = 10.5, Cd = 1.0, W = 10.0, m = 0.67;
  const struct {
    double west, east;
    bool drowned;
  } cases[] = {{11.5, 11.3, true}, {11.5, 10.8, false}};
  for (const auto& c : cases) {
    TempDir dir;
    Scenario s = WalledChannel(c.west, c.east);
    s.weirs = "1\n" + CellPoint(s, 5, 1) + " W 1.0 10.5 0.67 10\n";
    const testutil::RunResult r = s.Run(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Grid q = Result(dir, "res-0002.Qxb"), elev = Result(dir, "res-0002.elevb");
    ASSERT_EQ(q.values.size(), 13u * 3);
    const double hu = elev.at(5, 1) - crest, hd = elev.at(6, 1) - crest;
    ASSERT_GT(hu, 0.0);
    EXPECT_EQ(hd / hu > m, c.drowned) << hd / hu;
    const double expected = c.drowned ? Cd * W * hu * std::sqrt(hu - hd) / std::sqrt(m) : Cd * W * std::pow(hu, 1.5);
    EXPECT_NEAR(q.at(6, 1), expected, 5e-3 * expected) << c.west << " " << c.east;
    // Steady: every face of the row carries the weir's discharge.
    EXPECT_NEAR(q.at(1, 1), q.at(6, 1), 1e-3 * expected);
    EXPECT_NEAR(q.at(11, 1), q.at(6, 1), 1e-3 * expected);
  }
}

// With sub-grid channels a weir crest is measured against the channel bed
// of a channel cell, not against its bank.
TEST(SubGridWeirs, CrestBelowTheChannelBedIsRaisedToTheBed) {
  const struct {
    double crest;
    const char* raised;  // message of a raised crest, or null
  } cases[] = {{9.5, nullptr}, {8.5, "Weir number 0 crest height increased to 9.000 m"}};
  for (const auto& c : cases) {
    TempDir dir;
    Scenario s = WalledChannel(9.5, 9.5);
    s.weirs = "1\n" + CellPoint(s, 5, 1) + " W 1.0 " + std::to_string(c.crest) + " 0.67\n";
    s.keywords += "sim_time 10\n";
    const testutil::RunResult r = s.Run(dir, {"-v"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Contains(r.out, "WARNING: Weir crest height is below DEM\n"), c.raised != nullptr) << c.crest;
    if (c.raised != nullptr) {
      EXPECT_TRUE(Contains(r.out, c.raised)) << r.out;
    }
  }
}

// A bridge (Cd 0.8, opening 6 m wide: 2 m beside the 4 m channel strip)
// on the face between cells 5 and 6 of the walled channel, soffit as
// given, modular limit ML.
std::string BridgeLine(const Scenario& s, double soffit, double ML = 1.5, double width = 6.0) {
  return "1\n" + CellPoint(s, 5, 1) + " WB 0.8 " + std::to_string(soffit) + " " + std::to_string(ML) + " " +
         std::to_string(width) + "\n";
}

// Below the deck the bridge carries the steady flow of its waterway: the
// channel under it (4 m wide, depth above the bed, wetted perimeter up to
// the banks) and the opening beside the channel strip above the floodplain
// (2 m wide, hf deep), each at Manning's discharge A R^(2/3) sqrt(S) / n,
// S the level difference over one cell.
TEST(SubGridBridges, BelowTheDeckTheBridgeCarriesTheFreeSurfaceDischargeOfItsOpening) {
  TempDir dir;
  Scenario s = WalledChannel(10.6, 10.5);
  s.weirs = BridgeLine(s, 20.0);
  s.keywords += "voutput\n";
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Grid q = Result(dir, "res-0002.Qxb"), elev = Result(dir, "res-0002.elevb");
  const double ya = elev.at(5, 1), yb = elev.at(6, 1), S = (ya - yb) / 10.0;
  ASSERT_GT(ya, yb);
  auto manning = [&](double A, double R) { return A * std::pow(R, 2.0 / 3.0) * std::sqrt(S) / 0.03; };
  const double hf = ya - 10.0, W = 2.0, hc = ya - 9.0;
  const double channel = manning(4.0 * hc, 4.0 * hc / (4.0 + 2.0 * 1.0));
  const double opening = manning(W * hf, W * hf / (W + 2.0 * hf));
  EXPECT_NEAR(q.at(6, 1), channel + opening, 1e-3 * (channel + opening));
  // The face speed is the bridge's discharge over its waterway: the channel
  // and the opening.
  const Grid vx = Result(dir, "res-0002.Vxb");
  EXPECT_NEAR(vx.at(6, 1), q.at(6, 1) / (4.0 * hc + W * hf), 1e-6 * q.at(6, 1));
}

// Well above the deck (upstream depth three times the 1 m opening) the
// opening is an orifice, Cd A sqrt(2 g dh) with A = 2 m x 1 m (the 2.5 m
// opening beside the channel strip), next to the Manning discharge of the
// small channel under it (0.5 m wide, 0.3 m deep, its section up to the
// soffit, n 0.1, slow enough that its velocity head adds little).
TEST(SubGridBridges, WellAboveTheDeckTheOpeningIsAnOrifice) {
  TempDir dir;
  Scenario s = WalledChannel(13.0, 12.0, 0.5, 0.3);
  s.keywords += "SGCn 0.1\n";
  s.weirs = BridgeLine(s, 11.0, 1.5, 2.5);
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Contains(r.out, "WARNING: Unexpected Bridge flow")) << r.out;
  const Grid q = Result(dir, "res-0002.Qxb"), elev = Result(dir, "res-0002.elevb");
  const Grid qc = Result(dir, "res-0002.Qcxb"), depth = Result(dir, "res-0002.wdb");
  const double ya = elev.at(5, 1), dh = ya - elev.at(6, 1);
  ASSERT_GT(dh, 0.5);
  const double hc = 11.0 - 9.7, Ac = 0.5 * hc;
  const double channel = Ac * std::pow(Ac / (0.5 + 2.0 * 0.3), 2.0 / 3.0) * std::sqrt(dh / 10.0) / 0.1;
  const double opening = q.at(6, 1) - channel;
  const double orifice = 0.8 * 2.0 * 1.0 * std::sqrt(2.0 * kGravity * dh);
  EXPECT_NEAR(opening, orifice, 0.02 * orifice);
  // With the velocity head of the channel reach leading to the bridge.
  const double uc = qc.at(5, 1) / (depth.at(5, 1) * 0.5);
  const double with_approach = 0.8 * 2.0 * std::sqrt(2.0 * kGravity * (dh + uc * uc / (2.0 * kGravity)));
  EXPECT_NEAR(opening, with_approach, 5e-3 * with_approach);
}

// The upstream level rises slowly from 10.6 m to 12.6 m past the soffit
// (11 m) and past the level where the upstream depth reaches the modular
// limit times the opening (11.5 m with the customary 1.5, which a limit at
// or below 1 also takes): the bridge discharge, read every 10 s by a gauge
// on its face, moves smoothly from free-surface flow through the blend to
// orifice flow.
TEST(SubGridBridges, BlendBetweenFreeSurfaceAndOrificeFlowIsContinuous) {
  for (const double ML : {1.5, 1.0, 0.8, 0.5}) {
    SCOPED_TRACE("modular limit " + std::to_string(ML));
    TempDir dir;
    Scenario s = WalledChannel(10.6, 10.5);
    s.weirs = BridgeLine(s, 11.0, ML);
    s.bci = "W 10 20 HVAR upstream\nE 10 20 HFIX 10.5\n";
    s.bdy = structurese2e::BoundaryFile("upstream", {{10.6, 0.0}, {12.6, 7200.0}});
    s.gauge = "1\n" + CellPoint(s, 5, 1) + " E 10\n";
    s.stage = "1\n" + CellPoint(s, 5, 1) + "\n";
    s.keywords = "SGCn 0.06\nfpfric 0.03\nmassint 10\ninitial_tstep 1\nsim_time 7200\nsaveint 7200\n";
    const testutil::RunResult r = s.Run(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto q = SeriesLines(dir.File("out/res.discharge"), 3);
    const auto stage = SeriesLines(dir.File("out/res.stage"), 7);
    ASSERT_GE(q.size(), 700u);
    ASSERT_GE(stage.size(), q.size());
    bool below = false, blend = false, orifice = false;
    for (size_t k = 1; k < q.size(); k++) {
      ASSERT_EQ(q[k].size(), 2u);
      ASSERT_EQ(stage[k][0], q[k][0]);
      if (q[k][0] < 600.0) continue;  // the start from still water
      const double level = stage[k][1] + 9.0;  // depth above the bed
      below |= level < 11.0;
      blend |= level > 11.0 && level < 11.5;
      orifice |= level > 11.5;
      EXPECT_LE(std::fabs(q[k][1] - q[k - 1][1]), 0.02 * q[k][1]) << "t = " << q[k][0] << " level " << level;
    }
    EXPECT_TRUE(below && blend && orifice);
    EXPECT_GT(q.back()[1], q[60][1]);
  }
}

// Between the same fixed levels at both ends of the walled channel (4 m
// wide, 1 m deep, floodplain rougher than the channel: n 0.06 against
// 0.035), a bridge (soffit 11 m) never lets more water through than the
// plain face: in bank the channel under the deck is the channel, between
// bank and soffit its opening beside the channel strip is no wider and no
// smoother than the floodplain of the face, above the soffit the deck
// closes the section.
TEST(SubGridBridges, ABridgeNeverConveysMoreThanThePlainFace) {
  const struct {
    const char* what;
    double west, east;
  } levels[] = {{"below the bank", 9.8, 9.7}, {"between bank and soffit", 10.6, 10.4}, {"above the soffit", 12.0, 11.6}};
  const char* keywords = "SGCn 0.035\nfpfric 0.06\nmassint 600\ninitial_tstep 1\nqoutput\nsim_time 3600\n"
                         "saveint 1800\n";
  for (const auto& c : levels) {
    TempDir plain_dir;
    Scenario plain = WalledChannel(c.west, c.east);
    plain.keywords = keywords;
    ASSERT_EQ(plain.Run(plain_dir).status, 0) << c.what;
    const double q_plain = Result(plain_dir, "res-0002.Qxb").at(6, 1);
    ASSERT_GT(q_plain, 0.0) << c.what;
    for (const double width : {6.0, 10.0, 20.0}) {
      TempDir dir;
      Scenario s = WalledChannel(c.west, c.east);
      s.keywords = keywords;
      s.weirs = BridgeLine(s, 11.0, 1.5, width);
      const testutil::RunResult r = s.Run(dir);
      ASSERT_EQ(r.status, 0) << c.what << r.out << r.err;
      const double q = Result(dir, "res-0002.Qxb").at(6, 1);
      EXPECT_GT(q, 0.0) << c.what << ", opening " << width;
      EXPECT_LE(q, q_plain * (1.0 + 1e-6)) << c.what << ", opening " << width;
    }
  }
}

// A straight channel on a slope of 0.001 carrying 2 m3/s within its 2 m
// banks, with and without a bridge high above the floodplain halfway: the
// bridge passes the channel discharge and changes no depth.
TEST(SubGridBridges, InBankFlowUnderADeckPassesTheChannelDischarge) {
  auto channel = [](bool bridge) {
    Scenario s;
    s.nc = 12;
    s.nr = 3;
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 12; i++) {
        const double bank = 100.0 - 0.001 * (i + 0.5) * 10.0;
        s.dem.push_back(j == 1 ? bank : -9999.0);
        s.width.push_back(j == 1 ? 4.0 : 0.0);
        s.bed.push_back(j == 1 ? bank - 2.0 : -9999.0);
      }
    s.bci = "W 10 20 QFIX 0.2\nE 10 20 FREE 0.001\n";
    s.keywords = "SGCn 0.03\nfpfric 0.03\nmassint 600\ninitial_tstep 1\nqoutput\nsim_time 7200\nsaveint 3600\n";
    if (bridge) s.weirs = "1\n" + CellPoint(s, 5, 1) + " WB 0.8 105.0 1.5 4.0\n";
    return s;
  };
  TempDir with, without;
  ASSERT_EQ(channel(true).Run(with).status, 0);
  ASSERT_EQ(channel(false).Run(without).status, 0);
  const Grid d1 = Result(with, "res-0002.wdb"), d0 = Result(without, "res-0002.wdb");
  const Grid q1 = Result(with, "res-0002.Qxb"), fp = Result(with, "res-0002.wdfpb");
  ASSERT_EQ(d1.values.size(), 36u);
  for (int i = 0; i < 12; i++) {
    EXPECT_NEAR(d1.at(i, 1), d0.at(i, 1), 1e-9) << i;
    EXPECT_GT(d1.at(i, 1), 0.1) << i;
    EXPECT_EQ(fp.at(i, 1), 0.0) << i;  // in bank
  }
  EXPECT_NEAR(q1.at(6, 1), 2.0, 2e-3);
}

// A lowland river (a channel 6 m wide and 1.5 m deep along the middle row of
// a floodplain of 20 m cells, slope 0.001) rises past bank-full through a
// bridge (deck 1 m above the banks, opening 20 m) and over an in-channel
// weir (crest 0.5 m below the banks): every speed, at the structures as
// elsewhere, stays within the few m/s that the discharges and flow areas
// give, the structures' speeds stay within three times the largest
// elsewhere, and the hazard within (largest speed + 1.5) x largest depth.
TEST(SubGridStructureSpeeds, RiverRisingPastBankFullThroughABridgeAndOverAWeir) {
  Scenario s;
  s.nc = 40;
  s.nr = 5;
  s.dx = 20.0;
  for (int j = 0; j < s.nr; j++)
    for (int i = 0; i < s.nc; i++) {
      const double bank = 20.0 - 0.001 * (i + 0.5) * s.dx + 0.1 * std::abs(j - 2);
      s.dem.push_back(bank);
      s.width.push_back(j == 2 ? 6.0 : 0.0);
      s.bed.push_back(j == 2 ? bank - 1.5 : -9999.0);
    }
  const double bridge_bank = s.dem[2 * 40 + 21], weir_bank = s.dem[2 * 40 + 10];
  s.weirs = "2\n" + CellPoint(s, 20, 2) + " WB 0.8 " + std::to_string(bridge_bank + 1.0) + " 1.5 20.0\n" +
            CellPoint(s, 10, 2) + " W 1.5 " + std::to_string(weir_bank - 0.5) + " 0.67 6.0\n";
  // 2 to 60 m3/s over the 20 m edge cell of the channel row.
  s.bdy = structurese2e::BoundaryFile("upstream", {{0.1, 0.0}, {3.0, 5400.0}, {3.0, 7200.0}});
  s.bci = "W 40 60 QVAR upstream\nE 0 100 FREE 0.001\n";
  // Stage points on the cells beside the weir and the bridge, for their speeds.
  s.stage = "4\n" + CellPoint(s, 10, 2) + "\n" + CellPoint(s, 11, 2) + "\n" + CellPoint(s, 20, 2) + "\n" +
            CellPoint(s, 21, 2) + "\n";
  s.keywords = "SGCn 0.035\nfpfric 0.06\nmassint 300\ninitial_tstep 2\nsim_time 7200\nsaveint 1800\n"
               "hazard\nvoutput\nqoutput\nvoutput_stage\n";
  TempDir dir;
  const testutil::RunResult r = s.Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto speeds = SeriesLines(dir.File("out/res.velocity"), 4 + 6);
  ASSERT_GE(speeds.size(), 24u);
  for (const auto& line : speeds) {
    ASSERT_EQ(line.size(), 5u);
    for (size_t k = 1; k < line.size(); k++) EXPECT_LE(line[k], 3.0) << "t = " << line[0] << ", point " << k;
  }
  const Grid max_vx = Result(dir, "res.maxVxb"), max_vc = Result(dir, "res.maxVcb");
  const Grid hazard = Result(dir, "res.maxHazb"), max_depth = Result(dir, "res.maxb");
  const Grid fp = Result(dir, "res-0004.wdfpb");
  ASSERT_EQ(max_vx.values.size(), 41u * 5);
  ASSERT_EQ(max_vc.values.size(), 40u * 5);
  // The river has left its banks.
  EXPECT_GT(fp.at(30, 2), 0.1);
  // The weir's face is x face 11 of the channel row, the bridge's 21.
  double structures = 0.0, elsewhere = 0.0;
  for (int j = 0; j < s.nr; j++)
    for (int f = 0; f <= s.nc; f++) {
      const double v = max_vx.values[static_cast<size_t>(j * 41 + f)];
      EXPECT_LE(v, 3.0) << "x face " << f << "," << j;
      double& largest_here = j == 2 && (f == 11 || f == 21) ? structures : elsewhere;
      largest_here = std::max(largest_here, v);
    }
  EXPECT_GT(structures, 0.0);
  EXPECT_LE(structures, 3.0 * elsewhere) << structures << " against " << elsewhere;
  for (int k = 1; k <= 4; k++) {
    const Grid vx = Result(dir, "res-000" + std::to_string(k) + ".Vxb");
    for (const double v : vx.values) EXPECT_LE(std::fabs(v), 3.0) << "snapshot " << k;
  }
  double largest = 0.0;
  for (const double v : max_vc.values) largest = std::max(largest, v);
  EXPECT_LE(largest, 3.0);
  for (size_t c = 0; c < hazard.values.size(); c++)
    EXPECT_LE(hazard.values[c], (largest + 1.5) * max_depth.values[c] + 1e-9) << "cell " << c;
}

// The bundled sub-grid example with hazard output: the speeds at its bridge
// (the x face east of cell (31, 15)) and its weir (east of (10, 25)) stay
// within three times the largest speed elsewhere, and the hazard within
// (largest speed + 1.5) x depth (the rasters hold three decimals).
TEST(SubGridStructureSpeeds, BundledExampleStructuresMoveNoFasterThanTheRiver) {
  TempDir dir;
  const std::string from = std::string(TIDEWELL_TESTS_DIR) + "/../examples/subgrid/";
  for (const char* suffix : {".par", ".asc", ".bank", ".width", ".bci", ".bdy", ".rain", ".stage", ".weir"})
    testutil::WriteFile(dir.File(std::string("catchment") + suffix),
                        testutil::ReadFile(from + "catchment" + suffix));
  const testutil::RunResult r = testutil::RunTidewell({"-hazard", "1", "catchment.par"}, dir.path,
                                                      {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto raster = [&](const char* suffix, int ncols) {
    int nc = 0, nr = 0;
    std::vector<double> v;
    EXPECT_TRUE(testutil::ReadAsciiRaster(dir.File(std::string("results/catchment") + suffix), &nc, &nr, &v))
        << suffix;
    EXPECT_EQ(nc, ncols) << suffix;
    EXPECT_EQ(nr, 40) << suffix;
    return v;
  };
  const std::vector<double> vx = raster(".maxVx", 61), vc = raster(".maxVc", 60);
  const std::vector<double> hazard = raster(".maxHaz", 60), depth = raster(".max", 60);
  ASSERT_EQ(vx.size(), 61u * 40);
  ASSERT_EQ(vc.size(), 60u * 40);
  auto at_structure_face = [](int f, int j) { return (j == 15 && f == 32) || (j == 25 && f == 11); };
  auto at_structure_cell = [](int i, int j) { return (j == 15 && (i == 31 || i == 32)) || (j == 25 && (i == 10 || i == 11)); };
  double faces = 0.0, other_faces = 0.0, cells = 0.0, other_cells = 0.0;
  for (int j = 0; j < 40; j++) {
    for (int f = 0; f <= 60; f++) {
      double& m = at_structure_face(f, j) ? faces : other_faces;
      m = std::max(m, vx[static_cast<size_t>(j * 61 + f)]);
    }
    for (int i = 0; i < 60; i++) {
      double& m = at_structure_cell(i, j) ? cells : other_cells;
      m = std::max(m, vc[static_cast<size_t>(j * 60 + i)]);
    }
  }
  EXPECT_GT(faces, 0.0);
  EXPECT_LE(faces, 3.0 * other_faces) << faces << " against " << other_faces;
  EXPECT_LE(cells, 3.0 * other_cells) << cells << " against " << other_cells;
  const double largest = std::max(cells, other_cells);
  for (size_t c = 0; c < hazard.size(); c++)
    EXPECT_LE(hazard[c], (largest + 1.5) * depth[c] + 5e-3) << "cell " << c;
}

// A bridge needs a sub-grid channel flow beyond each of its cells, an
// opening above the floodplain and a width; otherwise the run ends at
// set-up naming it.
TEST(SubGridBridges, BadBridgesEndTheRunNamingThem) {
  const struct {
    const char* what;
    int cell;
    double soffit;
    double width;
    const char* message;
  } cases[] = {
      {"next to the west edge", 0, 11.0, 2.0, "bridge 0 on the x face between cells (0,1) and (1,1) must have sub grid flows on either side"},
      {"at the channel's end", 10, 11.0, 2.0, "bridge 0 on the x face between cells (10,1) and (11,1) must have sub grid flows on either side"},
      {"deck on the ground", 5, 10.0, 2.0, "bridge 0 on the x face between cells (5,1) and (6,1) has its soffit (10.000 m) at or below the floodplain"},
      {"no width", 5, 11.0, 0.0, "bridge 0 on the x face between cells (5,1) and (6,1) has no width"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Scenario s = WalledChannel(10.5, 10.5);
    s.weirs = "1\n" + CellPoint(s, c.cell, 1) + " WB 0.8 " + std::to_string(c.soffit) + " 1.5 " +
              std::to_string(c.width) + "\n";
    const testutil::RunResult r = s.Run(dir);
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_TRUE(Contains(r.out, std::string("ERROR: ")) && Contains(r.out, c.message)) << c.what << r.out;
    EXPECT_TRUE(Contains(r.err, c.message)) << c.what << r.err;
    EXPECT_FALSE(Contains(r.out, "Init done")) << c.what;
  }
}

// Structures far too strong for their cells (a weir with Cd 1000 and a
// 100 m crest, drawing from either side; a bridge whose orifice has Cd 50)
// still never take more water than a cell holds: no depth goes below 0 and
// the closed domain keeps its volume.
TEST(SubGridStructureMass, NoStructureTakesMoreThanItsCellHolds) {
  const struct {
    const char* what;
    std::string line;
    bool reservoir_west;
  } cases[] = {
      {"weir drawing from its first cell", "W 1000 10.5 0.67 100", true},
      {"weir drawing from its second cell", "W 1000 10.5 0.67 100", false},
      {"bridge in orifice flow", "WB 50 10.6 1.2 10", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Scenario s = WalledChannel(c.reservoir_west ? 12.0 : 9.5, c.reservoir_west ? 9.5 : 12.0);
    s.bci.clear();  // closed
    s.weirs = "1\n" + CellPoint(s, 5, 1) + " " + c.line + "\n";
    s.keywords = "SGCn 0.03\nfpfric 0.03\nmassint 10\ninitial_tstep 2\nsim_time 600\nsaveint 60\n";
    const testutil::RunResult r = s.Run(dir);
    ASSERT_EQ(r.status, 0) << c.what << r.out << r.err;
    const std::vector<testutil::MassLine> mass = testutil::ReadMass(dir.File("out/res.mass"));
    ASSERT_GT(mass.size(), 50u) << c.what;
    for (const testutil::MassLine& m : mass) {
      EXPECT_NEAR(m.volume, mass.front().volume, 1e-9 * mass.front().volume) << c.what << " t " << m.t;
      EXPECT_LE(std::fabs(m.verror), 1e-9 * mass.front().volume) << c.what << " t " << m.t;
    }
    for (int k = 1; k <= 10; k++) {
      const Grid depth = Result(dir, std::string(k < 10 ? "res-000" : "res-00") + std::to_string(k) + ".wdb");
      ASSERT_EQ(depth.values.size(), 36u) << c.what;
      for (int i = 0; i < 12; i++) {
        EXPECT_GE(depth.at(i, 1), 0.0) << c.what << " cell " << i;
        EXPECT_TRUE(std::isfinite(depth.at(i, 1))) << c.what << " cell " << i;
      }
    }
  }
}

}  // namespace
