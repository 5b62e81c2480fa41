/*
 * Checks the checkpoint writer and reader against a byte layout worked out by hand, then against
 * each other. A RunState holds a small run whose values come from a seed. It is written to its own
 * temporary folder, and the bytes are then decoded through Bytes or read back by a second
 * RunState. The round-trip tests build that second state from another seed, so a value that was
 * not restored shows up, and they copy fnames across to reach the first state's file. Further
 * tests cover files that are ignored, files that end the run, and failed or interrupted writes.
 */
#include "output/checkpoint.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "output/output_util.h"
#include "run/checks.h"

namespace {

using outtest::Grid;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Reads items of the checkpoint layout at byte offsets, independently of the
// program's reader.
struct Bytes {
  std::string data;
  // Copies with memcpy because items need not be aligned: with three overpass flags the double
  // next_save sits at byte 76. Reading past the end records a failure and yields zero, so the
  // remaining comparisons still run.
  template <typename T>
  T At(size_t offset) const {
    T v{};
    EXPECT_LE(offset + sizeof(T), data.size()) << "offset " << offset;
    if (offset + sizeof(T) <= data.size()) memcpy(&v, data.data() + offset, sizeof(T));
    return v;
  }
};

// The state of one run on a small grid: every checkpointed grid and value is
// given a distinct number derived from a seed.
struct RunState {
  TempDir dir;
  Grid g;
  Fnames fnames{};
  Solver solver{};
  BoundCs bcs{};
  Arrays arrays{};
  std::vector<ChannelSegmentType> segments;
  // Buffers behind the raw pointers in arrays and in the channel segments. Growing the outer
  // vector does not move the elements of the inner ones, so pointers handed out earlier stay
  // valid.
  std::vector<std::vector<double>> store;
  std::vector<std::vector<int32_t>> istore;
  // Backs pars.overpass_written, so it must not be resized once the constructor has taken its
  // address.
  std::vector<int32_t> written;

  // Values rise from seed in steps of 0.25, which are exact in binary, so tests can compare with
  // plain equality: n = 3 and seed = 101 give 101, 101.25 and 101.5.
  double* Doubles(size_t n, double seed) {
    store.emplace_back(n);
    for (size_t k = 0; k < n; k++) store.back()[k] = seed + 0.25 * k;
    return store.back().data();
  }
  int32_t* Ints(size_t n, int32_t seed) {
    istore.emplace_back(n);
    for (size_t k = 0; k < n; k++) istore.back()[k] = seed + static_cast<int32_t>(k);
    return istore.back().data();
  }

