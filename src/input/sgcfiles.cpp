#include "input/sgcfiles.h"

void LoadSGCChanPrams(const Fnames* Fnameptr, const Pars* Parptr, SGCprams* SGCptr, int verbose) {}

void LoadSGC(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, const States* Statesptr,
             int verbose) {}

void LoadSGCOptionalRasters(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                            SGCOptionalRasters* optional, int verbose) {}
