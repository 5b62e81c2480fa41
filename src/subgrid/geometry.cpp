#include "subgrid/geometry.h"

double VolumeExponent(int32_t type, double sl) {
  if (type == SGC_EXPONENT) return 1.0 + 1.0 / sl;
  if (type == SGC_PARABOLIC) return 1.5;
  return 1.0;
}

void CalcSGCz(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Arrays* Arrptr,
              SGCprams* SGCptr, const SGCOptionalRasters* optional, int verbose) {}

void SubGridStartVolumes(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                         const SGCprams* SGCptr) {}
