// Throughput of the classic floodplain step on a large wet synthetic grid:
// cell updates per second of the acceleration, adaptive and Roe formulations with
// one thread and with all threads (of which the step takes as many as the
// grid and the machine's free processors allow; "used" says how many), a
// STREAM-like triad for the memory bandwidth of this machine, and the peak
// memory of the process.  Then the raster input and output beside plain
// sequential transfers on the same disk, a one-step run of the program on a
// large terrain beside copying its bytes, and the peak memory per cell of a
// run of each formulation.
//
//   tidewell_bench                 everything, at the default sizes (the
//                                  raster, run and memory parts first)
//   tidewell_bench columns rows steps [formulation]
//                                  the step benchmark only (default 2000 2000 20
//                                  per round; formulation acceleration, adaptive,
//                                  Roe or subgrid; Roe alone adds its scaling
//                                  over teams of 1, 2, 4, 8 and all threads)
//   tidewell_bench rasters|run|memory [columns rows]
//                                  one of the other parts (default 4000 x 4000,
//                                  3000 x 3000 and 2000 x 2000)
//
// The files go to a scratch folder made in the current folder, so run it
// where results would be written.
//
// The sub-grid step runs on the same valley with a channel network; its
// figures follow the classic ones.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <omp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_model.h"
#include "classic/flux.h"
#include "classic/loop.h"
#include "core/memory.h"
#include "core/model.h"
#include "core/model_grids.h"
#include "core/records.h"
#include "core/threads.h"
#include "input/raster.h"
#include "output/rasters.h"
#include "subgrid_bench.h"

