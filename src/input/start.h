// Start files: the initial water of a run.
#pragma once

#include "core/records.h"

// ASCII start file into Arrays.H, turned into depths.
void LoadStart(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               Arrays* Arrptr, const SGCprams* SGCptr, int verbose);
// Binary start file into Arrays.H, turned into depths.
void LoadBinaryStart(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                     Arrays* Arrptr, const SGCprams* SGCptr, int verbose);
// Turns the loaded values of Arrays.H into depths: no-data cells are dry,
// water-surface elevations (startelev) become depths above the ground (the
// channel bed with sub-grid channels, whose start volumes the sub-grid
// geometry then works out from these depths).
void InitStartFile(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                   const SGCprams* SGCptr, double no_data_value, int verbose);
