// Porous floodplain: part of each cell is blocked (buildings, vegetation),
// which narrows the flow across faces and shrinks the area that stores water.
#pragma once

#include "core/records.h"

// Porosity level of a cell at depth h (depth-varying methods; 0 otherwise).
// The one level rule shared by the face flux, the storage area, the depth
// update and the domain volume.
int PorLevel(double h, const Pars* Parptr);

// Storage porosity (fraction of the plan area that holds water) of cell c at
// depth h; 0 for an unknown method.
double CellPorosity(int c, double h, const Pars* Parptr, const Arrays* Arrayptr);

// Porous plan area (m2) of the cell at its present depth.
double PorArea(int column, int row, const Pars* Parptr, const Arrays* Arrayptr);

// Water volume (m3) that cell c holds at depth h.
double PorCellVolume(int c, double h, const Pars* Parptr, const Arrays* Arrayptr);

// Water volume (m3) that cell c holds at depth h: its porous volume when a
// porosity file was read, else h times the cell area.
double StoredVolume(int c, double h, const Pars* Parptr, const Arrays* Arrayptr);

// Depth of cell c after a volume change dV (m3) from depth h; the exact
// inverse of PorCellVolume, so depth updates conserve the domain volume.
// A cell whose present porous area is 0 only has its depth clipped at 0.
double PorDepthAfter(int c, double h, double dV, const Pars* Parptr, const Arrays* Arrayptr);

// Depth of cell c after a point source adds dV (m3) at depth h.  As in the
// plain depth update the depth is not clipped here: a cell drained below
// empty keeps the deficit as a negative depth over its lowest level, which
// the face update of the same step fills or clips.
double PorDepthAfterPoint(int c, double h, double dV, const Pars* Parptr, const Arrays* Arrayptr);

// Face discharges (m3/s) of the flow-limited diffusive scheme narrowed by the
// face porosity, between (i, j) and (i + 1, j) / (i, j + 1); positive towards
// the second cell.  In adaptive mode the face's stable step lowers *tstep_min,
// the calling thread's running minimum.
double CalcFPQxPor(int i, int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrayptr, double* tstep_min);
double CalcFPQyPor(int i, int j, const States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                   Arrays* Arrayptr, double* tstep_min);