namespace {

// ---- Bytes the acceleration step moves per cell update ----

// One grid in one pass of the step over the whole grid, in bytes per cell
// (face grids have about one entry per cell).  A line that a pass writes
// without reading it first is still read in (write-allocate), and counted.
struct GridTraffic {
  const char* pass;
  const char* grids;
  double bytes;
};

// The acceleration step of the benchmark's valley (no Manning grid, no
// velocities, dry check on, timing grids every step), pass by pass; values
// a pass reads again while they are in cache (the cells of the row below in
// the face sweep, the depths that the timing and the row maximum read after
// the depth update) are not counted again.  On grids far larger than the
// caches the face discharges are written past them (streamed), without the
// write-allocate read.
std::vector<GridTraffic> AccelerationTraffic(bool streamed) {
  const double written = streamed ? 16 : 32;
  return {
      {"face sweep", "DEM, H read", 16},
      {"face sweep", "face_kind_x/y read (4-byte kinds)", 8},
      {"face sweep", "Qx_old, Qy_old read", 16},
      {"face sweep", streamed ? "Qx, Qy written (streamed)" : "Qx, Qy written (+ write-allocate)", written},
      {"face sweep", "5 rows read again per chunk of 16 rows", 5 * 8 / 16.0},
      {"dry-check scan", "H, Qx, Qy read", 24},
      {"depth pass", "H read and written", 16},
      {"depth pass", "Qx, Qy, channel_mask read", 20},
      {"depth pass", streamed ? "Qx_old, Qy_old written (streamed)" : "Qx_old, Qy_old written (+ write-allocate)",
       written},
      {"depth pass", "first_wet_time, max_depth read", 16},
      {"depth pass", "wet_duration read and written", 16},
  };
}
// On a cell that reaches a new maximum depth the depth pass also writes
// max_depth and reads and writes max_depth_time.
constexpr double kNewMaximumBytes = 24.0;

bool StreamsGrid(int xsz, int ysz) {
  Pars p{};
  p.xsz = xsz;
  p.ysz = ysz;
  return StreamsFaces(&p);
}

double AccelerationBytes(bool streamed) {
  double total = 0.0;
  for (const GridTraffic& g : AccelerationTraffic(streamed)) total += g.bytes;
  return total;
}

void PrintAccelerationTraffic(bool streamed, double new_max_share) {
  printf("Bytes the acceleration step moves per cell update (each grid in each pass):\n");
  printf("  %-16s %-42s %6s\n", "pass", "grids", "bytes");
  for (const GridTraffic& g : AccelerationTraffic(streamed))
    printf("  %-16s %-42s %6.1f\n", g.pass, g.grids, g.bytes);
  printf("  %-16s %-42s %6.0f x %.0f%% of cells (new maxima in the last step)\n", "depth pass",
         "max_depth written, max_depth_time", kNewMaximumBytes, 100.0 * new_max_share);
  const double base = AccelerationBytes(streamed);
  printf("  total %.0f bytes per cell update (%.0f to %.0f)\n", base + kNewMaximumBytes * new_max_share, base,
         base + kNewMaximumBytes);
  printf("  (the time step takes the deepest cell from the depth pass of the step before;\n"
         "  the edge faces, the boundary totals and the point boundaries touch only a few cells)\n\n");
}

struct Result {
  double updates_per_second;
  int used;                   // threads the step took at the end of the run
  std::vector<double> depth;  // final depths, to compare thread counts
  double new_max_share;       // share of the cells that reached a new maximum depth in the last step
};

// Runs the classic step with the timing-grid update as the time loop does:
// one warm-up step, then three rounds of a fixed number of steps, of which
// the fastest counts (the machine may be busy with other work).
Result RunSteps(int xsz, int ysz, int steps, Formulation f, int threads) {
  omp_set_num_threads(threads);
  ModelRecords m;
  BuildModel(&m, xsz, ysz, f);
  const Model model = ModelOf(&m);
  StepCarry carry;
  auto step = [&model, &carry]() { LoopStep(&model, &carry); };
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
  r.used = ClassicStepThreads(&model);
  r.depth.assign(m.arrays.H, m.arrays.H + static_cast<int64_t>(xsz) * ysz);
  const double t_hours = m.solver.t / 3600.0;
  int64_t new_max = 0;
  for (int64_t c = 0; c < static_cast<int64_t>(xsz) * ysz; c++) new_max += m.arrays.max_depth_time[c] == t_hours;
  r.new_max_share = static_cast<double>(new_max) / (static_cast<double>(xsz) * ysz);
  FreeModel(&m);
  return r;
}

// Best of several a = b + s c sweeps over arrays far larger than the caches;
// counts 24 bytes per element as STREAM does.  With ordinary stores the
// processor also reads each line of a before writing it, so the memory moves
// a third more than is counted; with streamed stores it does not, and the
// figure is the whole traffic.
double TriadBandwidth(int threads, bool streamed) {
  omp_set_num_threads(threads);
  const int64_t n = 40 * 1000 * 1000;
  double* a = BenchGrid(n, 0.0);
  double* b = BenchGrid(n, 1.0);
  double* c = BenchGrid(n, 2.0);
  double best = 0.0;
  for (int rep = 0; rep < 8; rep++) {
    const double start = omp_get_wtime();
    if (streamed) {
#if defined(__SSE2__)
#pragma omp parallel
      {
        const __m128d three = _mm_set1_pd(3.0);
#pragma omp for schedule(static)
        for (int64_t k = 0; k < n; k += 2)
          _mm_stream_pd(a + k, _mm_add_pd(_mm_load_pd(b + k), _mm_mul_pd(three, _mm_load_pd(c + k))));
        _mm_sfence();
      }
#endif
    } else {
#pragma omp parallel for schedule(static)
      for (int64_t k = 0; k < n; k++) a[k] = b[k] + 3.0 * c[k];
    }
    best = std::max(best, 24.0 * n / (omp_get_wtime() - start));
  }
  if (a[n / 2] != 7.0) printf("triad check failed\n");
  memory_free_legacy(&a);
  memory_free_legacy(&b);
  memory_free_legacy(&c);
  return best;
}

double PeakMemoryMB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// ---- Disk: scratch folder, flushes and plain sequential transfers ----

std::string MakeScratchFolder() {
  char name[] = "tidewell-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    perror("tidewell_bench: cannot make a scratch folder here");
    exit(1);
  }
  char* full = realpath(name, nullptr);
  std::string path = full != nullptr ? full : name;
  free(full);
  return path;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

int64_t FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Puts the file's bytes on the device.
void FlushFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Flushes the file and drops it from the page cache, so that the next read
// comes from the disk.
void DropFromCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fsync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

constexpr size_t kTransferBlock = size_t{8} << 20;

// Seconds to write bytes to a new file in large blocks, with the flush to the
// device when flush is set.
double SequentialWrite(const std::string& path, int64_t bytes, bool flush) {
  std::vector<char> block(kTransferBlock, '7');
  const double start = omp_get_wtime();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0.0;
  for (int64_t done = 0; done < bytes;) {
    const ssize_t n = write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(block.size(), bytes - done)));
    if (n <= 0) break;
    done += n;
  }
  if (flush) fsync(fd);
  close(fd);
  return omp_get_wtime() - start;
}

