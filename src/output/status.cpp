#include "output/status.h"

#include <cstdio>

namespace {
bool failed = false;
}  // namespace

void NoteOutputFailure(const char* path) {
  if (failed) return;
  failed = true;
  printf("ERROR: Problems writing to file %s: results are incomplete\n", path);
  fflush(stdout);
  fprintf(stderr, "ERROR: Problems writing to file %s: results are incomplete\n", path);
}

bool OutputFailed() { return failed; }
