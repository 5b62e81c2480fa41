#include "core/threads.h"

#include <dirent.h>
#include <omp.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Part of a processor that the tick counts cannot resolve over one reading.
constexpr double kFreeSlack = 0.5;

// Other work that takes at least this many processors keeps one spare.
constexpr double kOtherWork = 0.5;

// Below this share of the time a thread gets, nothing is measured any more.
constexpr double kLeastShare = 0.05;

int OnlineProcessors() {
  static const int online = std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  return online;
}

// A small file (a /proc or cgroup file) as text; empty when unreadable.
std::string ReadText(const std::string& path, size_t limit = size_t{1} << 20) {
  std::string text;
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return text;
  char block[4096];
  size_t n = 0;
  while (text.size() < limit && (n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  fclose(f);
  return text;
}

// The processors of the affinity mask, as a list that is empty when it
// holds every online processor (the machine's totals then serve).
struct Allowed {
  std::vector<int> ids;   // empty: all
  int count;              // processors of the mask
  int usable;             // within the cgroup quota
};

const Allowed& AllowedProcessors() {
  static const Allowed allowed = [] {
    Allowed a;
    a.ids = AllowedProcessorIds();
    a.count = std::max(1, static_cast<int>(a.ids.size()));
    if (a.count >= OnlineProcessors()) a.ids.clear();
    a.usable = ProcessorsWithin(a.count, CgroupQuota(ReadText("/proc/self/mountinfo"),
                                                     ReadText("/proc/self/cgroup")));
    return a;
  }();
  return allowed;
}

// The processors whose idle time judges the machine's other work.
int Processors() { return AllowedProcessors().count; }

std::atomic<bool> full_teams{false};

double OwnProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

}  // namespace

std::string ReadProcessorLines() {
  std::string text;
  FILE* f = fopen("/proc/stat", "r");
  if (f == nullptr) return text;
  char line[512];
  while (fgets(line, sizeof line, f) != nullptr && strncmp(line, "cpu", 3) == 0) text += line;
  fclose(f);
  return text;
}

namespace {

bool ReadMachineTicks(uint64_t* idle, uint64_t* total) {
  return ProcessorTicks(ReadProcessorLines(), AllowedProcessors().ids, idle, total);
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

// Of `others` runnable tasks anywhere on the machine, those that may be on
// the processors of the affinity mask: their share of the machine, rounded
// up, since which processors they run on is not known.
int OthersOnAllowed(int others) {
  const int allowed = Processors(), online = OnlineProcessors();
  if (allowed >= online || others == 0) return others;
  return static_cast<int>(std::ceil(static_cast<double>(others) * allowed / online - 1e-9));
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
    return known > 0 ? known : AllowedProcessors().usable;
  }
  Reading r;
  if (!Read(&r)) {
    f.free = AllowedProcessors().usable;
    f.next = now + 1e9;  // nothing to read on this machine: never again
    return f.free;
  }
  int free = Processors();
  if (f.have) {
    free = UsableProcessors(FreeProcessorsIn(Between(f.last, r), Processors()), Processors());
  } else {
    // No interval yet: the other processes' tasks runnable at this moment
    // stand in for one.
    const int runnable = RunnableNow();
    const int others = std::max(0, runnable - OwnRunnableThreads());
    if (runnable > 0) free = UsableProcessors(Processors() - OthersOnAllowed(others), Processors());
  }
  f.free = std::min(free, AllowedProcessors().usable);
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

std::vector<int> AllowedProcessorIds() {
  std::vector<int> ids;
  // Masks up to 64 Ki processors.
  for (int size = 1024; size <= 65536 && ids.empty(); size *= 4) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      for (int cpu = 0; cpu < size; cpu++)
        if (CPU_ISSET_S(cpu, bytes, set)) ids.push_back(cpu);
      CPU_FREE(set);
      break;
    }
    CPU_FREE(set);
  }
  if (ids.empty())
    for (int cpu = 0; cpu < OnlineProcessors(); cpu++) ids.push_back(cpu);
  return ids;
}

bool ProcessorTicks(const std::string& proc_stat, const std::vector<int>& cpus, uint64_t* idle,
                    uint64_t* total) {
  *idle = *total = 0;
  bool found = false;
  std::istringstream lines(proc_stat);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "cpu") != 0) break;
    // "cpu " is the machine; "cpuN " processor N.
    const char* p = line.c_str() + 3;
    int cpu = -1;
    if (*p != ' ') {
      char* end = nullptr;
      cpu = static_cast<int>(strtol(p, &end, 10));
      if (end == p || *end != ' ') continue;
      p = end;
    }
    if (cpus.empty() ? cpu != -1 : std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) continue;
    unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int n = sscanf(p, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                         &v[4], &v[5], &v[6], &v[7]);
    if (n < 4) continue;
    *idle += v[3] + v[4];
    for (int k = 0; k < n; k++) *total += v[k];
    found = true;
  }
  return found;
}

