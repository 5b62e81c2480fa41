/*
 * Latches the first output failure in one process-wide atomic flag, which stays set until cleared.
 */
#include "output/status.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> output_failed{false};
}  // namespace

void NoteOutputFailure(const char* path) {
  // Of several racing threads, only the one whose exchange returns false prints.
  if (output_failed.exchange(true)) return;
  fprintf(stderr, "ERROR: could not write file %s; results are incomplete\n", path);
  printf("ERROR: could not write file %s; results are incomplete\n", path);
  fflush(stdout);
}

bool OutputFailed() { return output_failed.load(); }

void ClearOutputFailure() { output_failed.store(false); }