// Seconds to read the whole file in large blocks.
double SequentialRead(const std::string& path) {
  std::vector<char> block(kTransferBlock);
  const double start = omp_get_wtime();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0.0;
  while (read(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  return omp_get_wtime() - start;
}

double MBps(int64_t bytes, double seconds) { return seconds > 0.0 ? bytes / seconds / 1e6 : 0.0; }

// ---- Raster input and output ----

// Records for the writers: a grid of xsz x ysz cells of 10 m.
struct RasterRecords {
  States states{};
  Pars pars{};
  RasterRecords(int xsz, int ysz) {
    pars.xsz = xsz;
    pars.ysz = ysz;
    pars.dx = pars.dy = 10.0;
    pars.xllcorner = 400000.0;
    pars.yllcorner = 280000.0;
  }
};

// A terrain of hills and valleys between 10 and 100 m, millimetre values.
std::vector<double> Terrain(int xsz, int ysz) {
  std::vector<double> z(static_cast<size_t>(xsz) * ysz);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++)
      z[i + static_cast<size_t>(j) * xsz] =
          std::round((55.0 + 30.0 * std::sin(0.003 * i) * std::cos(0.004 * j) + 0.01 * ((i * 7 + j * 13) % 997)) * 1000.0) / 1000.0;
  return z;
}

struct Transfer {
  double seconds = 1e300;
  int64_t bytes = 0;
  void Keep(double s, int64_t b) {
    if (s < seconds) seconds = s;
    bytes = b;
  }
  double mbps() const { return MBps(bytes, seconds); }
};

// Reads a raster through the general reader; the values are released.
void ReadRaster(const std::string& path) {
  int32_t ncols = 0, nrows = 0;
  double* values = nullptr;
  double xll, yll, cellsize;
  read_file(path.c_str(), kNoData, 0, 0, &ncols, &nrows, &values, &xll, &yll, &cellsize);
  memory_free_legacy(&values);
}

void RasterThroughput(int xsz, int ysz) {
  const std::string dir = MakeScratchFolder();
  RasterRecords r(xsz, ysz);
  const std::vector<double> z = Terrain(xsz, ysz);
  const std::string root = dir + "/r", ascii = root + ".asc", binary = root + ".bin", plain = dir + "/plain";
  Transfer seq_write, asc_write, bin_write, seq_read, asc_read, bin_read;
  // Rounds alternate the transfers, so that a change in the load of a shared
  // disk touches them alike; the best of each counts.
  const int rounds = 3;
  for (int round = 0; round < rounds; round++) {
    double start = omp_get_wtime();
    write_ascfile(root.c_str(), -1, ".asc", z.data(), z.data(), OUT_CELL, &r.states, &r.pars);
    FlushFile(ascii);
    asc_write.Keep(omp_get_wtime() - start, FileBytes(ascii));
    seq_write.Keep(SequentialWrite(plain, asc_write.bytes, true), asc_write.bytes);
    start = omp_get_wtime();
    write_binrasterfile(root.c_str(), -1, ".bin", z.data(), z.data(), OUT_CELL, &r.states, &r.pars, 0.001);
    FlushFile(binary);
    bin_write.Keep(omp_get_wtime() - start, FileBytes(binary));

    DropFromCache(plain);
    seq_read.Keep(SequentialRead(plain), FileBytes(plain));
    DropFromCache(ascii);
    start = omp_get_wtime();
    ReadRaster(ascii);
    asc_read.Keep(omp_get_wtime() - start, FileBytes(ascii));
    DropFromCache(binary);
    start = omp_get_wtime();
    ReadRaster(binary);
    bin_read.Keep(omp_get_wtime() - start, FileBytes(binary));
  }
  RemoveTree(dir);

  printf("Raster input and output: %d x %d cells, %d threads, best of %d rounds.\n", xsz, ysz, omp_get_max_threads(),
         rounds);
  printf("Writes are timed up to the flush to the device; reads start from the disk (the file dropped from the page cache).\n\n");
  printf("%-34s %10s %10s %22s\n", "transfer", "MB", "MB/s", "of sequential write");
  const struct {
    const char* name;
    const Transfer& t;
  } rows[] = {{"sequential write (the limit)", seq_write}, {"sequential read", seq_read},
              {"ASCII raster write", asc_write},           {"ASCII raster read", asc_read},
              {"binary raster write", bin_write},          {"binary raster read", bin_read}};
  for (const auto& row : rows)
    printf("%-34s %10.1f %10.0f %21.0f%%\n", row.name, row.t.bytes / 1e6, row.t.mbps(),
           100.0 * row.t.mbps() / seq_write.mbps());
  const bool read_met = asc_read.mbps() >= 0.5 * seq_write.mbps();
  const bool write_met = asc_write.mbps() >= 0.5 * seq_write.mbps();
  printf("Target ASCII read  >= 50%% of sequential write: %s\n", read_met ? "met" : "NOT MET");
  printf("Target ASCII write >= 50%% of sequential write: %s\n\n", write_met ? "met" : "NOT MET");
}

// ---- Runs of the program ----

struct ProgramRun {
  int status = -1;
  double seconds = 0.0;
  double peak_bytes = 0.0;  // resident set
};

// Runs the built program on a parameter file, its console output to a file.
// A plain fork, not posix_spawn: the child's peak memory then starts from
// what the bench holds at that moment, not from the bench's own peak.
ProgramRun RunProgramOn(const std::string& par, const std::string& console) {
  const char* const argv[] = {TIDEWELL_BIN, par.c_str(), nullptr};
  ProgramRun run;
  const double start = omp_get_wtime();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execv(TIDEWELL_BIN, const_cast<char* const*>(argv));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.peak_bytes = usage.ru_maxrss * 1024.0;
  }
  run.seconds = omp_get_wtime() - start;
  return run;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return files;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return;
  fputs(text.c_str(), f);
  fclose(f);
}

