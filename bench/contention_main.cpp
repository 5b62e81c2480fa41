// Contention benchmark: the time of one classic step with the default number
// of threads against one thread, for a small, a medium and a large grid and
// every formulation, and of a whole run of the bundled sub-grid example with
// the default threads against one thread, first on the processors as they
// are ("idle"), then with busy processes on half of them ("partly") and on
// all of them ("loaded"), which the benchmark starts before and stops after
// those measurements.  The processors are those the benchmark may run on
// (its CPU affinity, as `taskset` sets it, within its cgroup CPU quota);
// `confine N` confines it to the first N of them after the OpenMP runtime
// has sized its default team on all of them, as a program started on the
// whole machine and then confined would be.
//
//   tidewell_contention [round_seconds] [idle|partly|loaded] [confine N] [COLUMNSxROWS ...]
//   (default: 0.3 s rounds, all three loads, 40x30 200x200 2000x2000)
//
// Each case runs a warm-up of a second, then nine rounds in which one thread
// and the default threads take turns, each for as many steps as fill
// round_seconds (at least one).  The times are the medians over the rounds;
// the speed-up is the median over the rounds of the one-thread time over the
// default time of the same round, so that a change in the machine's load
// between rounds cancels out.  At 1 the threads neither help nor hurt, below
// 1 they slow the run down.

#include <omp.h>
#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_model.h"
#include "classic/loop.h"
#include "core/model.h"
#include "core/threads.h"