  // The offsets added to seed keep the items apart, so two that were swapped in the file would be
  // noticed: seed 1 gives H from 101, Qx from 201 and t = 3.
  RunState(int32_t xsz, int32_t ysz, double seed, int32_t overpasses = 0) : g(xsz, ysz) {
    snprintf(fnames.checkpoint_path, sizeof fnames.checkpoint_path, "%s/res.chkpnt",
             dir.path.c_str());
    snprintf(fnames.loadcheck, sizeof fnames.loadcheck, "%s/alt.chkpnt", dir.path.c_str());
    const size_t C = g.cells(), F = g.faces();
    arrays.H = Doubles(C, seed + 100);
    arrays.Qx = Doubles(F, seed + 200);
    arrays.Qy = Doubles(F, seed + 300);
    arrays.max_depth = Doubles(C, seed + 400);
    arrays.max_depth_time = Doubles(C, seed + 500);
    arrays.first_wet_time = Doubles(C, seed + 600);
    arrays.channel_mask = Ints(C, static_cast<int32_t>(seed) + 700);
    arrays.segment_mask = Ints(C, static_cast<int32_t>(seed) + 800);
    arrays.wet_duration = Doubles(C, seed + 900);
    arrays.Qx_old = Doubles(F, 0.0);
    arrays.Qy_old = Doubles(F, 0.0);
    for (size_t k = 0; k < F; k++) arrays.Qx_old[k] = arrays.Qy_old[k] = 0.0;
    written.assign(overpasses, 0);
    // Seed 2 with three overpasses gives 0, 1, 0, while an odd seed starts with 1, so an odd and
    // an even seed differ in each flag.
    for (int32_t k = 0; k < overpasses; k++) written[k] = (k + static_cast<int>(seed)) % 2;
    g.pars.overpass_count = overpasses;
    g.pars.overpass_written = overpasses > 0 ? written.data() : nullptr;
    solver.compute_seconds = seed + 1;
    solver.t = seed + 2;
    // The 2^40 term takes the count beyond 32 bits, so narrowing it on the way to the file or back
    // would fail the comparison.
    solver.NumTsteps = static_cast<int64_t>(seed) + 3 + (int64_t{1} << 40);
    g.pars.next_mass = seed + 4;
    solver.Tstep = seed + 5;
    solver.MinTstep = seed + 6;
    g.states.overpass = 1;
    g.pars.save_number = static_cast<int32_t>(seed) + 7;
    g.pars.next_save = seed + 8;
    bcs.Qin = seed + 11;
    bcs.Qout = seed + 12;
    bcs.channel_Qout = seed + 13;
    solver.Hds = seed + 14;
    bcs.point_Qin = seed + 15;
    bcs.point_Qout = seed + 16;
    solver.flooded_area = seed + 24;
    solver.previous_volume = seed + 25;
    solver.volume = seed + 26;
    solver.Qerror = seed + 27;
    g.states.resettimeinit = 1;
    g.pars.rain_total = seed + 31;
    g.pars.infiltration_total = seed + 32;
    g.pars.evaporation_total = seed + 33;
    g.pars.rain_last = seed + 34;
    g.pars.infiltration_last = seed + 35;
    g.pars.evaporation_last = seed + 36;
    bcs.vol_in = seed + 37;
    bcs.vol_out = seed + 38;
    solver.timing_update_t = seed + 39;
    g.pars.next_steady_check = seed + 40;
    g.pars.steady_qdiff = seed + 41;
    g.pars.steady_passes = 4;
    g.states.checkpoint = 1;
    segments.resize(1);  // the zero segment of a run without rivers
  }

