// The thread helper: the rule that turns work and free processors into a team
// size, and the free processors that readings of the processor time imply
// when every runnable task gets a fair share of the processors.
#include "core/threads.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

TEST(ThreadRule, OneThreadPerShareOfWorkWithinBothCaps) {
  struct Case {
    int64_t items, per_thread;
    int max_threads, free_processors, expected;
  };
  for (const Case& c : std::vector<Case>{
           {1200, 2000, 15, 15, 1},      // less than one share: one thread
           {3999, 2000, 15, 15, 1},      // not yet two shares
           {4000, 2000, 15, 15, 2},      // two shares, two threads
           {40000, 2000, 15, 15, 15},    // twenty shares, the default team
           {40000, 2000, 4, 15, 4},      // OMP_NUM_THREADS stays the bound
           {40000, 2000, 15, 3, 3},      // only three processors free
           {4000000, 2000, 15, 0, 1},    // no processor free: still one thread
           {0, 2000, 15, 15, 1},         // no work
       }) {
    EXPECT_EQ(ThreadRule(c.items, c.per_thread, c.max_threads, c.free_processors), c.expected)
        << c.items << " items, " << c.max_threads << " threads, " << c.free_processors << " free";
  }
}

// An interval of one second on 15 processors where `ours` threads of this
// process and `others` busy tasks of other programs all want a processor:
// while they fit, each runs all the time; beyond, every one of them gets the
// same share 15 / (ours + others) and waits for the rest.
CpuInterval FairShares(double ours, double others) {
  const double share = std::min(1.0, 15.0 / (ours + others));
  const double running = share * (ours + others);
  return CpuInterval{1.0, share * ours, (15.0 - running) / 15.0, share * ours,
                     (1.0 - share) * ours};
}

TEST(FreeProcessors, WhatOtherWorkLeavesFromFairShares) {
  struct Case {
    double ours, others, free;
  };
  for (const Case& c : std::vector<Case>{
           {1, 0, 15},    // idle machine, one thread of ours
           {15, 0, 15},   // idle machine, our whole team busy
           {6, 9, 6},     // nine busy tasks elsewhere: six processors left, all ours
           {15, 9, 6},    // our fifteen threads get 15/24 each; the nine others still need nine
           {1, 15, 0},    // one busy task per processor: none left ...
           {15, 15, 0},   // ... however many threads we queue against them
           {20, 0, 15},   // more threads than processors: all queue on our own work
       }) {
    EXPECT_NEAR(FreeProcessorsIn(FairShares(c.ours, c.others), 15), c.free, 1e-9)
        << c.ours << " ours, " << c.others << " others";
  }
}

TEST(UsableProcessors, AllOnAnIdleMachineOneSpareBesideOtherWork) {
  struct Case {
    double free;
    int expected;
  };
  for (const Case& c : std::vector<Case>{
           {15.0, 15},  // idle machine: every processor
           {14.7, 15},  // idle but for a trace of other work
           {8.0, 7},    // seven processors busy elsewhere: one of the eight free stays spare
           {8.4, 7},
           {1.0, 1},    // one free: never fewer than one thread
           {0.0, 1},
       }) {
    EXPECT_EQ(UsableProcessors(c.free, 15), c.expected) << c.free;
  }
}

TEST(FreeProcessors, ReadingsWithoutTimeBetweenThemLeaveEveryProcessor) {
  EXPECT_EQ(FreeProcessorsIn(CpuInterval{0.0, 0.0, 0.0, 0.0, 0.0}, 15), 15.0);
}

TEST(FreeProcessors, CountOfThisMachineIsWithinItsProcessors) {
  const int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  for (int k = 0; k < 3; k++) {
    const int free = FreeProcessors();
    EXPECT_GE(free, 1);
    EXPECT_LE(free, processors);
  }
}

TEST(ThreadsForWork, NeverMoreThanTheDefaultTeamNorLessThanOne) {
  const int before = omp_get_max_threads();
  for (const int team : {1, 2, 3}) {
    omp_set_num_threads(team);
    EXPECT_EQ(ThreadsForWork(100, 2000), 1) << team;
    const int big = ThreadsForWork(int64_t{1} << 40, 2000);
    EXPECT_GE(big, 1) << team;
    EXPECT_LE(big, team) << team;
  }
  omp_set_num_threads(before);
}

