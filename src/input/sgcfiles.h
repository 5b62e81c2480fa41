// Readers of the sub-grid channel inputs: the channel parameter file and the
// sub-grid rasters (width, bank, channel group, mask, bed, catchment area).
#pragma once

#include "core/records.h"

// Optional rasters read for the bed set-up; null when off.
struct SGCOptionalRasters {
  double* bed;
  double* cat_area;
  double nodata;
};

void LoadSGCChanPrams(const Fnames* Fnameptr, const Pars* Parptr, SGCprams* SGCptr, int verbose);
void LoadSGC(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, const States* Statesptr,
             int verbose);
void LoadSGCOptionalRasters(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                            SGCOptionalRasters* optional, int verbose);
