#pragma once

// Runs one simulation (or a comparison) from the command line; returns the
// process exit status.
int RunDriver(int argc, char* argv[]);