namespace {

// A whole decimal number, after leading white space; false for anything else.
bool WholeNumber(const std::string& text, long long* value) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') p++;
  char* end = nullptr;
  *value = strtoll(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n') end++;
  return *end == '\0';
}

}  // namespace

double QuotaFromCpuMax(const std::string& cpu_max) {
  long long quota = 0, period = 0;
  char tail = 0;
  // "max PERIOD" (no quota) fails here as it should.
  if (sscanf(cpu_max.c_str(), "%lld %lld %c", &quota, &period, &tail) != 2) return 0.0;
  return quota > 0 && period > 0 ? static_cast<double>(quota) / static_cast<double>(period) : 0.0;
}

double QuotaFromCfs(const std::string& quota_us, const std::string& period_us) {
  long long quota = 0, period = 0;
  if (!WholeNumber(quota_us, &quota) || !WholeNumber(period_us, &period)) return 0.0;
  return quota > 0 && period > 0 ? static_cast<double>(quota) / static_cast<double>(period) : 0.0;
}

namespace {

// A path of mountinfo with its octal escapes ("\040" for a space) decoded.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t k = 0; k < field.size(); k++) {
    if (field[k] == '\\' && k + 3 < field.size() &&
        field.find_first_not_of("01234567", k + 1) >= k + 4) {
      out += static_cast<char>(std::stoi(field.substr(k + 1, 3), nullptr, 8));
      k += 3;
      continue;
    }
    out += field[k];
  }
  return out;
}

// A cgroup file system: where it is mounted and which cgroup its root is.
struct CgroupMount {
  bool v2;
  std::string root, point;
};

bool HasToken(const std::string& list, const std::string& token) {
  std::istringstream parts(list);
  for (std::string part; std::getline(parts, part, ',');)
    if (part == token) return true;
  return false;
}

// The cgroup v2 mount and the v1 mounts of the cpu controller.
std::vector<CgroupMount> CpuMounts(const std::string& mountinfo) {
  std::vector<CgroupMount> mounts;
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    // "ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER"
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream left(line.substr(0, dash)), right(line.substr(dash + 3));
    std::string id, parent, device, root, point, type, source, super;
    if (!(left >> id >> parent >> device >> root >> point) || !(right >> type >> source)) continue;
    right >> super;
    if (type == "cgroup2")
      mounts.push_back({true, Unescape(root), Unescape(point)});
    else if (type == "cgroup" && HasToken(super, "cpu"))
      mounts.push_back({false, Unescape(root), Unescape(point)});
  }
  return mounts;
}

// The quota of one cgroup folder, 0 for none.
double FolderQuota(const std::string& folder, bool v2) {
  if (v2) return QuotaFromCpuMax(ReadText(folder + "/cpu.max", 4096));
  return QuotaFromCfs(ReadText(folder + "/cpu.cfs_quota_us", 4096),
                      ReadText(folder + "/cpu.cfs_period_us", 4096));
}

// The tightest quota from the cgroup at `path` up to the root of the mount.
double QuotaAlong(const CgroupMount& m, const std::string& path) {
  // The part of the path below the mount's root (all of it when the root is
  // not a prefix, as inside a cgroup namespace).
  std::string below = path;
  if (m.root != "/" && below.compare(0, m.root.size(), m.root) == 0) below = below.substr(m.root.size());
  while (!below.empty() && below.back() == '/') below.pop_back();
  double tightest = 0.0;
  for (;;) {
    const double q = FolderQuota(m.point + below, m.v2);
    if (q > 0.0 && (tightest == 0.0 || q < tightest)) tightest = q;
    if (below.empty()) break;
    const size_t slash = below.rfind('/');
    below = slash == std::string::npos ? std::string() : below.substr(0, slash);
  }
  return tightest;
}

}  // namespace

double CgroupQuota(const std::string& mountinfo, const std::string& self_cgroup) {
  const std::vector<CgroupMount> mounts = CpuMounts(mountinfo);
  double tightest = 0.0;
  std::istringstream lines(self_cgroup);
  for (std::string line; std::getline(lines, line);) {
    // "HIERARCHY:CONTROLLERS:PATH"; v2 is hierarchy 0 with no controllers.
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
    if (!v2 && !HasToken(controllers, "cpu")) continue;
    for (const CgroupMount& m : mounts) {
      if (m.v2 != v2) continue;
      const double q = QuotaAlong(m, path);
      if (q > 0.0 && (tightest == 0.0 || q < tightest)) tightest = q;
    }
  }
  return tightest;
}

int ProcessorsWithin(int allowed, double quota) {
  allowed = std::max(1, allowed);
  if (!(quota > 0.0)) return allowed;
  const double rounded = std::ceil(quota - 1e-9);
  return rounded >= allowed ? allowed : std::max(1, static_cast<int>(rounded));
}

int UsableProcessorCount() { return AllowedProcessors().usable; }
