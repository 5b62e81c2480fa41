/*
 * Gives tests temporary folders, whole-file reads and writes, parsers for mass and raster text,
 * and two ways to run the program: as a child process or inside the test process. Both ways send
 * stdout and stderr to files in a TempDir and read them into a RunResult once the run has ended. A
 * child keeps its folder and environment changes to itself, while the in-process run moves the
 * test process's own folder and descriptors and has to put them back.
 */
#include "common/test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <omp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/threads.h"
#include "run/driver.h"

#ifndef TIDEWELL_BIN
// Run uses execv, which does not search PATH, so a name without a slash is looked up in the
// child's working folder.
#define TIDEWELL_BIN "tidewell"
#endif

extern char** environ;

namespace testutil {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/tidewell_test_XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) abort();
  path = buf.data();
}

TempDir::~TempDir() {
  // Remove the tree without a shell.
  pid_t pid;
  // The "--" ends the options, so the path cannot be read as one.
  const char* argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
  if (posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    int st;
    // Waiting means rm has finished when the destructor returns, and leaves no zombie process.
    waitpid(pid, &st, 0);
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A missing file gives an empty string, just as an empty file does; FileExists tells them apart.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The map orders files by name, so two folders compare equal whatever order readdir lists them in.
// A folder that cannot be opened gives an empty map.
std::map<std::string, std::string> FolderBytes(const std::string& path) {
  std::map<std::string, std::string> files;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    files[name] = ReadFile(path + "/" + name);
  }
  closedir(d);
  return files;
}

std::vector<MassLine> ReadMass(const std::string& path) {
  std::vector<MassLine> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    MassLine m{};
    // Only lines with all 12 numbers count: a heading converts none and a line cut short converts
    // fewer, so both are skipped.
    if (sscanf(line.c_str(), "%lf %lf %lf %ld %lf %lf %lf %lf %lf %lf %lf %lf", &m.t, &m.step,
               &m.min_step, &m.steps, &m.area, &m.volume, &m.qin, &m.hds, &m.qout, &m.qerror,
               &m.verror, &m.net_rain) == 12)
      lines.push_back(m);
  }
  return lines;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::vector<std::string>& env) {
  TempDir capture;
  const std::string out_path = capture.File("out"), err_path = capture.File("err");
  // The status stays -1 when a signal ends the child; 127 means that chdir or execv failed.
  RunResult r{-1, "", ""};
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit would
    // flush a second time.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
    // putenv keeps the pointer it is given, hence the copy.
    for (const std::string& kv : env) putenv(strdup(kv.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

RunResult RunTidewell(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env) {
  return Run(TIDEWELL_BIN, args, cwd, env);
}

namespace {

// Sends descriptor fd to a new file at path until Restore; flushes first.
struct Redirect {
  int fd, saved;
  Redirect(int which, const std::string& path) : fd(which), saved(dup(which)) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved >= 0 && file >= 0) dup2(file, fd);
    if (file >= 0) close(file);
  }
  void Restore() {
    // A second call does nothing, since saved is -1 after the first.
    if (saved < 0) return;
    dup2(saved, fd);
    close(saved);
    saved = -1;
  }
};

}  // namespace

RunResult RunDriverOnFullTeams(const std::vector<std::string>& args, const std::string& cwd,
                               int threads) {
  TempDir console;
  // Text still buffered by the test would otherwise land in the captured files.
  fflush(stdout);
  fflush(stderr);
  Redirect out(STDOUT_FILENO, console.File("out")), err(STDERR_FILENO, console.File("err"));
  char here[PATH_MAX];
  RunResult r{-1, "", ""};
  if (getcwd(here, sizeof here) != nullptr && chdir(cwd.c_str()) == 0) {
    std::vector<std::string> words = {"tidewell"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into words, which must not grow or change until the driver returns.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    omp_set_num_threads(threads);
    SetFullTeams(true);
    r.status = RunDriver(static_cast<int>(words.size()), argv.data());
    SetFullTeams(false);
    if (chdir(here) != 0) r.status = -1;
  }
  // The driver's buffered text must be flushed before Restore, or it would go to the real console.
  fflush(stdout);
  fflush(stderr);
  out.Restore();
  err.Restore();
  r.out = ReadFile(console.File("out"));
  r.err = ReadFile(console.File("err"));
  return r;
}

std::string AsciiRaster(int ncols, int nrows, double xll, double yll, double cellsize,
                        const std::vector<double>& values, double nodata) {
  std::ostringstream s;
  // 17 significant digits bring any finite double back unchanged when the text is read.
  s.precision(17);
  s << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
    << "\ncellsize " << cellsize << "\nNODATA_value " << nodata << "\n";
  for (int j = 0; j < nrows; j++) {
    for (int i = 0; i < ncols; i++) s << values[static_cast<size_t>(i + j * ncols)] << (i + 1 < ncols ? " " : "");
    s << "\n";
  }
  return s.str();
}

bool ReadAsciiRaster(const std::string& path, int* ncols, int* nrows, std::vector<double>* values,
                     double* xll, double* yll, double* cellsize) {
  std::ifstream f(path);
  if (!f) return false;
  std::string key;
  double x = 0, y = 0, c = 0, nd = 0;
  // The keys are skipped unchecked, so the header must have the order AsciiRaster writes. The
  // nodata value is dropped too, and such cells keep it as a plain number.
  f >> key >> *ncols >> key >> *nrows >> key >> x >> key >> y >> key >> c >> key >> nd;
  if (!f || *ncols <= 0 || *nrows <= 0) return false;
  if (xll) *xll = x;
  if (yll) *yll = y;
  if (cellsize) *cellsize = c;
  values->assign(static_cast<size_t>(*ncols) * *nrows, 0.0);
  for (double& v : *values) {
    if (!(f >> v)) return false;
  }
  return true;
}

}  // namespace testutil