  void Write(int verbose = 0) {
    WriteCheckpoint(&fnames, &g.states, &g.pars, &solver, &bcs, &segments, &arrays, verbose);
  }
  // Returns 1 after a restore and 0 when the run starts from scratch; a file that does not fit the
  // run ends the process instead.
  int Read(int verbose = 0) {
    return ReadCheckpoint(&fnames, &g.states, &g.pars, &solver, &bcs, &segments, &arrays, verbose);
  }
};

// Expected bytes of the fixed layout; the trailing block follows it.
size_t LayoutBytes(size_t N, size_t C, size_t F) { return 60 + 4 * N + 20 + 40 * C + 16 * F + 136; }

void ExpectGrid(const Bytes& b, size_t offset, const double* grid, size_t n, const char* what) {
  for (size_t k = 0; k < n; k++)
    EXPECT_EQ(b.At<double>(offset + 8 * k), grid[k]) << what << " " << k;
}

// Decodes the fixed layout and the trailing block and compares each item
// with the state that was written.
void ExpectLayout(const Bytes& b, const RunState& s) {
  const size_t N = s.g.pars.overpass_count, C = s.g.cells(), F = s.g.faces();
  EXPECT_EQ(b.At<int32_t>(0), 0);
  EXPECT_EQ(b.At<int32_t>(4), 701);
  EXPECT_EQ(b.At<double>(8), s.solver.compute_seconds);
  EXPECT_EQ(b.At<double>(16), s.solver.t);
  EXPECT_EQ(b.At<int64_t>(24), s.solver.NumTsteps);
  EXPECT_EQ(b.At<double>(32), s.g.pars.next_mass);
  EXPECT_EQ(b.At<double>(40), s.solver.Tstep);
  EXPECT_EQ(b.At<double>(48), s.solver.MinTstep);
  EXPECT_EQ(b.At<int32_t>(56), s.g.states.overpass);
  for (size_t k = 0; k < N; k++) EXPECT_EQ(b.At<int32_t>(60 + 4 * k), s.written[k]);
  // P is where the overpass flags end, and what follows moves by four bytes per flag: P is 60
  // without overpasses and 72 with three.
  const size_t P = 60 + 4 * N;
  EXPECT_EQ(b.At<int32_t>(P), s.g.pars.save_number);
  EXPECT_EQ(b.At<double>(P + 4), s.g.pars.next_save);
  EXPECT_EQ(b.At<int32_t>(P + 12), s.g.pars.xsz);
  EXPECT_EQ(b.At<int32_t>(P + 16), s.g.pars.ysz);
  size_t o = P + 20;
  ExpectGrid(b, o, s.arrays.H, C, "H");
  // The argument first steps o past the grid compared by the line before, so the step has that
  // grid's size: 8 * C after H, 8 * F after Qx. Reordering these lines means changing the steps
  // too.
  ExpectGrid(b, o += 8 * C, s.arrays.Qx, F, "Qx");
  ExpectGrid(b, o += 8 * F, s.arrays.Qy, F, "Qy");
  ExpectGrid(b, o += 8 * F, s.arrays.max_depth, C, "max_depth");
  ExpectGrid(b, o += 8 * C, s.arrays.max_depth_time, C, "max_depth_time");
  ExpectGrid(b, o += 8 * C, s.arrays.first_wet_time, C, "first_wet_time");
  o += 8 * C;
  for (size_t k = 0; k < C; k++) EXPECT_EQ(b.At<int32_t>(o + 4 * k), s.arrays.channel_mask[k]);
  o += 4 * C;
  for (size_t k = 0; k < C; k++) EXPECT_EQ(b.At<int32_t>(o + 4 * k), s.arrays.segment_mask[k]);
  o += 4 * C;
  const double scalars[] = {s.bcs.Qin,
                            s.bcs.Qout,
                            s.bcs.channel_Qout,
                            s.solver.Hds,
                            s.bcs.point_Qin,
                            s.bcs.point_Qout,
                            s.g.pars.dx,
                            s.g.pars.dy,
                            s.g.pars.cell_area,
                            s.g.pars.top_x,
                            s.g.pars.top_y,
                            s.g.pars.xllcorner,
                            s.g.pars.yllcorner,
                            s.solver.flooded_area,
                            s.solver.previous_volume,
                            s.solver.volume,
                            s.solver.Qerror};
  ExpectGrid(b, o, scalars, 17, "scalar");
  // Ties the offset reached step by step to the closed formula, which other tests use to find the
  // end of the fixed layout.
  EXPECT_EQ(o + 136, LayoutBytes(N, C, F));
}

TEST(CheckpointLayout, SmallGridWithoutOverpassesOrRivers) {
  RunState s(2, 3, 1.0);
  s.Write();
  const Bytes b{ReadFile(s.fnames.checkpoint_path)};
  // Two by three cells give C = 6 and F = 3 * 4 = 12, so the sum is 60 + 20 + 240 + 192 + 136 =
  // 648.
  ASSERT_EQ(LayoutBytes(0, 6, 12), 648u);
  // The trailing block: tag, reset switch, steady passes, 11 totals, the
  // wet-duration grid.
  ASSERT_EQ(b.data.size(), 648u + 12 + 88 + 48);
  ExpectLayout(b, s);
  // The tag fills bytes 648 to 651. The 11 totals run from 660 to 748, and six wet durations bring
  // the file to 796 bytes.
  EXPECT_EQ(b.At<int32_t>(652), 1);  // first-inundation reset pending
  EXPECT_EQ(b.At<int32_t>(656), 4);  // steady-state passes
  const double totals[] = {s.g.pars.rain_total,
                           s.g.pars.infiltration_total,
                           s.g.pars.evaporation_total,
                           s.g.pars.rain_last,
                           s.g.pars.infiltration_last,
                           s.g.pars.evaporation_last,
                           s.bcs.vol_in,
                           s.bcs.vol_out,
                           s.solver.timing_update_t,
                           s.g.pars.next_steady_check,
                           s.g.pars.steady_qdiff};
  ExpectGrid(b, 660, totals, 11, "total");
  ExpectGrid(b, 748, s.arrays.wet_duration, 6, "wet_duration");
  // The writer fills a side file with this suffix first; none may remain after a successful write.
  EXPECT_FALSE(testutil::FileExists(std::string(s.fnames.checkpoint_path) + ".tmp"));
}

// A run without rivers keeps no segment mask: its file holds what the mask
// would have held (no segment, -1, in every cell), byte for byte the file of
// a run that kept one, and a run without the mask reads past it.
TEST(CheckpointLayout, AbsentSegmentMaskIsWrittenAsNoSegment) {
  RunState kept(3, 2, 1.0), absent(3, 2, 1.0);
  for (int32_t k = 0; k < 6; k++) kept.arrays.segment_mask[k] = -1;
  absent.arrays.segment_mask = nullptr;
  kept.Write();
  absent.Write();
  const std::string file = ReadFile(absent.fnames.checkpoint_path);
  EXPECT_EQ(file, ReadFile(kept.fnames.checkpoint_path));

  // wet_duration comes last in the file, so finding it right shows that the reader skipped the
  // mask's 4 * 6 = 24 bytes although it had no array to put them in.
  RunState r(3, 2, 60.0);
  r.arrays.segment_mask = nullptr;
  r.fnames = absent.fnames;
  EXPECT_EQ(r.Read(), 1);
  EXPECT_EQ(r.arrays.segment_mask, nullptr);
  for (size_t k = 0; k < 6; k++) EXPECT_EQ(r.arrays.wet_duration[k], absent.arrays.wet_duration[k]);
}

TEST(CheckpointLayout, OverpassFlagsShiftTheLayout) {
  RunState s(3, 2, 2.0, 3);
  s.Write();
  const Bytes b{ReadFile(s.fnames.checkpoint_path)};
  ExpectLayout(b, s);
  EXPECT_EQ(b.At<int32_t>(60), 0);
  EXPECT_EQ(b.At<int32_t>(64), 1);
  EXPECT_EQ(b.At<int32_t>(68), 0);
}

// Channel block over every segment: flows, areas, new areas, junction depth,
// and for each later segment the inflow it hands to its target (0 for none).
TEST(CheckpointLayout, ChannelBlockCoversEverySegment) {
  RunState s(2, 2, 3.0);
  s.g.states.channels = 1;
  // The counts differ so that using one segment's count for another would put the items after it
  // at wrong offsets.
  const int32_t cells[] = {2, 3, 1};
  s.segments.assign(3, ChannelSegmentType{});
  for (int i = 0; i < 3; i++) {
    ChannelSegmentType& seg = s.segments[i];
    seg.cell_count = cells[i];
    seg.segment_count = 1;  // a stale count must not shorten the block
    seg.Flow = s.Doubles(cells[i], 10 * i + 1);
    seg.area = s.Doubles(cells[i], 10 * i + 2);
    seg.new_area = s.Doubles(cells[i], 10 * i + 3);
    seg.Q_Val = s.Doubles(cells[i], 10 * i + 4);
    seg.junction_depth = 10 * i + 5;
  }
  s.segments[1].target_segment = 0;
  s.segments[1].target_point = 1;
  s.segments[2].target_segment = -1;
  s.Write();
  const Bytes b{ReadFile(s.fnames.checkpoint_path)};
  // With C = 4 and F = 9 the fixed layout ends at 520. The three segments add 56, 88 and 40 bytes,
  // so the loop must leave o at 704, where the trailing tag stands.
  size_t o = LayoutBytes(0, 4, 9);
  for (int i = 0; i < 3; i++) {
    const ChannelSegmentType& seg = s.segments[i];
    ExpectGrid(b, o, seg.Flow, cells[i], "Flow");
    ExpectGrid(b, o += 8 * cells[i], seg.area, cells[i], "area");
    ExpectGrid(b, o += 8 * cells[i], seg.new_area, cells[i], "new_area");
    EXPECT_EQ(b.At<double>(o += 8 * cells[i]), seg.junction_depth);
    o += 8;
    if (i == 0) continue;
    // Segment 1 feeds point 1 of segment 0; segment 2 has no target.
    EXPECT_EQ(b.At<double>(o), i == 1 ? s.segments[0].Q_Val[1] : 0.0);
    o += 8;
  }
  EXPECT_EQ(b.At<int32_t>(o), 0x31425754) << "trailing block follows the channel block";

  // Read back into a fresh run of the same set-up.
  RunState r(2, 2, 50.0);
  r.g.states.channels = 1;
  r.segments.assign(3, ChannelSegmentType{});
  for (int i = 0; i < 3; i++) {
    ChannelSegmentType& seg = r.segments[i];
    seg.cell_count = cells[i];
    seg.Flow = r.Doubles(cells[i], -1);
    seg.area = r.Doubles(cells[i], -1);
    seg.new_area = r.Doubles(cells[i], -1);
    seg.Q_Val = r.Doubles(cells[i], -1);
  }
  r.segments[1].target_segment = 0;
  r.segments[1].target_point = 1;
  r.segments[2].target_segment = -1;
  r.fnames = s.fnames;
  r.Read();
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < cells[i]; k++) {
      EXPECT_EQ(r.segments[i].Flow[k], s.segments[i].Flow[k]);
      EXPECT_EQ(r.segments[i].new_area[k], s.segments[i].new_area[k]);
    }
    EXPECT_EQ(r.segments[i].junction_depth, s.segments[i].junction_depth);
  }
  // The inflow handed on by segment 1 lands in point 1 of its target as 4.25, replacing -0.75.
  // Point 0 keeps its initial -1, as the file does not hold Q_Val as a whole.
  EXPECT_EQ(r.segments[0].Q_Val[1], s.segments[0].Q_Val[1]);
  EXPECT_EQ(r.segments[0].Q_Val[0], -1.0);
}