namespace {

constexpr int kRounds = 9;

struct Size {
  int xsz, ysz;
};

struct Timing {
  double one_ms, many_ms;  // median time per step
  double speedup;          // median over the rounds of one-thread time / default time
  int chosen;              // threads the step chose with the default threads
};

// Runs whole steps (with the timing grids, as the time loop does) until
// `seconds` have passed; returns the time per step.
double TimeSteps(ModelRecords* m, const Model* model, double seconds) {
  const double start = omp_get_wtime();
  int steps = 0;
  double elapsed = 0.0;
  do {
    ClassicStep(model);
    UpdateWetTiming(&m->pars, &m->solver, &m->arrays, m->solver.Tstep / 3600.0);
    steps++;
    elapsed = omp_get_wtime() - start;
  } while (elapsed < seconds);
  return elapsed / steps;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Timing TimeCase(Size s, Formulation f, int default_threads, double seconds) {
  ModelRecords m;
  omp_set_num_threads(default_threads);
  BuildModel(&m, s.xsz, s.ysz, f);
  const Model model = ModelOf(&m);
  m.solver.Tstep = m.solver.initial_tstep;
  // The warm-up lets the thread choice see the machine as it is now.
  TimeSteps(&m, &model, std::max(seconds, 1.0));
  std::vector<double> one, many, ratio;
  for (int round = 0; round < kRounds; round++) {
    omp_set_num_threads(1);
    const double t1 = TimeSteps(&m, &model, seconds);
    omp_set_num_threads(default_threads);
    const double tn = TimeSteps(&m, &model, seconds);
    one.push_back(t1);
    many.push_back(tn);
    ratio.push_back(t1 / tn);
  }
  Timing t{1e3 * Median(one), 1e3 * Median(many), Median(ratio), ClassicStepThreads(&model)};
  FreeModel(&m);
  return t;
}

// Processes that spin until killed, on the processors of the benchmark's
// affinity mask (they inherit it); each dies with the benchmark should it
// end first.
std::vector<pid_t> StartBusyProcesses(int count) {
  std::vector<pid_t> pids;
  const pid_t parent = getpid();
  for (int k = 0; k < count; k++) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  usleep(200000);  // let them reach their processors
  return pids;
}

void StopBusyProcesses(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Of the processors the benchmark may run on, those left idle over one
// second, from /proc/stat.
double IdleProcessors(const std::vector<int>& cpus) {
  uint64_t i0 = 0, t0 = 0, i1 = 0, t1 = 0;
  if (!ProcessorTicks(ReadProcessorLines(), cpus, &i0, &t0)) return -1.0;
  sleep(1);
  if (!ProcessorTicks(ReadProcessorLines(), cpus, &i1, &t1) || t1 <= t0) return -1.0;
  return cpus.size() * static_cast<double>(i1 - i0) / static_cast<double>(t1 - t0);
}

// Confines this process (and what it starts) to the first n processors of
// its affinity mask; false when it cannot.
bool Confine(int n) {
  const std::vector<int> ids = AllowedProcessorIds();
  if (n < 1 || n > static_cast<int>(ids.size())) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int k = 0; k < n; k++) CPU_SET(ids[k], &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Wall seconds of a whole run of the program on the sub-grid example with
// OMP_NUM_THREADS as given (empty: the default), its results in `out`.
double SubGridExampleRun(const std::string& threads, const std::string& out) {
  const double start = omp_get_wtime();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    if (!threads.empty()) setenv("OMP_NUM_THREADS", threads.c_str(), 1);
    if (chdir(TIDEWELL_EXAMPLES "/subgrid") != 0) _exit(127);
    execl(TIDEWELL_BIN, TIDEWELL_BIN, "-dirroot", out.c_str(), "catchment.par", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return omp_get_wtime() - start;
}

// Median wall time of the sub-grid example with one thread and with the
// default threads, taking turns, and the median of the rounds' ratios.
Timing TimeSubGridExample(int rounds) {
  char folder[] = "/tmp/tidewell-contention-XXXXXX";
  if (mkdtemp(folder) == nullptr) return Timing{-1.0, -1.0, 0.0, 0};
  std::vector<double> one, many, ratio;
  for (int round = 0; round < rounds; round++) {
    const double t1 = SubGridExampleRun("1", folder), tn = SubGridExampleRun("", folder);
    if (t1 < 0.0 || tn < 0.0) break;
    one.push_back(t1);
    many.push_back(tn);
    ratio.push_back(t1 / tn);
  }
  nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (static_cast<int>(one.size()) < rounds) return Timing{-1.0, -1.0, 0.0, 0};
  return Timing{1e3 * Median(one), 1e3 * Median(many), Median(ratio), 0};
}

bool ParseSize(const char* arg, Size* s) {
  char tail = 0;
  return sscanf(arg, "%dx%d%c", &s->xsz, &s->ysz, &tail) == 2 && s->xsz >= 2 && s->ysz >= 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  double seconds = 0.3;
  std::vector<Size> sizes;
  bool wanted[3] = {false, false, false};  // idle, partly, loaded
  int confine = 0;
  for (int k = 1; k < argc; k++) {
    Size s{};
    char* end = nullptr;
    const double value = strtod(argv[k], &end);
    if (strcmp(argv[k], "idle") == 0) {
      wanted[0] = true;
    } else if (strcmp(argv[k], "partly") == 0) {
      wanted[1] = true;
    } else if (strcmp(argv[k], "loaded") == 0) {
      wanted[2] = true;
    } else if (strcmp(argv[k], "confine") == 0 && k + 1 < argc && atoi(argv[k + 1]) > 0) {
      confine = atoi(argv[++k]);
    } else if (ParseSize(argv[k], &s)) {
      sizes.push_back(s);
    } else if (end != argv[k] && *end == '\0' && value > 0.0 && value <= 60.0) {
      seconds = value;
    } else {
      printf("usage: tidewell_contention [round_seconds] [idle|partly|loaded] [confine N] [COLUMNSxROWS ...]\n");
      return 1;
    }
  }
  if (!wanted[0] && !wanted[1] && !wanted[2]) wanted[0] = wanted[1] = wanted[2] = true;
  if (sizes.empty()) sizes = {{40, 30}, {200, 200}, {2000, 2000}};
  const Formulation formulations[] = {Formulation::Acceleration, Formulation::Adaptive,
                                      Formulation::FlowLimited, Formulation::Roe};
  // The runtime sized its default team before the confinement.
  const int default_threads = omp_get_max_threads();
  if (confine > 0 && !Confine(confine)) {
    printf("cannot confine the benchmark to %d of its processors\n", confine);
    return 1;
  }
  const std::vector<int> cpus = AllowedProcessorIds();
  const int processors = static_cast<int>(cpus.size());
  const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const char* wait = getenv("OMP_WAIT_POLICY");
  printf("Contention benchmark: %d of the machine's %d processors (usable within the cgroup quota: %d), "
         "default threads %d, OMP_WAIT_POLICY %s, rounds of %.2f s\n",
         processors, online, UsableProcessorCount(), default_threads, wait != nullptr ? wait : "not set", seconds);
  printf("Time per step (ms) with one thread and with the default threads; speed-up = one / "
         "default;\n'chosen' is the number of threads the step used by default at the end, "
         "'cells/s' the cell updates per second with them.\n"
         "The sub-grid example is the whole run of examples/subgrid (time per run).\n\n");
  printf("%-10s %-13s %-7s %10s %10s %9s %7s %12s\n", "cells", "formulation", "load", "1 thread",
         "default", "speed-up", "chosen", "cells/s");

  double worst = 1e30;
  std::string worst_case;
  const char* const load_names[3] = {"idle", "partly", "loaded"};
  const int busy_counts[3] = {0, std::max(1, processors / 2), processors};
  for (int load = 0; load < 3; load++) {
    if (!wanted[load]) continue;
    const std::vector<pid_t> pids = StartBusyProcesses(busy_counts[load]);
    printf("-- %s: %d busy processes; %.1f of the %d processors idle before the measurements\n",
           load_names[load], busy_counts[load], IdleProcessors(cpus), processors);
    auto report = [&](const char* size, const char* name, const Timing& t, double cells) {
      printf("%-10s %-13s %-7s %10.3f %10.3f %9.2f %7d %12.3e\n", size, name, load_names[load], t.one_ms,
             t.many_ms, t.speedup, t.chosen, cells > 0.0 ? 1e3 * cells / t.many_ms : 0.0);
      fflush(stdout);
      if (t.speedup < worst) {
        worst = t.speedup;
        worst_case = std::string(size) + " " + name + " " + load_names[load];
      }
    };
    for (const Size s : sizes) {
      for (const Formulation f : formulations) {
        char size[32];
        snprintf(size, sizeof size, "%dx%d", s.xsz, s.ysz);
        report(size, NameOf(f), TimeCase(s, f, default_threads, seconds), static_cast<double>(s.xsz) * s.ysz);
      }
    }
    const Timing sub = TimeSubGridExample(5);
    if (sub.one_ms < 0.0)
      printf("%-10s %-13s %-7s run failed\n", "60x40", "sub-grid run", load_names[load]);
    else
      report("60x40", "sub-grid run", sub, 0.0);
    StopBusyProcesses(pids);
  }
  printf("\nLowest speed-up: %.2f (%s); the default threads are never slower than one "
         "thread by more than 20%% while it stays at or above 0.83.\n",
         worst, worst_case.c_str());
  return 0;
}
