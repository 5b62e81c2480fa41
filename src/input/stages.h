// Stage points and gauge sections: where the run reports time series.
#pragma once

#include "core/records.h"

// Reads Fnames.stagefile; points off the grid are kept with stage_on_grid 0.
void LoadStages(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                Stage* Locptr, int verbose);
// Reads Fnames.gaugefile and sets States.gaugefile; sections are moved onto
// and kept inside the grid.
void LoadGauges(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Stage* Locptr,
                int verbose);
