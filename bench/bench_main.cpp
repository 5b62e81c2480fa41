// Throughput of the classic floodplain step on a large wet synthetic grid:
// cell updates per second of the acceleration, adaptive and Roe formulations with
// one thread and with all threads, a STREAM-like triad for the memory
// bandwidth of this machine, and the peak memory of the process.
//
//   tidewell_bench [columns rows steps [formulation]]
//   (default 2000 2000 20 per round, every formulation; formulation is one of
//   acceleration, adaptive, Roe, subgrid)
//
// The sub-grid step runs on the same valley with a channel network; its
// figures follow the classic ones.

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classic/loop.h"
#include "classic/roe.h"
#include "core/memory.h"
#include "core/model.h"
#include "core/model_grids.h"
#include "core/records.h"
#include "subgrid_bench.h"

namespace {

// Bytes the acceleration step moves per cell: the face sweeps, the time step,
// the dry check, the depth update, the stored old discharges and the timing
// grids, each grid read or written once.
constexpr double kBytesPerCellUpdate = 270.0;

enum class Formulation { Acceleration, Adaptive, Roe };

const char* NameOf(Formulation f) {
  return f == Formulation::Acceleration ? "acceleration" : f == Formulation::Adaptive ? "adaptive" : "Roe";
}

double* Grid(uint64_t n, double value) {
  double* g = memory_allocate_numeric_legacy(n);
#pragma omp parallel for schedule(static)
  for (int64_t k = 0; k < static_cast<int64_t>(n); k++) g[k] = value;
  return g;
}

// A valley draining south with ripples, under 0.3 to 1.5 m of water, the
// arrays laid out and first touched as the terrain loader leaves them.
void BuildModel(ModelRecords* m, int xsz, int ysz, Formulation f) {
  m->channels.assign(1, ChannelSegmentType{});
  SetDefaults(&m->fnames, &m->states, &m->pars, &m->solver);
  m->states.adaptive = f == Formulation::Adaptive ? 1 : 0;
  m->states.acceleration = f == Formulation::Acceleration ? 1 : 0;
  m->states.Roe = f == Formulation::Roe ? 1 : 0;
  Pars& p = m->pars;
  p.xsz = xsz;
  p.ysz = ysz;
  p.dx = p.dy = 10.0;
  p.sqrt_dx = std::sqrt(p.dx);
  p.cell_area = 100.0;
  m->solver.dhlin = 0.0002 * p.dx;
  const uint64_t cells = static_cast<uint64_t>(xsz) * ysz;
  const uint64_t faces = static_cast<uint64_t>(xsz + 1) * (ysz + 1);
  Arrays& a = m->arrays;
  a.H = Grid(cells, 0.0);
  a.max_depth = Grid(cells, 0.0);
  a.wet_duration = Grid(cells, 0.0);
  a.Qx = Grid(faces, 0.0);
  a.Qy = Grid(faces, 0.0);
  a.Qx_old = Grid(faces, 0.0);
  a.Qy_old = Grid(faces, 0.0);
  a.max_depth_time = Grid(cells, kNoData);
  a.first_wet_time = Grid(cells, kNoData);
  a.face_tstep_x = Grid(faces, kNoData);
  a.face_tstep_y = Grid(faces, kNoData);
  a.limited_qx = Grid(faces, kNoData);
  a.limited_qy = Grid(faces, kNoData);
  a.channel_mask = memory_allocate_int_legacy(cells);
  a.DEM = Grid(cells, 0.0);
  if (f == Formulation::Roe) AllocateRoeArrays(&m->pars, &a);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) {
      const int64_t c = i + static_cast<int64_t>(j) * xsz;
      const double across = std::fabs(i - 0.5 * xsz) / xsz;
      a.DEM[c] = 0.001 * (ysz - j) + 1.0 * across + 0.2 * std::sin(0.05 * i) * std::cos(0.07 * j);
      a.H[c] = 0.3 + 1.2 * (0.5 - across) + 0.1 * std::cos(0.11 * i + 0.13 * j);
      a.channel_mask[c] = -1;
    }
}

