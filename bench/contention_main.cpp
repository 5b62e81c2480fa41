// Contention benchmark: the time of one classic step with the default number
// of threads against one thread, for a small, a medium and a large grid and
// every formulation, first on the machine as it is ("idle") and then with as
// many busy processes as the machine has processors ("loaded"), which the
// benchmark starts before and stops after those measurements.
//
//   tidewell_contention [round_seconds] [idle|loaded] [COLUMNSxROWS ...]
//   (default: 0.3 s rounds, both loads, 40x30 200x200 2000x2000)
//
// Each case runs a warm-up of a second, then nine rounds in which one thread
// and the default threads take turns, each for as many steps as fill
// round_seconds (at least one).  The times are the medians over the rounds;
// the speed-up is the median over the rounds of the one-thread time over the
// default time of the same round, so that a change in the machine's load
// between rounds cancels out.  At 1 the threads neither help nor hurt, below
// 1 they slow the run down.

#include <omp.h>
#include <signal.h>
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

// Processes that spin until killed, one per processor; each dies with the
// benchmark should it end first.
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

// Processors the machine leaves idle over one second, from /proc/stat.
double IdleProcessors(int processors) {
  auto ticks = [](unsigned long long* idle, unsigned long long* total) {
    unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    FILE* f = fopen("/proc/stat", "r");
    if (f == nullptr) return false;
    const int n = fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                         &v[3], &v[4], &v[5], &v[6], &v[7]);
    fclose(f);
    *idle = v[3] + v[4];
    *total = 0;
    for (int k = 0; k < 8; k++) *total += v[k];
    return n >= 4;
  };
  unsigned long long i0 = 0, t0 = 0, i1 = 0, t1 = 0;
  if (!ticks(&i0, &t0)) return -1.0;
  sleep(1);
  if (!ticks(&i1, &t1) || t1 <= t0) return -1.0;
  return processors * static_cast<double>(i1 - i0) / static_cast<double>(t1 - t0);
}

bool ParseSize(const char* arg, Size* s) {
  char tail = 0;
  return sscanf(arg, "%dx%d%c", &s->xsz, &s->ysz, &tail) == 2 && s->xsz >= 2 && s->ysz >= 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  double seconds = 0.3;
  std::vector<Size> sizes;
  bool idle = false, loaded = false;
  for (int k = 1; k < argc; k++) {
    Size s{};
    char* end = nullptr;
    const double value = strtod(argv[k], &end);
    if (strcmp(argv[k], "idle") == 0) {
      idle = true;
    } else if (strcmp(argv[k], "loaded") == 0) {
      loaded = true;
    } else if (ParseSize(argv[k], &s)) {
      sizes.push_back(s);
    } else if (end != argv[k] && *end == '\0' && value > 0.0 && value <= 60.0) {
      seconds = value;
    } else {
      printf("usage: tidewell_contention [round_seconds] [idle|loaded] [COLUMNSxROWS ...]\n");
      return 1;
    }
  }
  if (!idle && !loaded) idle = loaded = true;
  if (sizes.empty()) sizes = {{40, 30}, {200, 200}, {2000, 2000}};
  const Formulation formulations[] = {Formulation::Acceleration, Formulation::Adaptive,
                                      Formulation::FlowLimited, Formulation::Roe};
  const int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const int default_threads = omp_get_max_threads();
  const char* wait = getenv("OMP_WAIT_POLICY");
  printf("Contention benchmark: %d processors, default threads %d, OMP_WAIT_POLICY %s, "
         "rounds of %.2f s\n",
         processors, default_threads, wait != nullptr ? wait : "not set", seconds);
  printf("Time per step (ms) with one thread and with the default threads; speed-up = one / "
         "default;\n'chosen' is the number of threads the step used by default at the end, "
         "'cells/s' the cell updates per second with them.\n\n");
  printf("%-10s %-13s %-7s %10s %10s %9s %7s %12s\n", "cells", "formulation", "load", "1 thread",
         "default", "speed-up", "chosen", "cells/s");

  double worst = 1e30;
  std::string worst_case;
  for (const bool busy : {false, true}) {
    if ((busy && !loaded) || (!busy && !idle)) continue;
    const std::vector<pid_t> pids = busy ? StartBusyProcesses(processors) : std::vector<pid_t>{};
    printf("-- %s: %.1f of %d processors idle before the measurements\n", busy ? "loaded" : "idle",
           IdleProcessors(processors), processors);
    for (const Size s : sizes) {
      for (const Formulation f : formulations) {
        const Timing t = TimeCase(s, f, default_threads, seconds);
        const double speedup = t.speedup;
        char size[32];
        snprintf(size, sizeof size, "%dx%d", s.xsz, s.ysz);
        printf("%-10s %-13s %-7s %10.3f %10.3f %9.2f %7d %12.3e\n", size, NameOf(f),
               busy ? "loaded" : "idle", t.one_ms, t.many_ms, speedup, t.chosen,
               1e3 * s.xsz * s.ysz / t.many_ms);
        fflush(stdout);
        if (speedup < worst) {
          worst = speedup;
          worst_case = std::string(size) + " " + NameOf(f) + (busy ? " loaded" : " idle");
        }
      }
    }
    StopBusyProcesses(pids);
  }
  printf("\nLowest speed-up: %.2f (%s); the default threads are never slower than one "
         "thread by more than 20%% while it stays at or above 0.83.\n",
         worst, worst_case.c_str());
  return 0;
}