// A terrain raster of xsz x ysz cells written by the program's own writer.
std::string WriteTerrain(const std::string& dir, int xsz, int ysz) {
  RasterRecords r(xsz, ysz);
  const std::vector<double> z = Terrain(xsz, ysz);
  const std::string root = dir + "/dem";
  write_ascfile(root.c_str(), -1, ".asc", z.data(), z.data(), OUT_CELL, &r.states, &r.pars);
  return root + ".asc";
}

std::string RunParameters(const std::string& dem, const std::string& results, const char* formulation) {
  return "DEMfile " + dem + "\nresroot res\ndirroot " + results +
         "\nsim_time 1\ninitial_tstep 1\nsaveint 1\nmassint 1\nfpfric 0.04\n" + formulation + "\n";
}

// A run of one step on a large terrain against the plain transfers of its
// bytes: reading the terrain and writing as many bytes as the run writes.
void OneStepRun(int xsz, int ysz) {
  const std::string dir = MakeScratchFolder();
  const std::string dem = WriteTerrain(dir, xsz, ysz);
  const std::string results = dir + "/results", par = dir + "/run.par";
  WriteText(par, RunParameters(dem, results, "acceleration"));
  const int64_t input = FileBytes(dem);

  const int rounds = 2;
  double run_best = 1e300, run_flushed_best = 1e300, copy_best = 1e300, copy_flushed_best = 1e300;
  int64_t output = 0;
  size_t files = 0;
  ProgramRun run;
  for (int round = 0; round < rounds; round++) {
    RemoveTree(results);
    DropFromCache(dem);
    run = RunProgramOn(par, dir + "/console.txt");
    if (run.status != 0) {
      printf("One-step run failed with status %d (see %s/console.txt)\n\n", run.status, dir.c_str());
      return;
    }
    const double start = omp_get_wtime();
    output = 0;
    files = FilesIn(results).size();
    for (const std::string& f : FilesIn(results)) {
      FlushFile(f);
      output += FileBytes(f);
    }
    run_best = std::min(run_best, run.seconds);
    run_flushed_best = std::min(run_flushed_best, run.seconds + omp_get_wtime() - start);

    for (const bool flush : {false, true}) {
      DropFromCache(dem);
      const double copy = SequentialRead(dem) + SequentialWrite(dir + "/copy", output, flush);
      double& best = flush ? copy_flushed_best : copy_best;
      best = std::min(best, copy);
    }
  }
  RemoveTree(dir);
  const double cells = static_cast<double>(xsz) * ysz;
  printf("One-step run (acceleration) of %d x %d cells: reads %.0f MB of ASCII terrain, writes %.0f MB in %zu files; "
         "best of %d.\n",
         xsz, ysz, input / 1e6, output / 1e6, files, rounds);
  printf("%-52s %10s %10s\n", "", "run s", "copy s");
  printf("%-52s %10.2f %10.2f   ratio %.2f\n", "to the page cache (wall time of the run)", run_best, copy_best,
         run_best / copy_best);
  printf("%-52s %10.2f %10.2f   ratio %.2f\n", "with the flush of the written bytes to the device", run_flushed_best,
         copy_flushed_best, run_flushed_best / copy_flushed_best);
  printf("Peak memory of the run: %.0f MB, %.0f bytes per cell\n", run.peak_bytes / 1e6, run.peak_bytes / cells);
  const bool met = run_best <= 3.0 * copy_best && run_flushed_best <= 3.0 * copy_flushed_best;
  printf("Target run <= 3 x the copy of its bytes: %s\n\n", met ? "met" : "NOT MET");
}