// Compares the reading state r with the written state s. Items of the trailing block are tested as
// (equal == with_trail), so without the block they must differ, which holds only if r and s were
// built from different seeds.
void ExpectRestored(const RunState& r, const RunState& s, bool with_trail) {
  // The stored run time comes back in prior_compute_seconds, not in compute_seconds.
  EXPECT_EQ(r.solver.prior_compute_seconds, s.solver.compute_seconds);
  EXPECT_EQ(r.solver.t, s.solver.t);
  EXPECT_EQ(r.solver.NumTsteps, s.solver.NumTsteps);
  EXPECT_EQ(r.g.pars.next_mass, s.g.pars.next_mass);
  EXPECT_EQ(r.solver.MinTstep, s.solver.MinTstep);
  EXPECT_EQ(r.g.pars.save_number, s.g.pars.save_number);
  EXPECT_EQ(r.g.pars.next_save, s.g.pars.next_save);
  EXPECT_EQ(r.written, s.written);
  EXPECT_EQ(r.bcs.Qout, s.bcs.Qout);
  EXPECT_EQ(r.solver.Hds, s.solver.Hds);
  EXPECT_EQ(r.solver.previous_volume, s.solver.previous_volume);
  EXPECT_EQ(r.solver.Qerror, s.solver.Qerror);
  for (size_t k = 0; k < r.g.cells(); k++) {
    EXPECT_EQ(r.arrays.H[k], s.arrays.H[k]);
    EXPECT_EQ(r.arrays.first_wet_time[k], s.arrays.first_wet_time[k]);
    EXPECT_EQ(r.arrays.segment_mask[k], s.arrays.segment_mask[k]);
    EXPECT_EQ(r.arrays.wet_duration[k] == s.arrays.wet_duration[k], with_trail);
  }
  for (size_t k = 0; k < r.g.faces(); k++) EXPECT_EQ(r.arrays.Qy[k], s.arrays.Qy[k]);
  EXPECT_EQ(r.g.pars.rain_total == s.g.pars.rain_total, with_trail);
  EXPECT_EQ(r.bcs.vol_out == s.bcs.vol_out, with_trail);
  // Without the block the timing grids were last brought up to date at the
  // restored time.
  EXPECT_EQ(r.solver.timing_update_t, with_trail ? s.solver.timing_update_t : s.solver.t);
  EXPECT_EQ(r.solver.restored, 1);
}

