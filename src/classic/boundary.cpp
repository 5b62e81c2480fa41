#include "classic/boundary.h"

#include <cstdio>
#include <cstdlib>

void BCs(const States*, const Pars*, Solver*, const BoundCs*, Arrays*) {
  printf("ERROR: boundary conditions is not available yet\n");
  exit(-1);
}

void BoundaryFlux(const States*, const Pars*, const Solver*, BoundCs*, const ChannelSegmentType*,
                  const Arrays*, const std::vector<ChannelSegmentType>*) {
  printf("ERROR: boundary conditions is not available yet\n");
  exit(-1);
}