// A raster of xsz x ysz cells of the given values, written by the program's
// own writer as root + ".asc".
std::string WriteGrid(const std::string& root, int xsz, int ysz, const std::vector<double>& values) {
  RasterRecords r(xsz, ysz);
  write_ascfile(root.c_str(), -1, ".asc", values.data(), values.data(), OUT_CELL, &r.states, &r.pars);
  return root + ".asc";
}

// Peak resident memory of a short run (one step of one second, its
// snapshot and end-of-run rasters) of each formulation and of the sub-grid
// path, per terrain cell, reading the ASCII terrain and start files
// included; the program and its libraries add about 5 MB.  Channels of the
// sub-grid run: 8 m wide along every 50th row, 5 m down every 80th column.
void MemoryPerCell(int xsz, int ysz) {
  const std::string dir = MakeScratchFolder();
  const std::string dem = WriteTerrain(dir, xsz, ysz);
  const size_t n = static_cast<size_t>(xsz) * ysz;
  std::vector<double> depth(n), width(n);
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) {
      const size_t c = i + static_cast<size_t>(j) * xsz;
      depth[c] = std::round((0.6 + 0.4 * std::sin(0.01 * i + 0.02 * j)) * 1000.0) / 1000.0;
      width[c] = j % 50 == 25 ? 8.0 : i % 80 == 40 ? 5.0 : 0.0;
    }
  const std::string start = WriteGrid(dir + "/start", xsz, ysz, depth);
  const std::string widths = WriteGrid(dir + "/width", xsz, ysz, width);
  depth = std::vector<double>();
  width = std::vector<double>();
  const double cells = static_cast<double>(xsz) * ysz;
  struct Scheme {
    const char* name;
    std::string keywords;
  } schemes[] = {
      {"adaptive", ""},
      {"adaptoff", "adaptoff"},
      {"acceleration", "acceleration"},
      {"Roe", "Roe"},
      {"sub-grid", "SGCwidth " + widths + "\nSGCbank " + dem},
  };
  printf("Peak memory of a one-step run of %d x %d cells from ASCII terrain and start files (resident set of the "
         "program, reading included):\n",
         xsz, ysz);
  printf("%-13s %15s %22s\n", "run", "bytes per cell", "10^8 cells need");
  for (const Scheme& f : schemes) {
    const std::string par = dir + "/" + f.name + ".par";
    WriteText(par, RunParameters(dem, dir + "/" + f.name, ("startfile " + start + "\n" + f.keywords).c_str()));
    const ProgramRun run = RunProgramOn(par, dir + "/console.txt");
    if (run.status != 0) {
      printf("%-13s run failed with status %d (see %s/console.txt)\n", f.name, run.status, dir.c_str());
      return;
    }
    const double per_cell = run.peak_bytes / cells;
    printf("%-13s %15.0f %19.1f GB\n", f.name, per_cell, per_cell * 1e8 / 1e9);
  }
  printf("\n");
  RemoveTree(dir);
}

