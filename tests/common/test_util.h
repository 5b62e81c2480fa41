// Helpers shared by the tests: scratch folders, small files, running the
// built binary.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testutil {

// A fresh empty folder under the system temp folder, removed by the
// destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Every file of a folder (not its subfolders' contents) with its bytes, by name.
std::map<std::string, std::string> FolderBytes(const std::string& path);

struct RunResult {
  int status;  // exit status as the shell reports it (0..255), -1 if killed
  std::string out;
  std::string err;
};

// Runs the program with the given arguments in folder cwd (empty: current),
// capturing standard output and error.  env holds extra "NAME=value" entries.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd = "", const std::vector<std::string>& env = {});
// Runs the built tidewell binary.
RunResult RunTidewell(const std::vector<std::string>& args, const std::string& cwd = "",
                      const std::vector<std::string>& env = {});
// Runs the program's driver in this process, in folder cwd, on a team of
// `threads` of which every loop of the run takes all (however small the grid
// and however busy the machine), capturing standard output and error.  For
// runs that succeed: a fatal error ends the test process.
RunResult RunDriverOnFullTeams(const std::vector<std::string>& args, const std::string& cwd,
                               int threads);

// One line of the .mass file the program writes.
struct MassLine {
  double t, step, min_step;
  long steps;
  double area, volume, qin, hds, qout, qerror, verror, net_rain;
};

// The .mass file at path as its lines of twelve numbers (the header is left out).
std::vector<MassLine> ReadMass(const std::string& path);

// An ASCII raster with the given header and values (row 0 first).
std::string AsciiRaster(int ncols, int nrows, double xll, double yll, double cellsize,
                        const std::vector<double>& values, double nodata = -9999.0);

// Reads an ASCII raster written by the program: fills ncols, nrows and values.
bool ReadAsciiRaster(const std::string& path, int* ncols, int* nrows, std::vector<double>* values,
                     double* xll = nullptr, double* yll = nullptr, double* cellsize = nullptr);

}  // namespace testutil
