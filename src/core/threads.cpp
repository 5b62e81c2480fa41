#include "core/threads.h"

#include <dirent.h>
#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Part of a processor that the tick counts cannot resolve over one reading.
constexpr double kFreeSlack = 0.5;

// Other work that takes at least this many processors keeps one spare.
constexpr double kOtherWork = 0.5;

// Below this share of the time a thread gets, nothing is measured any more.
constexpr double kLeastShare = 0.05;

int Processors() {
  static const int processors = std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  return processors;
}

std::atomic<bool> full_teams{false};

double OwnProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The first line of /proc/stat: "cpu  user nice system idle iowait irq
// softirq steal ..." in ticks summed over all processors.
bool ReadMachineTicks(uint64_t* idle, uint64_t* total) {
  FILE* f = fopen("/proc/stat", "r");
  if (f == nullptr) return false;
  char line[512];
  const bool read = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!read || strncmp(line, "cpu ", 4) != 0) return false;
  unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int n = sscanf(line + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                       &v[3], &v[4], &v[5], &v[6], &v[7]);
  if (n < 4) return false;
  *idle = v[3] + v[4];
  *total = 0;
  for (int k = 0; k < n; k++) *total += v[k];
  return true;
}

// Run and run-queue wait times (ns) of one thread of this process.
struct ThreadTimes {
  long tid;
  unsigned long long ran, waited;
};

// Calls visit(tid, path) for every thread of this process, path being
// "/proc/self/task/<tid>/<file>".
template <typename Visit>
void ForEachOwnThread(const char* file, Visit visit) {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long tid = strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%ld/%s", tid, file);
    visit(tid, path);
  }
  closedir(dir);
}

// Every thread of this process, by thread id (/proc/self/task/*/schedstat).
std::vector<ThreadTimes> ReadThreadTimes() {
  std::vector<ThreadTimes> times;
  ForEachOwnThread("schedstat", [&](long tid, const char* path) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) return;
    ThreadTimes t{tid, 0, 0};
    if (fscanf(f, "%llu %llu", &t.ran, &t.waited) == 2) times.push_back(t);
    fclose(f);
  });
  std::sort(times.begin(), times.end(),
            [](const ThreadTimes& a, const ThreadTimes& b) { return a.tid < b.tid; });
  return times;
}

// Run and wait seconds between two lists, over the threads found in both.
void ThreadTimesBetween(const std::vector<ThreadTimes>& a, const std::vector<ThreadTimes>& b,
                        double* ran, double* waited) {
  *ran = *waited = 0.0;
  size_t k = 0;
  for (const ThreadTimes& t : b) {
    while (k < a.size() && a[k].tid < t.tid) k++;
    if (k == a.size() || a[k].tid != t.tid) continue;
    if (t.ran >= a[k].ran) *ran += 1e-9 * static_cast<double>(t.ran - a[k].ran);
    if (t.waited >= a[k].waited) *waited += 1e-9 * static_cast<double>(t.waited - a[k].waited);
  }
}

// One reading of the processor time.
struct Reading {
  double wall = 0.0, own = 0.0;
  uint64_t idle = 0, total = 0;
  std::vector<ThreadTimes> threads;
};

bool Read(Reading* r) {
  r->wall = omp_get_wtime();
  r->own = OwnProcessorSeconds();
  r->threads = ReadThreadTimes();
  return ReadMachineTicks(&r->idle, &r->total);
}

CpuInterval Between(const Reading& a, const Reading& b) {
  CpuInterval d{};
  d.wall = b.wall - a.wall;
  d.own = std::max(0.0, b.own - a.own);
  d.idle_share = b.total > a.total && b.idle >= a.idle
                     ? static_cast<double>(b.idle - a.idle) / static_cast<double>(b.total - a.total)
                     : 1.0;
  ThreadTimesBetween(a.threads, b.threads, &d.ran, &d.waited);
  return d;
}


