#include "classic/loop.h"

#include <cstdio>
#include <cstdlib>

void IterateQ(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
              BoundCs* BCptr, Stage* Stageptr, ChannelSegmentType* ChannelSegments,
              Arrays* Arrptr, SGCprams* SGCptr, std::vector<int>* RiversIndexVecPtr,
              int* RiversIndexPtr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
              int verbose) {
  printf("ERROR: the classic time loop is not available yet\n");
  exit(-1);
}

void ClassicStep(States* Statesptr, Pars* Parptr, Solver* Solverptr, BoundCs* BCptr,
                 ChannelSegmentType* ChannelSegments, Arrays* Arrptr, SGCprams* SGCptr,
                 std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr) {
  printf("ERROR: the classic time loop is not available yet\n");
  exit(-1);
}

void UpdateWetTiming(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                     double dt_hours) {
  printf("ERROR: the classic time loop is not available yet\n");
  exit(-1);
}