void FreeModel(ModelRecords* m) {
  Arrays& a = m->arrays;
  for (double** g : {&a.H, &a.max_depth, &a.wet_duration, &a.Qx, &a.Qy, &a.Qx_old, &a.Qy_old,
                     &a.max_depth_time, &a.first_wet_time, &a.face_tstep_x, &a.face_tstep_y,
                     &a.limited_qx, &a.limited_qy, &a.DEM, &a.roe_hu, &a.roe_hv, &a.roe_x1,
                     &a.roe_x2, &a.roe_x3, &a.roe_x4, &a.roe_y1, &a.roe_y2, &a.roe_y3, &a.roe_y4,
                     &a.roe_fx1, &a.roe_fx2, &a.roe_fx3, &a.roe_fy1, &a.roe_fy2, &a.roe_fy3})
    memory_free_legacy(g);
  memory_free_legacy(&a.channel_mask);
  memory_free_legacy(&a.roe_raise_x);
  memory_free_legacy(&a.roe_raise_y);
}

struct Result {
  double updates_per_second;
  std::vector<double> depth;  // final depths, to compare thread counts
};

// Runs the classic step with the timing-grid update, as the time loop does:
// one warm-up step, then three rounds of a fixed number of steps, of which
// the fastest counts (the machine may be busy with other work).
Result RunSteps(int xsz, int ysz, int steps, Formulation f, int threads) {
  omp_set_num_threads(threads);
  ModelRecords m;
  BuildModel(&m, xsz, ysz, f);
  const Model model = ModelOf(&m);
  auto step = [&m, &model]() {
    ClassicStep(&model);
    UpdateWetTiming(&m.pars, &m.solver, &m.arrays, m.solver.Tstep / 3600.0);
  };
  m.solver.Tstep = m.solver.initial_tstep;
  step();
  double best = 0.0;
  for (int round = 0; round < 3; round++) {
    const double start = omp_get_wtime();
    for (int s = 0; s < steps; s++) step();
    best = std::max(best, static_cast<double>(xsz) * ysz * steps / (omp_get_wtime() - start));
  }
  Result r;
  r.updates_per_second = best;
  r.depth.assign(m.arrays.H, m.arrays.H + static_cast<int64_t>(xsz) * ysz);
  FreeModel(&m);
  return r;
}

// Best of several a = b + s c sweeps over arrays far larger than the caches;
// counts 24 bytes per element as STREAM does.
double TriadBandwidth(int threads) {
  omp_set_num_threads(threads);
  const int64_t n = 40 * 1000 * 1000;
  double* a = Grid(n, 0.0);
  double* b = Grid(n, 1.0);
  double* c = Grid(n, 2.0);
  double best = 0.0;
  for (int rep = 0; rep < 8; rep++) {
    const double start = omp_get_wtime();
#pragma omp parallel for schedule(static)
    for (int64_t k = 0; k < n; k++) a[k] = b[k] + 3.0 * c[k];
    best = std::max(best, 24.0 * n / (omp_get_wtime() - start));
  }
  if (a[n / 2] != 7.0) printf("triad check failed\n");
  memory_free_legacy(&a);
  memory_free_legacy(&b);
  memory_free_legacy(&c);
  return best;
}

// FNV-1a hash of the bytes of a grid: equal hashes from two builds mean the
// same final depths, so a faster build can be checked against a slower one.
uint64_t GridHash(const std::vector<double>& grid) {
  uint64_t h = 1469598103934665603ull;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(grid.data());
  for (size_t k = 0; k < grid.size() * sizeof(double); k++) h = (h ^ bytes[k]) * 1099511628211ull;
  return h;
}

