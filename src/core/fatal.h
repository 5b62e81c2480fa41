// The one way a fatal error ends the run.
#pragma once

// Ends the run with the given status after flushing standard output.  A hook
// (set by test harnesses and fuzzers that must survive a fatal error) is
// called instead of exit when set; it must not return.
using FatalExitHook = void (*)(int status);
void SetFatalExitHook(FatalExitHook hook);
[[noreturn]] void FatalExit(int status);

// Prints "ERROR: " and the formatted text on standard error and standard
// output, then ends the run with status -1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the formatted text on standard output only, then ends the run with
// the given status (messages whose wording and stream are fixed).
[[noreturn]] void FatalMessage(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
