#include "output/checkpoint.h"

#include <cstdio>
#include <cstdlib>

void WriteCheckpoint(const Fnames*, States*, const Pars*, const Solver*, const BoundCs*,
                     const std::vector<ChannelSegmentType>*, const Arrays*, int) {
  printf("ERROR: checkpointing is not available yet\n");
  exit(-1);
}

void ReadCheckpoint(const Fnames*, States*, Pars*, Solver*, BoundCs*,
                    std::vector<ChannelSegmentType>*, Arrays*, int) {
  printf("ERROR: checkpointing is not available yet\n");
  exit(-1);
}