TEST(CheckpointRestore, RoundTripRestoresTheRunState) {
  RunState s(4, 3, 1.0, 2);
  s.Write();
  // The even seed makes the flags 0, 1 before the read, against 1, 0 in the file.
  RunState r(4, 3, 60.0, 2);
  r.fnames = s.fnames;
  // The constructor sets this switch to 1, so it is cleared to prove that the value checked below
  // came from the file.
  r.g.states.resettimeinit = 0;
  r.g.states.acceleration = 1;
  r.g.pars.dx = 10.0;
  EXPECT_EQ(r.Read(), 1);
  ExpectRestored(r, s, true);
  EXPECT_EQ(r.g.states.resettimeinit, 1);
  EXPECT_EQ(r.g.pars.dx, 10.0);
  // The reader restores stored values only: the old unit discharges of an
  // acceleration run are not in the file and are left for the loop to derive.
  for (size_t f = 0; f < r.g.faces(); f++) {
    EXPECT_EQ(r.arrays.Qx_old[f], 0.0) << f;
    EXPECT_EQ(r.arrays.Qy_old[f], 0.0) << f;
  }
}

TEST(CheckpointRestore, FileWithoutTrailingBlockIsAccepted) {
  RunState s(3, 3, 1.0);
  s.Write();
  const std::string full = ReadFile(s.fnames.checkpoint_path);
  // Cuts the file exactly at the end of the fixed layout, 832 of 1004 bytes. Losing just the last
  // byte ends the run instead, as the death test shows.
  WriteFile(s.fnames.checkpoint_path, full.substr(0, LayoutBytes(0, 9, 16)));
  RunState r(3, 3, 70.0);
  r.fnames = s.fnames;
  r.Read();
  ExpectRestored(r, s, false);
  EXPECT_EQ(r.g.pars.rain_total, 70.0 + 31);
}

