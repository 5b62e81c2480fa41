// Which grids of the classic path go to raster files, and under which names.
#pragma once

#include <cstdint>

#include "core/records.h"

// Snapshot rasters of one save time, numbered with Pars.save_number (the
// caller advances it).
void write_regular_output(const Fnames* Fnameptr, const Solver* Solverptr, const States* Statesptr,
                          const Pars* Parptr, const Arrays* Arrptr, const SGCprams* SGCptr);

// End-of-run rasters (timing, maxima, hazard), without a number.
void fileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                const Arrays* Arrptr);

// The depth raster of one overpass, and its water-surface raster (only
// with States.elevoff); number -1 names the single overpass, 0.. the
// entries of the overpass list ("-T" names).
void write_overpass(const Fnames* Fnameptr, int32_t number, const Solver* Solverptr,
                    const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr);
void write_overpass_elevation(const Fnames* Fnameptr, int32_t number, const Solver* Solverptr,
                              const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr);

// The maximum water surface, max_depth + DEM where wet and no data
// elsewhere, formed row by row as it is written (no grid of its own).
void write_max_elevation(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                         const Arrays* Arrptr);

// Debug rasters (channel and segment masks, sub-grid geometry), always ASCII.
void debugfileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                     const Arrays* Arrptr);
