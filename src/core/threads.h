// How many threads a parallel loop runs on.  A loop takes one thread per
// share of work that pays for a thread's hand-over, never more threads than
// the processors the machine's other work leaves free among those the
// process may run on (its CPU affinity and cgroup quota), and never more
// than the runtime's default team size (OMP_NUM_THREADS, else one per
// processor of the affinity mask).
// Results never depend on the count: every loop shares out whole rows and
// every sum is taken in row order.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Cells of a classic acceleration step per thread of its team.  Measured
// with bench/tidewell_contention on free processors, a thread pays for its
// hand-overs from a few hundred cells on (900 cells ran 1.5 to 2.4 times
// faster on 2 to 6 threads than on one); the margin covers the moments when
// other work has just started and the free count has not seen it yet, when
// a team on a small grid can stall for milliseconds at every hand-over.
constexpr int64_t kCellsPerThread = 2000;

// Seconds between two readings of the free processors; work that keeps one
// team for a long stretch chooses it again as often.
constexpr double kFreeReadingSeconds = 0.25;

// What two readings of the processor time, `wall` seconds apart, tell.
struct CpuInterval {
  double wall;        // seconds between the readings
  double own;         // processor seconds this process used
  double idle_share;  // share of all processors' time spent idle (or waiting on I/O)
  double ran;         // seconds this process's threads ran ...
  double waited;      // ... and waited on a run queue for a processor
};

// Processors free for this process: those that were neither idle nor its
// own ran other work; while runnable tasks queue for processors each gets
// only the share of the time this process's threads got, so the other work
// would need that many processors over the share.
double FreeProcessorsIn(const CpuInterval& d, int processors);

// The processors this process may run on, by number: those of its CPU
// affinity mask (all online processors when the mask cannot be read).
std::vector<int> AllowedProcessorIds();

// The "cpu" lines at the top of /proc/stat ("cpu  user nice system idle
// iowait irq softirq steal ...", in ticks, then one "cpuN" line per
// processor), without the long lines that follow them.
std::string ReadProcessorLines();

// Idle (idle and I/O wait) and total ticks of the listed processors, from
// the "cpuN" lines of /proc/stat text; of every processor (the "cpu" line)
// when the list is empty.  False when none of them has a line.
bool ProcessorTicks(const std::string& proc_stat, const std::vector<int>& cpus, uint64_t* idle,
                    uint64_t* total);

// Processors a cgroup CPU quota grants (quota over period), 0 for none:
// from the text of a cgroup v2 cpu.max ("max 100000" none, "150000 100000"
// 1.5), or from those of cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us
// (a quota of -1 is none).  Unreadable text is no quota.
double QuotaFromCpuMax(const std::string& cpu_max);
double QuotaFromCfs(const std::string& quota_us, const std::string& period_us);

// The tightest CPU quota of this process's cgroup and the cgroups above it,
// 0 for none: the cgroup file systems from the text of /proc/self/mountinfo,
// the process's cgroups from that of /proc/self/cgroup (v2 "0::/path", v1
// "N:cpu,...:/path"); the quota files are read under the mount points.
double CgroupQuota(const std::string& mountinfo, const std::string& self_cgroup);

// Processors a team may use of `allowed` under a quota: the quota rounded up
// (a quota of 1.5 processors runs two threads at three quarters of the time
// each), at least 1, never more than allowed; allowed without a quota.
int ProcessorsWithin(int allowed, double quota);

// The processors this process may use: its affinity mask within its cgroup
// quota; read once.
int UsableProcessorCount();

// The threads a team may take of `free` free processors: all of them, as a
// whole number, but one fewer while other work runs on the machine, so that
// work starting meanwhile finds a processor without stopping a thread of the
// team, which the others would then wait for at every hand-over.
int UsableProcessors(double free, int processors);

// The rule: one thread per per_thread items (at least one thread), capped by
// max_threads and by free_processors.
int ThreadRule(int64_t items, int64_t per_thread, int max_threads, int free_processors);

// Free processors this process may use (UsableProcessors of the processors
// in its affinity mask, judged on those processors alone, within its cgroup
// quota, at least 1), over the time since the previous reading, renewed at
// most every quarter second; UsableProcessorCount() when the machine's
// counters cannot be read.
int FreeProcessors();

// Threads for a loop over `items` units of work of which each thread needs
// at least `per_thread`.
int ThreadsForWork(int64_t items, int64_t per_thread);

// After SetFullTeams(true) every loop takes the default team size instead,
// whatever its size and the machine's load (the tests that compare thread
// counts on small grids call it).
void SetFullTeams(bool full);

inline int ThreadsForCells(int64_t cells) { return ThreadsForWork(cells, kCellsPerThread); }

// Rows per chunk for the heavy row loops of a step, which hand their rows
// out in chunks as threads come free (schedule(dynamic, RowChunk(rows))):
// a thread that other work slows down then takes fewer rows instead of
// holding the whole team up at the next barrier.  Chunks of up to four rows
// keep most rows beside their neighbour rows on one thread; grids of few
// rows get chunks of one, so that every thread still finds work.
inline int RowChunk(int rows) {
  return std::max(1, std::min(4, rows / (8 * omp_get_num_threads())));
}

// Runs body on every thread of a team of `threads`.  Loops inside body that
// use `omp for` share their rows out among the team.  A team of one is the
// calling thread outside any parallel region, where `omp for`, `single` and
// `barrier` cost nothing: a parallel region of one thread in a process that
// keeps a pool of idle threads (left by an earlier, larger team) pays a
// system call at every barrier.
template <typename Body>
void RunOnThreads(int threads, Body&& body) {
  if (threads <= 1) {
    body();
    return;
  }
#pragma omp parallel num_threads(threads)
  body();
}