// Files that leave the loaded state untouched, and what they print.
TEST(CheckpointRestore, StartsFromScratch) {
  // The first two cases have the same empty bytes; the loop goes by the name in what to decide
  // whether a file is created at all.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no file", "", "No checkpoint file opened: Starting from scratch"},
      {"zero size", "", "zero size: Starting from scratch"},
      {"other format version", std::string("\1\0\0\0\275\2\0\0", 8) + std::string(600, 'x'),
       "File checkpoint version differs from current version: Starting from scratch"},
  };
  // The third file has 608 bytes, which fits no 2 x 3 layout, yet it is to be ignored rather than
  // end the run: the format version in its first four bytes decides before the length does. The
  // next four bytes hold 701, the program version that ExpectLayout expects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState r(2, 3, 5.0);
    if (strcmp(c.what, "no file") != 0) WriteFile(r.fnames.checkpoint_path, c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.Read(1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(r.solver.t, 7.0);
    EXPECT_EQ(r.solver.prior_compute_seconds, 0.0);
    EXPECT_EQ(r.arrays.H[0], 105.0);
  }
}

TEST(CheckpointRestore, OlderProgramVersionIsReadWithWarning) {
  RunState s(2, 3, 1.0);
  s.Write();
  std::string bytes = ReadFile(s.fnames.checkpoint_path);
  const int32_t old_version = 700;
  // Bytes 4 to 7 hold the program version. A different value there draws only a warning, whereas a
  // different format version in bytes 0 to 3 discards the file.
  memcpy(&bytes[4], &old_version, 4);
  WriteFile(s.fnames.checkpoint_path, bytes);
  RunState r(2, 3, 80.0);
  r.fnames = s.fnames;
  testing::internal::CaptureStdout();
  r.Read(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: TIDEWELL version differs from current version"), std::string::npos);
  ExpectRestored(r, s, true);
}

// The default file wins over the alternative one, and says so even without
// verbose; the alternative file serves when no default file exists.
TEST(CheckpointRestore, DefaultFileWinsOverAlternative) {
  RunState a(2, 2, 1.0), b(2, 2, 2.0);
  a.Write();
  b.Write();
  // Makes b's checkpoint the alternative file of a. std::rename does not cross file systems, so
  // both temporary folders have to be on the same one.
  std::rename(b.fnames.checkpoint_path, a.fnames.loadcheck);
  RunState r(2, 2, 90.0);
  r.fnames = a.fnames;
  r.g.states.loadcheck = 1;
  testing::internal::CaptureStdout();
  r.Read(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string("\nAlternative checkpoint file: ") + a.fnames.loadcheck +
                     " not opened as newer default file exists\n - please delete: " +
                     a.fnames.checkpoint_path +
                     " if you want to start from the Alternative file\n");
  // The file of a holds t = 3, that of b holds 4 and r began with 92, so the value tells which
  // file was loaded.
  EXPECT_EQ(r.solver.t, a.solver.t);

  std::remove(a.fnames.checkpoint_path);
  RunState q(2, 2, 90.0);
  q.fnames = a.fnames;
  q.g.states.loadcheck = 1;
  q.Read(0);
  EXPECT_EQ(q.solver.t, b.solver.t);
}

// Runs the reader with its console output on standard error, where death
// tests look for it.
void ReadToStderr(RunState* r) {
  // Meant for the child process of a death test: the redirection is not undone, so a call in the
  // test process itself would divert the rest of its output.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  r->Read(0);
}

// Files that end the run: damaged, or written for another grid.
TEST(CheckpointRestoreDeathTest, DamagedOrMismatchingFilesEndTheRun) {
  // In this style the child starts the test program again and runs this test up to the death
  // assertion, so the set-up above that is repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunState s(4, 3, 1.0);
  s.Write();
  const std::string full = ReadFile(s.fnames.checkpoint_path);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"one byte short", full.substr(0, full.size() - 1), "ERROR: checkpoint file .* holds"},
      {"one byte long", full + "x", "ERROR: checkpoint file .* holds"},
      {"prefix only", full.substr(0, 40), "ERROR: checkpoint file .* holds"},
  };
  // The complete file has 1016 + 196 = 1212 bytes and its length is matched exactly: 1211 and 1213
  // are refused, and so are 40, too few even for the fixed part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState r(4, 3, 1.0);
    WriteFile(r.fnames.checkpoint_path, c.bytes);
    EXPECT_EXIT(ReadToStderr(&r), testing::ExitedWithCode(255), c.message);
  }

  // Another grid size: the stated messages whatever the verbosity.
  RunState big(100, 80, 1.0);
  big.Write();
  // One more row also changes the file length a run needs, yet the message wanted is the one on
  // dimensions, so these must be compared before the length can end the run.
  RunState other(100, 81, 1.0);
  other.fnames = big.fnames;
  EXPECT_EXIT(ReadToStderr(&other), testing::ExitedWithCode(255),
              "xchk 100 and xsz 100\nychk 80 and ysz 81\nDomain dimensions do not match those in "
              "the checkpoint file!");

  // Same size, another corner: the loaded geometry is kept and the run ends.
  RunState shifted(4, 3, 1.0);
  shifted.fnames = s.fnames;
  shifted.g.pars.xllcorner += 5.0;
  EXPECT_EXIT(ReadToStderr(&shifted), testing::ExitedWithCode(255),
              "ERROR: .*another grid geometry");
}

