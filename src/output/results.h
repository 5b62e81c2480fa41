// Which grids of the classic path go to raster files, and under which names.
#pragma once

#include "core/records.h"

// Snapshot rasters of one save time, numbered with Pars.save_number (the
// caller advances it).
void write_regular_output(const Fnames* Fnameptr, const Solver* Solverptr, const States* Statesptr,
                          const Pars* Parptr, const Arrays* Arrptr, const SGCprams* SGCptr);

// End-of-run rasters (timing, maxima, hazard), without a number.
void fileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                const Arrays* Arrptr);

// Debug rasters (channel and segment masks, sub-grid geometry), always ASCII.
void debugfileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                     const Arrays* Arrptr);
