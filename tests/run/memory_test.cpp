/*
 * Checks the two allocators and the defaults of the run records. The allocation tests work through
 * running byte totals shared by the whole process, and through pointers that the free functions
 * set to null. The failure test sets those totals itself in a child process, so the parent's
 * counts stay as they were.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "run/memory.h"
#include "run/records.h"

TEST(Memory, LegacyArraysAreCountedAndFreedOnce) {
  // Only the difference is checked, since earlier allocations in the process may have left a
  // non-zero total.
  const int64_t before = total_legacy_allocated;
  double* a = memory_allocate_zero_numeric_legacy(1000);
  EXPECT_EQ(total_legacy_allocated - before, 8000);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(a[i], 0.0);
  memory_free_legacy(&a);
  EXPECT_EQ(a, nullptr);
  const int64_t after_free = total_legacy_allocated;
  memory_free_legacy(&a);  // second release is harmless
  EXPECT_EQ(total_legacy_allocated, after_free);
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
    int64_t aligned, legacy;
    const char* message;
  } cases[] = {{3 << 20, 5 << 20, "memory allocation failed 3MB, legacy 5, total 8\n"},
               {1023 << 10, 0, "memory allocation failed 0MB, legacy 0, total 0\n"},
               {(1 << 20) - 1, (1 << 20) + 1, "memory allocation failed 0MB, legacy 1, total 2\n"}};
  // The total is rounded from the summed bytes, not from the rounded parts: in the third case
  // 1048575 + 1048577 bytes make exactly 2 MB, though the parts print as 0 and 1.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          total_allocated = c.aligned;
          total_legacy_allocated = c.legacy;
          memory_allocate_numeric_legacy(UINT64_MAX / 4);
        },
        ::testing::ExitedWithCode(255), c.message);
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
  // This is 1 / (2 * 9.80655).
  EXPECT_EQ(v.inv_2g, 0.050986330564775584);
}