TEST(CheckpointWrite, FailuresWarnAndKeepThePreviousCheckpoint) {
  RunState s(3, 3, 1.0);
  s.Write();
  const std::string previous = ReadFile(s.fnames.checkpoint_path);

  // A side file that cannot take the data (the disk is full).
  const std::string temp = std::string(s.fnames.checkpoint_path) + ".tmp";
  // Opening the link succeeds, but writing to /dev/full fails for lack of space. symlink fails on
  // an existing name, so this also needs the first Write to have left no side file.
  ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0);
  s.solver.t = 999.0;
  testing::internal::CaptureStdout();
  s.Write();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Checkpointed at"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: Unable to write checkpoint file"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(s.fnames.checkpoint_path), previous);
  // A failed write leaves checkpointing on, so a later one can be tried, unlike the failed opening
  // below.
  EXPECT_EQ(s.g.states.checkpoint, 1);

  // A folder that does not exist: checkpointing is switched off.
  snprintf(s.fnames.checkpoint_path, sizeof s.fnames.checkpoint_path, "/nonexistent-dir/c");
  testing::internal::CaptureStdout();
  s.Write();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Unable to open checkpoint file: checkpointing off\t/nonexistent-dir/c"),
            std::string::npos)
      << out;
  EXPECT_EQ(s.g.states.checkpoint, 0);
}

