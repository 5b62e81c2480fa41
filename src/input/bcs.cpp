#include "input/bcs.h"

#include "input/textfile.h"

void LoadBCs(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
             BoundCs* BCptr, const Arrays* Arrptr, int verbose) {
  LoaderFail("boundary conditions are not available yet\n");
}

void LoadBCVar(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegments, int verbose) {
  LoaderFail("time-varying boundaries are not available yet\n");
}

void EdgeCell(const Pars* Parptr, int k, int* col, int* row) {
  LoaderFail("boundary conditions are not available yet\n");
}
