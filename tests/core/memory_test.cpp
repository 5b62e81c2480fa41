/*
 * Checks the allocation counters and the start values of the run records. The memory tests read
 * the global byte totals before and after allocating and compare differences, so earlier
 * allocations in the same process do not matter. The failure test overwrites those totals, but in
 * child processes, which leaves the parent's counts alone. The record tests compare the defaults
 * with literal numbers, then clear each listed field and compare whole records with zeroed ones,
 * so a default missing from the tables shows up as a leftover byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "core/records.h"
#include "run/run_records.h"

TEST(Memory, LegacyArraysAreCountedAndFreedOnce) {
  // The totals are process-wide, so only the change from this reading is meaningful.
  const int64_t before = total_legacy_allocated;
  double* a = memory_allocate_zero_numeric_legacy(1000);
  // 1000 doubles of 8 bytes each.
  EXPECT_EQ(total_legacy_allocated - before, 8000);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(a[i], 0.0);
  memory_free_legacy(&a);
  EXPECT_EQ(a, nullptr);
  // Read after the first release and not compared with the starting count: a legacy release takes
  // off a fixed 8 bytes, so 7992 of the 8000 are still counted here.
  const int64_t after_free = total_legacy_allocated;
  memory_free_legacy(&a);  // second release is harmless
  EXPECT_EQ(total_legacy_allocated, after_free);
}

// Threads that allocate at once lose no count: every block of every thread
// is in the totals, and releasing them all brings the totals back.
TEST(Memory, CountsHoldWhenThreadsAllocateAtOnce) {
  constexpr int kBlocks = 4000;
  // Sized before the parallel loop, so each iteration writes only its own slot and the vectors
  // never reallocate under the threads. The static schedule with chunk 1 deals neighbouring
  // iterations to different threads, which makes their counter updates overlap.
  std::vector<double*> legacy(kBlocks, nullptr);
  std::vector<void*> aligned(kBlocks, nullptr);
  const int64_t legacy_before = total_legacy_allocated;
  const int64_t aligned_before = total_allocated;
#pragma omp parallel for num_threads(8) schedule(static, 1)
  for (int b = 0; b < kBlocks; b++) {
    legacy[b] = memory_allocate_numeric_legacy(16);
    aligned[b] = memory_allocate(100);
  }
  // 4000 blocks of 16 doubles make 512000 bytes; a lost update would leave the difference short.
  EXPECT_EQ(total_legacy_allocated - legacy_before, int64_t{kBlocks} * 16 * 8);
  // The aligned total grows by the 100 bytes requested, not by a size rounded up to the 64-byte
  // alignment.
  EXPECT_EQ(total_allocated - aligned_before, int64_t{kBlocks} * 100);
#pragma omp parallel for num_threads(8) schedule(static, 1)
  for (int b = 0; b < kBlocks; b++) {
    memory_free_legacy(&legacy[b]);
    memory_free(&aligned[b]);
  }
  // A legacy release lowers the count by its fixed 8 bytes.
  EXPECT_EQ(total_legacy_allocated - legacy_before, int64_t{kBlocks} * (16 * 8 - 8));
}

TEST(Memory, AlignedBlocksAre64ByteAligned) {
  void* p = memory_allocate(100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  memory_free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST(Memory, FailureReportsTotalsInMegabytes) {
  // The message goes to standard output; the child sends it to the error
  // stream for the death test to match.
  const struct {
    // Byte counts set before the failing call. Each figure is cut to whole megabytes on its own,
    // and the total is taken from the summed bytes: in the last case 1048575 and 1048577 print as
    // 0 and 1, yet together they are exactly 2 MB.
    int64_t aligned, legacy;
    const char* message;
  } cases[] = {{3 << 20, 5 << 20, "memory allocation failed 3MB, legacy 5, total 8\n"},
               {1023 << 10, 0, "memory allocation failed 0MB, legacy 0, total 0\n"},
               {(1 << 20) - 1, (1 << 20) + 1, "memory allocation failed 0MB, legacy 1, total 2\n"}};
  for (const auto& c : cases) {
    // The element count is 2^62 - 1. Its size in bytes passes 64 bits and would wrap to 2^64 - 8,
    // which is still too large to be granted.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          total_allocated = c.aligned;
          total_legacy_allocated = c.legacy;
          memory_allocate_numeric_legacy(UINT64_MAX / 4);
        },
        ::testing::ExitedWithCode(255), c.message);
    // Rounding this size up to a multiple of 64 in 64 bits would wrap to 0, so the request must
    // fail rather than turn into a tiny block.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          total_allocated = c.aligned;
          total_legacy_allocated = c.legacy;
          memory_allocate(UINT64_MAX - 8);
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

TEST(Records, DefaultsOfAnEmptyRun) {
  Fnames f{};
  States s{};
  Pars p{};
  Solver v{};
  SetDefaults(&f, &s, &p, &v);
  EXPECT_STREQ(f.resroot, "res");
  EXPECT_EQ(p.dx, 10.0);
  EXPECT_EQ(p.saveint, 1000.0);
  EXPECT_EQ(p.massint, 100.0);
  EXPECT_EQ(v.sim_time, 3600.0);
  EXPECT_EQ(v.initial_tstep, 10.0);
  EXPECT_EQ(s.adaptive, 1);
  // 1 / (2 * 9.80655), compared exactly, so the stored constant must be this very double.
  EXPECT_EQ(v.inv_2g, 0.050986330564775584);
}

namespace {

// One field with its default.
template <typename T>
struct Default {
  const char* name;
  // Points into the live record, so clearing through it changes the record that is compared with
  // zero later.
  T* field;
  T value;
};

// Checks each default and clears the field again.
template <typename T, size_t N>
void ExpectAndClear(const Default<T> (&defaults)[N]) {
  // A mismatch does not stop the loop: the field is still cleared, and the later whole-record
  // comparison reports only unlisted defaults.
  for (const Default<T>& d : defaults) {
    EXPECT_EQ(*d.field, d.value) << d.name;
    *d.field = T{};
  }
}

}  // namespace

// Every default of the run records, as the record tables list them; every
// other field, once these are cleared again, is left at zero.
TEST(Records, EveryDefaultAndNothingElse) {
  // SetDefaults is not called here, so constructing the records must itself fill in the defaults.
  RunRecords r;
  Fnames& f = r.f;
  States& s = r.s;
  Pars& p = r.p;
  Solver& v = r.v;

  EXPECT_STREQ(f.resroot, "res");
  // Clears the three letters of "res"; the bytes after them must already be zero for the
  // comparison below.
  f.resroot[0] = f.resroot[1] = f.resroot[2] = '\0';

  // Integer and double fields need separate tables, because one array holds a single field type.
  const Default<int32_t> switches[] = {
      {"States.tribs", &s.tribs, 1},
      {"States.overbank_storage", &s.overbank_storage, 1},
      {"States.depthoff", &s.depthoff, 1},
      {"States.elevoff", &s.elevoff, 1},
      {"States.adaptive", &s.adaptive, 1},
      {"States.chainageoff", &s.chainageoff, 1},
      {"States.drycheck_on", &s.drycheck_on, 1},
      {"Pars.SGCchan", &p.SGCchan, 1},
      {"Solver.ts_multiple", &v.ts_multiple, 1},
      {"Solver.friction_2d", &v.friction_2d, 1},
  };
  ExpectAndClear(switches);

  const Default<double> numbers[] = {
      {"Pars.dx", &p.dx, 10.0},
      {"Pars.dy", &p.dy, 10.0},
      {"Pars.cell_area", &p.cell_area, 100.0},
      {"Pars.fpfric", &p.fpfric, 0.06},
      {"Pars.saveint", &p.saveint, 1000.0},
      {"Pars.massint", &p.massint, 100.0},
      {"Pars.op", &p.op, 100.0},
      {"Pars.checkpoint_hours", &p.checkpoint_hours, 1.0},
      {"Pars.ch_start_h", &p.ch_start_h, 2.0},
      {"Pars.steadytol", &p.steadytol, 0.0005},
      {"Pars.steady_interval", &p.steady_interval, 1800.0},
      {"Pars.SGCp", &p.SGCp, 0.78},
      {"Pars.SGCr", &p.SGCr, 0.12},
      {"Pars.SGCs", &p.SGCs, 2.0},
      {"Pars.SGCn", &p.SGCn, 0.035},
      {"Pars.routingspeed", &p.routingspeed, 0.1},
      {"Pars.routesfthresh", &p.routesfthresh, 0.1},
      {"Pars.SGCm", &p.SGCm, 1.0},
      {"Pars.SGCa", &p.SGCa, -1.0},
      {"Pars.smallest_dx", &p.smallest_dx, 10.0},
      {"Pars.smallest_dy", &p.smallest_dy, 10.0},
      {"Pars.smallest_cell", &p.smallest_cell, 10.0},
      {"Pars.max_Froude", &p.max_Froude, 10000.0},
      {"Pars.maxint", &p.maxint, 99999999999.0},
      {"Solver.g", &v.g, 9.80655},
      {"Solver.inv_2g", &v.inv_2g, 0.050986330564775584},
      {"Solver.cfl", &v.cfl, 0.7},
      {"Solver.sim_time", &v.sim_time, 3600.0},
      {"Solver.initial_tstep", &v.initial_tstep, 10.0},
      {"Solver.channel_tolerance", &v.channel_tolerance, 0.0001},
      {"Solver.depththresh", &v.depththresh, 0.001},
      {"Solver.momentumthresh", &v.momentumthresh, 0.01},
      {"Solver.max_flow_depth", &v.max_flow_depth, 10.0},
      {"Solver.dhlin", &v.dhlin, 0.01},
      {"Solver.htol", &v.htol, 1.0},
      {"Solver.qlimfact", &v.qlimfact, 1.0},
      {"Solver.subgrid_tstep", &v.subgrid_tstep, 1.0},
      {"Solver.theta", &v.theta, 1.0},
  };
  ExpectAndClear(numbers);

  const Fnames zero_f{};
  const States zero_s{};
  const Pars zero_p{};
  const Solver zero_v{};
  // These comparisons are bytewise and cover the whole struct. A new field with a nonzero default
  // fails here until it is added to a table above.
  EXPECT_EQ(memcmp(&f, &zero_f, sizeof(Fnames)), 0) << "a file name has a default";
  EXPECT_EQ(memcmp(&s, &zero_s, sizeof(States)), 0) << "a switch has an unlisted default";
  EXPECT_EQ(memcmp(&p, &zero_p, sizeof(Pars)), 0) << "a Pars field has an unlisted default";
  EXPECT_EQ(memcmp(&v, &zero_v, sizeof(Solver)), 0) << "a Solver field has an unlisted default";
}