// A process killed while it writes leaves a complete checkpoint behind: the
// one before or the one being written, never a mixture.
TEST(CheckpointWrite, KillDuringWriteLeavesAReadableCheckpoint) {
  // H is kept equal to t in each checkpoint, so a mixture of two writes shows when they are
  // compared. With 60000 cells the file is close to 4 MB, which gives the kill a fair chance of
  // landing inside a write.
  RunState s(300, 200, 0.0);
  // store[0] is the buffer behind H, because the constructor asks for that one first.
  for (double& h : s.store[0]) h = 1.0;
  s.solver.t = 1.0;
  s.Write();
  for (int attempt = 0; attempt < 3; attempt++) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child loops until it is killed, so it never goes on to the parent's checks or runs
    // destructors.
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      for (int k = 2;; k++) {
        for (double& h : s.store[0]) h = k;
        s.solver.t = k;
        s.Write();
      }
    }
    usleep(20000 + 15000 * attempt);
    kill(pid, SIGKILL);
    // kill only sends the signal; waiting for the child makes sure that the file no longer changes
    // when it is read.
    waitpid(pid, nullptr, 0);
    // Seed 5 starts with t = 7 and H from 105, so a read that restored nothing would fail the
    // comparison below.
    RunState r(300, 200, 5.0);
    r.fnames = s.fnames;
    r.Read();
    EXPECT_GE(r.solver.t, 1.0);
    for (size_t k = 0; k < r.g.cells(); k++) ASSERT_EQ(r.arrays.H[k], r.solver.t) << k;
  }
}

}  // namespace

namespace {

TEST(CheckpointSettings, SubGridRunsSwitchCheckpointingOffWithAWarning) {
  States states{};
  states.checkpoint = 1;
  states.SGC = 1;
  testing::internal::CaptureStdout();
  CheckParams(&states, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(states.checkpoint, 0);
  EXPECT_NE(out.find("WARNING: checkpointing is not available with sub-grid channels"),
            std::string::npos)
      << out;

  // The same request without SGC has to survive the check.
  States classic{};
  classic.checkpoint = 1;
  CheckParams(&classic, 0);
  EXPECT_EQ(classic.checkpoint, 1);
}

}  // namespace