// Threads of this process that are running or ready to run at this moment
// (state R in /proc/self/task/*/stat), this thread included; the threads of
// a team that just ended spin for a while and count here.
int OwnRunnableThreads() {
  int count = 0;
  ForEachOwnThread("stat", [&](long, const char* path) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) return;
    char line[512];
    const bool read = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    // "tid (name) S ...": the state follows the last ')'.
    const char* close = read ? strrchr(line, ')') : nullptr;
    if (close != nullptr && close[1] == ' ' && close[2] == 'R') count++;
  });
  return std::max(1, count);
}

// Runnable tasks of the whole machine at this moment, this thread included
// (the fourth field of /proc/loadavg); -1 when it cannot be read.
int RunnableNow() {
  FILE* f = fopen("/proc/loadavg", "r");
  if (f == nullptr) return -1;
  int running = -1, total = 0;
  if (fscanf(f, "%*f %*f %*f %d/%d", &running, &total) != 2) running = -1;
  fclose(f);
  return running;
}

// The last reading and the count it gave; one thread at a time renews them.
struct FreeCount {
  std::mutex renewing;
  Reading last;
  bool have = false;
  std::atomic<double> next{0.0};
  std::atomic<int> free{0};
};

FreeCount& Free() {
  static FreeCount f;
  return f;
}

}  // namespace

double FreeProcessorsIn(const CpuInterval& d, int processors) {
  if (!(d.wall > 0.0)) return processors;
  const double idle = processors * std::min(1.0, std::max(0.0, d.idle_share));
  const double others_running = std::max(0.0, processors - idle - d.own / d.wall);
  const double share = d.ran + d.waited > 0.0 ? std::max(kLeastShare, d.ran / (d.ran + d.waited)) : 1.0;
  return std::max(0.0, processors - others_running / share);
}

int UsableProcessors(double free, int processors) {
  int usable = static_cast<int>(std::floor(free + kFreeSlack));
  if (processors - free >= kOtherWork) usable -= 1;
  return std::max(1, std::min(processors, usable));
}

int ThreadRule(int64_t items, int64_t per_thread, int max_threads, int free_processors) {
  const int64_t by_work = per_thread > 0 ? items / per_thread : max_threads;
  const int64_t cap = std::max(1, std::min(max_threads, free_processors));
  return static_cast<int>(std::max<int64_t>(1, std::min(by_work, cap)));
}

int FreeProcessors() {
  FreeCount& f = Free();
  const double now = omp_get_wtime();
  if (now < f.next.load(std::memory_order_relaxed)) return f.free.load(std::memory_order_relaxed);
  std::unique_lock<std::mutex> hold(f.renewing, std::try_to_lock);
  if (!hold.owns_lock() || now < f.next.load()) {
    const int known = f.free.load();
    return known > 0 ? known : Processors();
  }
  Reading r;
  if (!Read(&r)) {
    f.free = Processors();
    f.next = now + 1e9;  // nothing to read on this machine: never again
    return f.free;
  }
  if (f.have) {
    f.free = UsableProcessors(FreeProcessorsIn(Between(f.last, r), Processors()), Processors());
  } else {
    // No interval yet: the other processes' tasks runnable at this moment
    // stand in for one.
    const int runnable = RunnableNow();
    const int others = std::max(0, runnable - OwnRunnableThreads());
    f.free = runnable > 0 ? UsableProcessors(Processors() - others, Processors()) : Processors();
  }
  f.last = std::move(r);
  f.have = true;
  f.next = now + kFreeReadingSeconds;
  return f.free;
}

int ThreadsForWork(int64_t items, int64_t per_thread) {
  const int max_threads = omp_get_max_threads();
  if (full_teams.load(std::memory_order_relaxed)) return max_threads;
  if (max_threads == 1 || items < 2 * per_thread) return 1;
  return ThreadRule(items, per_thread, max_threads, FreeProcessors());
}

void SetFullTeams(bool full) { full_teams.store(full); }
