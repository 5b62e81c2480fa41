// The thread helper: the rule that turns work and free processors into a team
// size, and the free processors that readings of the processor time imply
// when every runnable task gets a fair share of the processors.
#include "core/threads.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <vector>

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

}  // namespace
