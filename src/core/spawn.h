// Starting a host program with an argument vector (no command interpreter).
#pragma once

// Runs argv[0] (searched on PATH) with the null-terminated argument vector
// and waits for it; returns its exit status, or -1 when it could not be
// started or did not exit normally.
int RunProgram(const char* const argv[]);
