// Results comparison mode: counts, for each numbered snapshot present in
// two result folders, the cells that differ by more than each power of ten.
#pragma once

// Prints the comparison table of snapshots resroot-NNNN suffix found in
// both folders; returns 0, or 1 when two snapshots of the same number
// differ in size (the comparison stops there).  A folder that does not
// exist ends the run with an error (status -1).
int compare_grids(const char* dir1, const char* dir2, const char* resroot, const char* suffix);
