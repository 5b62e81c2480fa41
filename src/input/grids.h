// Friction, porosity and rain-mask rasters.
#pragma once

#include "core/records.h"

// Floodplain Manning's n grid; does nothing when no file is named.
void LoadManningsn(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose);
// Sub-grid channel Manning's n grid; does nothing when no file is named.
void LoadSGCManningsn(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, int verbose);
// Porosity file; sets States.porfile (0 when no file is named).
void LoadPor(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Arrays* Arrptr, int verbose);
// Rainfall mask raster.
void LoadRainmask(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr,
                  const States* Statesptr, int verbose);
