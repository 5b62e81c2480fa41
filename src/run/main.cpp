// Program entry: everything happens in the run driver.
#include "run/driver.h"

int main(int argc, char* argv[]) { return RunDriver(argc, argv); }