// The acceleration step against the memory bound: the bytes it moves per
// cell update, the bandwidth its rate means and that bandwidth's share of
// the triad.
void PrintAccelerationBound(const Result& one, const Result& many, int all, double triad_plain,
                            double triad_streamed, bool streamed) {
  const double bytes = AccelerationBytes(streamed) + kNewMaximumBytes * many.new_max_share;
  const double bound = std::max(triad_plain, triad_streamed);
  PrintAccelerationTraffic(streamed, many.new_max_share);
  printf("%-14s %8s %18s %10s %16s %16s %22s\n", "acceleration", "threads", "cell updates/s", "GB/s",
         "of triad (plain)", "of the bound", "bound in updates/s");
  for (const Result* r : {&one, &many}) {
    const double gbs = r->updates_per_second * bytes / 1e9;
    printf("%-14s %8d %18.3e %10.2f %15.0f%% %15.0f%% %22.3e\n", "", r == &one ? 1 : all,
           r->updates_per_second, gbs, 100.0 * gbs * 1e9 / triad_plain, 100.0 * gbs * 1e9 / bound,
           bound / bytes);
  }
  printf("\n");
}

// The classic step of the chosen formulations, and the sub-grid step when
// subgrid is set, with one thread and with all threads.
void StepBenchmark(int xsz, int ysz, int steps, const std::vector<Formulation>& chosen, bool subgrid) {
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
  const double triad_plain = TriadBandwidth(all, false), triad_streamed = TriadBandwidth(all, true);
  const double triad = std::max(triad_plain, triad_streamed);
  printf("Triad bandwidth (%d threads): %.1f GB/s with ordinary stores (24 bytes counted per element, as\n"
         "STREAM does, while the memory also reads each line before it is written), %.1f GB/s with\n"
         "streamed stores; the larger is the bound below\n\n",
         all, triad_plain / 1e9, triad_streamed / 1e9);

  for (const Row& row : rows)
    if (strcmp(row.name, NameOf(Formulation::Acceleration)) == 0)
      PrintAccelerationBound(row.one, row.many, all, triad_plain, triad_streamed, StreamsGrid(xsz, ysz));
  printf("%-14s %8s %18s %6s\n", "formulation", "threads", "cell updates/s", "used");
  for (const Row& row : rows) {
    for (const Result* r : {&row.one, &row.many})
      printf("%-14s %8d %18.3e %6d\n", row.name, r == &row.one ? 1 : all, r->updates_per_second, r->used);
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
  printf("\n");
}

// The Roe step on teams of 1, 2, 4, 8 and all threads, each team taking all
// of its threads whatever the machine's load.  The teams take turns in each
// of three rounds of `steps` steps on one model, so that a change in the
// load touches them alike; the best round of each counts.  The load average
// before and after says what the machine was doing meanwhile.
double LoadAverage() {
  double load = -1.0;
  FILE* f = fopen("/proc/loadavg", "r");
  if (f == nullptr) return load;
  if (fscanf(f, "%lf", &load) != 1) load = -1.0;
  fclose(f);
  return load;
}

void RoeScaling(int xsz, int ysz, int steps) {
  const int all = omp_get_max_threads();
  std::vector<int> teams;
  for (const int t : {1, 2, 4, 8, all})
    if (t <= all && (teams.empty() || t > teams.back())) teams.push_back(t);
  printf("Roe scaling: %d x %d cells, %d steps per team and round, load average %.1f\n", xsz,
         ysz, steps, LoadAverage());
  SetFullTeams(true);
  ModelRecords m;
  omp_set_num_threads(all);
  BuildModel(&m, xsz, ysz, Formulation::Roe);
  const Model model = ModelOf(&m);
  auto step = [&m, &model]() {
    ClassicStep(&model);
    UpdateWetTiming(&m.pars, &m.solver, &m.arrays, m.solver.Tstep / 3600.0);
  };
  m.solver.Tstep = m.solver.initial_tstep;
  step();
  std::vector<double> best(teams.size(), 0.0);
  for (int round = 0; round < 3; round++) {
    for (size_t k = 0; k < teams.size(); k++) {
      omp_set_num_threads(teams[k]);
      step();  // the team's threads start before the clock does
      const double start = omp_get_wtime();
      for (int s = 0; s < steps; s++) step();
      best[k] = std::max(best[k], static_cast<double>(xsz) * ysz * steps / (omp_get_wtime() - start));
    }
  }
  printf("%8s %18s %10s\n", "threads", "cell updates/s", "of 1");
  for (size_t k = 0; k < teams.size(); k++)
    printf("%8d %18.3e %9.1fx\n", teams[k], best[k], best[k] / best[0]);
  printf("Roe on %d threads: %.1f times its one-thread throughput (load average now %.1f)\n\n",
         all, best.back() / best[0], LoadAverage());
  SetFullTeams(false);
  omp_set_num_threads(all);
  FreeModel(&m);
}

}  // namespace

