// Weir and bridge file: structures on cell faces.
#pragma once

#include "core/records.h"

// Reads Fnames.weirfile (nothing when empty) into the weir arrays and the
// face grids weir_id_x / weir_id_y of Arrays; sets States.weirs.
void LoadWeir(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
              int verbose);
