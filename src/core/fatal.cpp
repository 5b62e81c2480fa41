/*
 * Both printers format their message and hand over to FatalExit, which flushes standard output,
 * calls the hook if one is set, and otherwise exits.
 */
#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
FatalExitHook exit_hook = nullptr;
}  // namespace

void SetFatalExitHook(FatalExitHook hook) { exit_hook = hook; }

void FatalExit(int status) {
  fflush(stdout);
  if (exit_hook != nullptr) exit_hook(status);
  exit(status);
}

void FatalError(const char* format, ...) {
  // Text beyond 1023 characters is cut; both streams print this copy.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "ERROR: %s", text);
  printf("ERROR: %s", text);
  FatalExit(-1);
}

void FatalMessage(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  FatalExit(status);
}