// Two readings of /proc/stat on a four-processor machine.  Busy-ness is
// judged on the processors the process may run on: here 1 and 3, of which 1
// was busy all the time and 3 idle.
TEST(ProcessorTicks, OnlyTheListedProcessorsCount) {
  const std::string before =
      "cpu  400 0 0 400 0 0 0 0 0 0\n"
      "cpu0 100 0 0 100 0 0 0 0 0 0\n"
      "cpu1 100 0 0 100 0 0 0 0 0 0\n"
      "cpu2 100 0 0 100 0 0 0 0 0 0\n"
      "cpu3 100 0 0 100 0 0 0 0 0 0\n"
      "intr 12345 0 0 0\n"
      "cpu9 1 1 1 1\n";  // not a processor line: after the processors
  const std::string after =
      "cpu  600 0 0 600 0 0 0 0 0 0\n"
      "cpu0 150 0 0 150 0 0 0 0 0 0\n"
      "cpu1 200 0 0 100 0 0 0 0 0 0\n"
      "cpu2 150 0 0 150 0 0 0 0 0 0\n"
      "cpu3 100 0 0 180 20 0 0 0 0 0\n";
  uint64_t i0 = 0, t0 = 0, i1 = 0, t1 = 0;
  ASSERT_TRUE(ProcessorTicks(before, {1, 3}, &i0, &t0));
  ASSERT_TRUE(ProcessorTicks(after, {1, 3}, &i1, &t1));
  // 200 ticks on the two processors: 100 busy on 1, 100 idle (80 + 20 I/O wait) on 3.
  EXPECT_EQ(t1 - t0, 200u);
  EXPECT_EQ(i1 - i0, 100u);
  // The whole machine: the "cpu" line.
  ASSERT_TRUE(ProcessorTicks(after, {}, &i1, &t1));
  EXPECT_EQ(i1, 600u);
  EXPECT_EQ(t1, 1200u);
  // Processors without a line (offline, or a short file) count nothing.
  EXPECT_FALSE(ProcessorTicks(after, {7}, &i1, &t1));
  EXPECT_FALSE(ProcessorTicks("", {}, &i1, &t1));
}

TEST(CgroupQuota, QuotaFilesInBothVersions) {
  struct Case {
    const char* a;
    const char* b;  // null: a cgroup v2 cpu.max
    double processors;
  } cases[] = {
      {"max 100000\n", nullptr, 0.0},  // no quota
      {"200000 100000\n", nullptr, 2.0},
      {"150000 100000\n", nullptr, 1.5},
      {"50000 100000", nullptr, 0.5},
      {"", nullptr, 0.0},  // unreadable
      {"-1\n", "100000\n", 0.0},
      {"300000\n", "100000\n", 3.0},
      {"25000\n", "100000\n", 0.25},
      {"12x\n", "100000\n", 0.0},
      {"100000\n", "0\n", 0.0},
  };
  for (const Case& c : cases) {
    const double q = c.b == nullptr ? QuotaFromCpuMax(c.a) : QuotaFromCfs(c.a, c.b);
    EXPECT_DOUBLE_EQ(q, c.processors) << c.a << (c.b != nullptr ? c.b : "");
  }
}

