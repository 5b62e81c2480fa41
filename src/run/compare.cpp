/*
 * Compares the numbered snapshots of two result folders cell by cell and prints one tab-separated
 * table row per snapshot number. compare_grids first makes sure both folders exist, prints the
 * table header, then loads a pair of grids for 0, 1, 2 and so on and counts the differing cells.
 * The two value arrays belong to the loop pass that loaded them and are freed on both ways out of
 * it.
 */
#include "run/compare.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "input/raster.h"
#include "output/rasters.h"
#include "core/memory.h"
#include "run/checks.h"
#include "run/params.h"

namespace {

constexpr int kThresholds = 16;  // 0 and 1e-1 .. 1e-15

// One raster of a result folder; exits on an unreadable file.
struct Grid {
  int32_t ncols;
  int32_t nrows;
  double* values;
};

// The caller owns values and releases it with memory_free_legacy. The corner and the cell size are
// read but dropped, so only the grid dimensions are compared.
Grid ReadGrid(const std::string& path) {
  Grid grid{0, 0, nullptr};
  double xll = 0.0, yll = 0.0, cellsize = 0.0;
  read_file(path.c_str(), kNoData, 0, 0, &grid.ncols, &grid.nrows, &grid.values, &xll, &yll, &cellsize);
  return grid;
}

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Size(const Grid& grid) { return std::to_string(grid.ncols) + " x " + std::to_string(grid.nrows); }

}  // namespace

int compare_grids(const char* dir1, const char* dir2, const char* resroot, const char* suffix) {
  // Missing folders would print an empty table as if nothing differed.
  for (const char* dir : {dir1, dir2}) {
    if (!IsFolder(dir)) RunError("compare_results folder %s does not exist or is not a folder. Aborting.", dir);
  }
  printf("Compare prefix: %s suffix %s\n", resroot, suffix);
  printf("Compare dir1: %s\n", dir1);
  printf("Compare dir2: %s\n", dir2);
  printf("%s\tA(!=0)\tB(!=0)\t0\t1e-1\t1e-2\t1e-3\t1e-4\t1e-5\t1e-6\t1e-7\t1e-8\t1e-9\t1e-10\t1e-11\t1e-12\t"
         "1e-13\t1e-14\t1e-15\t\n",
         make_filename(resroot, 0, suffix).c_str());

  double thresholds[kThresholds];
  thresholds[0] = 0.0;
  for (int k = 1; k < kThresholds; k++) thresholds[k] = pow(10.0, -k);

  // The first number missing from either folder ends the table: with 0, 1 and 3 in both, 3 is not
  // reached.
  for (int n = 0; n < INT32_MAX; n++) {
    const std::string name = make_filename(resroot, n, suffix);
    const std::string path1 = std::string(dir1) + "/" + name;
    const std::string path2 = std::string(dir2) + "/" + name;
    if (!fexist(path1.c_str()) || !fexist(path2.c_str())) return 0;

    Grid a = ReadGrid(path1);
    Grid b = ReadGrid(path2);
    // Equal dimensions are what lets one index address the same cell in both arrays below.
    if (a.ncols != b.ncols || a.nrows != b.nrows) {
      const std::string message = "ERROR: " + name + " is " + Size(a) + " in " + dir1 + " but " + Size(b) + " in " +
                                  dir2 + "\n";
      printf("%s", message.c_str());
      fflush(stdout);
      fprintf(stderr, "%s", message.c_str());
      memory_free_legacy(&a.values);
      memory_free_legacy(&b.values);
      return 1;
    }

    int count_a = 0, count_b = 0;
    int counts[kThresholds] = {0};
    // The cast comes before the product: 50000 x 50000 cells are 2.5e9, more than an int32_t
    // holds.
    const int64_t cells = static_cast<int64_t>(a.ncols) * a.nrows;
    for (int64_t i = 0; i < cells; i++) {
      const double va = a.values[i], vb = b.values[i];
      // No-data cells are left out of these two counts, but not out of the difference below.
      if (va != kNoData && va != 0.0) count_a++;
      if (vb != kNoData && vb != 0.0) count_b++;
      const double diff = fabs(va - vb);
      // The counts are cumulative: a difference of 0.005 adds to the columns 0 and 1e-3 to 1e-15,
      // but not to 1e-1 and 1e-2.
      for (int k = 0; k < kThresholds; k++) {
        if (diff > thresholds[k]) counts[k]++;
      }
    }
    printf("%s\t%d\t%d\t", name.c_str(), count_a, count_b);
    for (int k = 0; k < kThresholds; k++) printf("%d\t", counts[k]);
    printf("\n");
    memory_free_legacy(&a.values);
    memory_free_legacy(&b.values);
  }
  return 0;
}
