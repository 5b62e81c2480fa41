// Weirs and bridges on single cell faces of the classic floodplain.
#pragma once

#include "core/records.h"

// Discharge (m3/s) across the structure on the x face between (i, j) and
// (i + 1, j), positive eastwards, / the y face between (i, j) and (i, j + 1),
// positive southwards.  Bridges carry no flow on the classic floodplain.
double CalcWeirQx(int i, int j, const Pars* Parptr, const Arrays* Arrayptr, const Solver* Solverptr,
                  const States* Statesptr, const SGCprams* SGCptr);
double CalcWeirQy(int i, int j, const Pars* Parptr, const Arrays* Arrayptr, const Solver* Solverptr,
                  const States* Statesptr, const SGCprams* SGCptr);

// Prints a warning naming every bridge of the weir file: a classic run keeps
// bridge faces closed.
void WarnClassicBridges(const States* Statesptr, const Pars* Parptr, const Arrays* Arrayptr);