int main(int argc, char* argv[]) {
  const char* usage =
      "usage: tidewell_bench [columns rows steps [acceleration|adaptive|Roe|subgrid]]\n"
      "       tidewell_bench rasters|run|memory [columns rows]\n";
  const Formulation all_formulations[] = {Formulation::Acceleration, Formulation::Adaptive,
                                          Formulation::Roe};
  std::vector<Formulation> chosen(std::begin(all_formulations), std::end(all_formulations));
  if (argc == 1) {
    // The runs of the program come first: a forked child starts with the
    // resident memory of the bench, which the step benchmark leaves large.
    RasterThroughput(4000, 4000);
    OneStepRun(3000, 3000);
    MemoryPerCell(2000, 2000);
    StepBenchmark(2000, 2000, 20, chosen, true);
    return 0;
  }
  const std::string part = argv[1];
  if (part == "rasters" || part == "run" || part == "memory") {
    const int size = part == "rasters" ? 4000 : part == "run" ? 3000 : 2000;
    const int xsz = argc >= 3 ? atoi(argv[2]) : size;
    const int ysz = argc >= 4 ? atoi(argv[3]) : size;
    if (xsz < 2 || ysz < 2 || argc > 4) {
      printf("%s", usage);
      return 1;
    }
    if (part == "rasters") RasterThroughput(xsz, ysz);
    if (part == "run") OneStepRun(xsz, ysz);
    if (part == "memory") MemoryPerCell(xsz, ysz);
    return 0;
  }
  bool subgrid = true;
  if (argc == 5) {
    chosen.clear();
    for (const Formulation f : all_formulations)
      if (strcmp(argv[4], NameOf(f)) == 0) chosen.push_back(f);
    subgrid = strcmp(argv[4], "subgrid") == 0;
  }
  const int xsz = atoi(argv[1]), ysz = argc > 2 ? atoi(argv[2]) : 0, steps = argc > 3 ? atoi(argv[3]) : 0;
  if (xsz < 2 || ysz < 2 || steps < 1 || (argc != 4 && argc != 5) || (chosen.empty() && !subgrid)) {
    printf("%s", usage);
    return 1;
  }
  StepBenchmark(xsz, ysz, steps, chosen, subgrid);
  if (chosen.size() == 1 && chosen[0] == Formulation::Roe) RoeScaling(xsz, ysz, steps);
  return 0;
}
