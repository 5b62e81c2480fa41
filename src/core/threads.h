// How many threads a parallel loop runs on.  A loop takes one thread per
// share of work that pays for a thread's hand-over, never more threads than
// the processors the machine's other work leaves free, and never more than
// the runtime's default team size (OMP_NUM_THREADS, else one per processor).
// Results never depend on the count: every loop shares out whole rows and
// every sum is taken in row order.
#pragma once

#include <cstdint>

// Cells of a classic step below which one more thread costs more in
// hand-overs than it saves, measured with bench/tidewell_contention.
constexpr int64_t kCellsPerThread = 4000;

// Processors that other work leaves free, from two readings of the machine's
// processor time: the idle time of all processors plus the processor time
// this process used itself, over the wall time between the readings.
struct CpuReading {
  double wall;             // seconds
  double own;              // processor seconds this process has used
  uint64_t idle, total;    // ticks of all processors: idle (and waiting on I/O), all
};
double FreeProcessorsBetween(const CpuReading& a, const CpuReading& b, int processors);

// The rule: one thread per per_thread items (at least one thread), capped by
// max_threads and by free_processors.
int ThreadRule(int64_t items, int64_t per_thread, int max_threads, int free_processors);

// Processors free for this process, re-read at most every quarter second;
// every processor when the machine's counters cannot be read.
int FreeProcessors();

// Threads for a loop over `items` units of work of which each thread needs
// at least `per_thread`.  With TIDEWELL_ALL_THREADS=1 in the environment
// every loop takes the default team size instead (the tests that compare
// thread counts set it).
int ThreadsForWork(int64_t items, int64_t per_thread);

inline int ThreadsForCells(int64_t cells) { return ThreadsForWork(cells, kCellsPerThread); }

// Runs body on every thread of a team of `threads` (on the calling thread
// alone when 1).  Loops inside body that use `omp for` share their rows out
// among the team.
template <typename Body>
void RunOnThreads(int threads, Body&& body) {
#pragma omp parallel num_threads(threads) if (threads > 1)
  body();
}