TEST(CgroupQuota, TeamsWithinAQuota) {
  struct Case {
    int allowed;
    double quota;
    int expected;
  } cases[] = {{15, 0.0, 15}, {15, 2.0, 2}, {15, 1.5, 2}, {15, 0.25, 1}, {2, 4.0, 2}, {0, 0.0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ProcessorsWithin(c.allowed, c.quota), c.expected) << c.allowed << " " << c.quota;
}

void MakeFolders(const std::string& path) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// The cgroup file systems of a fixture machine under a scratch folder: the
// quota of the process's own cgroup and of those above it, the tightest of
// them counting, found through the mount table and the process's cgroups.
TEST(CgroupQuota, TightestQuotaOnThePathOfTheProcess) {
  testutil::TempDir dir;
  const std::string v2 = dir.path + "/unified", v1 = dir.path + "/cpu and acct";
  MakeFolders(v2 + "/batch/job7");
  MakeFolders(v1 + "/docker/abc");
  const std::string mountinfo =
      "22 1 0:20 / /proc rw - proc proc rw\n"
      "30 25 0:26 / " + v2 + " rw,nosuid - cgroup2 cgroup2 rw\n" +
      "31 25 0:27 / " + dir.path + "/cpu\\040and\\040acct rw shared:9 - cgroup cgroup rw,cpu,cpuacct\n" +
      "32 25 0:28 / " + dir.path + "/memory rw - cgroup cgroup rw,memory\n";
  struct Case {
    const char* name;
    const char* cgroup;
    const char* files[3][2];  // folder below dir.path, text
    double quota;
  } cases[] = {
      {"none anywhere", "0::/batch/job7\n", {}, 0.0},
      {"v2 own", "0::/batch/job7\n", {{"unified/batch/job7/cpu.max", "300000 100000\n"}}, 3.0},
      {"v2 parent tighter", "0::/batch/job7\n",
       {{"unified/batch/job7/cpu.max", "300000 100000\n"}, {"unified/batch/cpu.max", "150000 100000\n"}},
       1.5},
      {"v2 own none", "0::/batch/job7\n",
       {{"unified/batch/job7/cpu.max", "max 100000\n"}, {"unified/batch/cpu.max", "400000 100000\n"}},
       4.0},
      {"v1", "4:memory:/x\n3:cpu,cpuacct:/docker/abc\n0::/\n",
       {{"cpu and acct/docker/abc/cpu.cfs_quota_us", "200000\n"},
        {"cpu and acct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       2.0},
      {"v1 unlimited", "3:cpu,cpuacct:/docker/abc\n",
       {{"cpu and acct/docker/abc/cpu.cfs_quota_us", "-1\n"},
        {"cpu and acct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       0.0},
      // Another controller's quota-like file is not the cpu controller's.
      {"memory cgroup only", "4:memory:/docker/abc\n",
       {{"cpu and acct/docker/abc/cpu.cfs_quota_us", "100000\n"},
        {"cpu and acct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       0.0},
  };
  for (const Case& c : cases) {
    for (const char* f : {"unified/batch/job7/cpu.max", "unified/batch/cpu.max", "unified/cpu.max",
                          "cpu and acct/docker/abc/cpu.cfs_quota_us",
                          "cpu and acct/docker/abc/cpu.cfs_period_us"})
      remove((dir.path + "/" + f).c_str());
    for (const auto& f : c.files)
      if (f[0] != nullptr) testutil::WriteFile(dir.path + "/" + f[0], f[1]);
    EXPECT_DOUBLE_EQ(CgroupQuota(mountinfo, c.cgroup), c.quota) << c.name;
  }
}

// Confined to one processor, the process sees that processor alone and may
// use one thread, whatever the machine's other processors do.
TEST(AllowedProcessors, TheAffinityMaskIsWhatCounts) {
  const std::vector<int> all = AllowedProcessorIds();
  ASSERT_FALSE(all.empty());
  const int last = all.back();
  // The counts are read once per process: the child starts afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
        const std::vector<int> ids = AllowedProcessorIds();
        _exit(ids.size() == 1 && ids[0] == last && UsableProcessorCount() == 1 && FreeProcessors() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_LE(UsableProcessorCount(), static_cast<int>(all.size()));
}

TEST(RunOnThreads, EveryThreadOfTheTeamRunsTheBody) {
  for (const int team : {1, 2, 3}) {
    int ran = 0;
    RunOnThreads(team, [&] {
#pragma omp atomic
      ran += 1;
    });
    EXPECT_EQ(ran, team);
  }
}

// The row loops and single sections of a body do all their work once on any
// team, the team of one (the calling thread, outside a parallel region)
// included.
TEST(RunOnThreads, RowLoopsAndSinglesRunOnceOnAnyTeam) {
  for (const int team : {1, 2, 3}) {
    std::vector<int> rows(37, 0);
    int singles = 0;
    RunOnThreads(team, [&] {
#pragma omp for schedule(dynamic, RowChunk(37))
      for (int j = 0; j < 37; j++) rows[j] += 1;
#pragma omp single
      singles += 1;
#pragma omp for schedule(static)
      for (int j = 0; j < 37; j++) rows[j] += 10;
    });
    EXPECT_EQ(singles, 1) << team;
    for (int j = 0; j < 37; j++) EXPECT_EQ(rows[j], 11) << team << " row " << j;
  }
}

}  // namespace
