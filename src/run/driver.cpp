#include "run/driver.h"

#include <cstdio>

int RunDriver(int argc, char* argv[]) {
  printf("ERROR: the run driver is not available yet\n");
  return -1;
}