double PeakMemoryMB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char* argv[]) {
  int xsz = 2000, ysz = 2000, steps = 20;
  const char* only = nullptr;
  if (argc == 4 || argc == 5) {
    xsz = atoi(argv[1]);
    ysz = atoi(argv[2]);
    steps = atoi(argv[3]);
    if (argc == 5) only = argv[4];
  }
  const Formulation all_formulations[] = {Formulation::Acceleration, Formulation::Adaptive,
                                          Formulation::Roe};
  std::vector<Formulation> chosen;
  for (const Formulation f : all_formulations)
    if (only == nullptr || strcmp(only, NameOf(f)) == 0) chosen.push_back(f);
  const bool subgrid = only == nullptr || strcmp(only, "subgrid") == 0;
  if (xsz < 2 || ysz < 2 || steps < 1 || (argc != 1 && argc != 4 && argc != 5) ||
      (chosen.empty() && !subgrid)) {
    printf("usage: tidewell_bench [columns rows steps [acceleration|adaptive|Roe|subgrid]]\n");
    return 1;
  }
  const int all = omp_get_max_threads();
  const char* wait = getenv("OMP_WAIT_POLICY");
  printf("Classic step benchmark: %d x %d cells, %d steps, %d threads available, "
         "OMP_WAIT_POLICY %s\n\n",
         xsz, ysz, steps, all, wait != nullptr ? wait : "not set");

  // The step runs come first, so the peak memory is theirs; the triad's
  // arrays are larger and are measured after it is read.
  struct Row {
    const char* name;
    Result one, many;
  };
  std::vector<Row> rows;
  for (const Formulation f : chosen)
    rows.push_back({NameOf(f), RunSteps(xsz, ysz, steps, f, 1), RunSteps(xsz, ysz, steps, f, all)});
  const double peak = PeakMemoryMB();
  // The sub-grid model lives until the end of the run, as in the program.
  SubGridBenchResult sub_one, sub_many;
  if (subgrid) {
    sub_one = RunSubGridSteps(xsz, ysz, steps, 1);
    sub_many = RunSubGridSteps(xsz, ysz, steps, all);
  }
  const double subgrid_peak = PeakMemoryMB();
  const double triad = TriadBandwidth(all);
  printf("Triad bandwidth (%d threads): %.1f GB/s\n\n", all, triad / 1e9);

  printf("%-14s %8s %18s %12s %10s\n", "formulation", "threads", "cell updates/s", "GB/s@270B",
         "of triad");
  for (const Row& row : rows) {
    for (const Result* r : {&row.one, &row.many}) {
      const double gbs = r->updates_per_second * kBytesPerCellUpdate / 1e9;
      printf("%-14s %8d %18.3e %12.2f %9.0f%%\n", row.name, r == &row.one ? 1 : all,
             r->updates_per_second, gbs, 100.0 * gbs * 1e9 / triad);
    }
    const bool same = row.one.depth.size() == row.many.depth.size() &&
                      std::memcmp(row.one.depth.data(), row.many.depth.data(),
                                  row.one.depth.size() * sizeof(double)) == 0;
    printf("%-14s depths with 1 and %d threads: %s (hash %016llx)\n", row.name, all,
           same ? "identical" : "DIFFERENT", static_cast<unsigned long long>(GridHash(row.one.depth)));
  }
  printf("\nPeak memory of the classic step runs: %.0f MB\n", peak);
  if (subgrid) {
    printf("\nSub-grid step (channels every 50th row and 80th column):\n");
    printf("%-14s %8s %18s %12s %10s\n", "path", "threads", "cell updates/s", "GB/s@192B", "of triad");
    for (const SubGridBenchResult* r : {&sub_one, &sub_many}) {
      const double gbs = r->updates_per_second * kSubGridBytesPerCell / 1e9;
      printf("%-14s %8d %18.3e %12.2f %9.0f%%\n", "subgrid", r == &sub_one ? 1 : all, r->updates_per_second, gbs,
             100.0 * gbs * 1e9 / triad);
    }
    const bool same = sub_one.depth.size() == sub_many.depth.size() &&
                      std::memcmp(sub_one.depth.data(), sub_many.depth.data(),
                                  sub_one.depth.size() * sizeof(double)) == 0;
    printf("%-14s depths with 1 and %d threads: %s (hash %016llx, %d threads %016llx)\n", "subgrid", all,
           same ? "identical" : "DIFFERENT", static_cast<unsigned long long>(GridHash(sub_one.depth)), all,
           static_cast<unsigned long long>(GridHash(sub_many.depth)));
    printf("Peak memory with the sub-grid models: %.0f MB\n", subgrid_peak);
  }
  return 0;
}
