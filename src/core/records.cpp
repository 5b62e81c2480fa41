/*
 * Fills in the starting values of a run. It writes only the fields whose default is not zero, so
 * the records must be value-initialised beforehand, and calling it later would overwrite settings
 * already read.
 */
#include "core/records.h"

#include <cstring>

void SetDefaults(Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Solver* Solverptr) {
  strcpy(Fnameptr->resroot, "res");

  Statesptr->tribs = 1;
  Statesptr->overbank_storage = 1;
  Statesptr->depthoff = 1;
  Statesptr->elevoff = 1;
  Statesptr->adaptive = 1;
  Statesptr->chainageoff = 1;
  Statesptr->drycheck_on = 1;

  // Cell size and area are separate fields: 10 by 10 gives the 100 below, and a change to dx or dy
  // does not update cell_area.
  Parptr->dx = 10.0;
  Parptr->dy = 10.0;
  Parptr->cell_area = 100.0;
  Parptr->fpfric = 0.06;
  Parptr->saveint = 1000.0;
  Parptr->massint = 100.0;
  Parptr->op = 100.0;
  Parptr->checkpoint_hours = 1.0;
  Parptr->ch_start_h = 2.0;
  Parptr->steadytol = 0.0005;
  Parptr->steady_interval = 1800.0;
  Parptr->SGCp = 0.78;
  Parptr->SGCr = 0.12;
  Parptr->SGCchan = 1;
  Parptr->SGCs = 2.0;
  Parptr->SGCn = 0.035;
  Parptr->routingspeed = 0.1;
  Parptr->routesfthresh = 0.1;
  Parptr->SGCm = 1.0;
  Parptr->SGCa = -1.0;
  Parptr->smallest_dx = 10.0;
  Parptr->smallest_dy = 10.0;
  Parptr->smallest_cell = 10.0;
  Parptr->max_Froude = 10000.0;
  Parptr->maxint = 99999999999.0;

  Solverptr->g = 9.80655;
  // Derived from g, so g must be set first; here it is about 0.051.
  Solverptr->inv_2g = 1.0 / (2.0 * Solverptr->g);
  Solverptr->cfl = 0.7;
  Solverptr->ts_multiple = 1;
  Solverptr->sim_time = 3600.0;
  Solverptr->initial_tstep = 10.0;
  Solverptr->channel_tolerance = 0.0001;
  Solverptr->depththresh = 0.001;
  Solverptr->momentumthresh = 0.01;
  Solverptr->max_flow_depth = 10.0;
  Solverptr->dhlin = 0.01;
  Solverptr->htol = 1.0;
  Solverptr->qlimfact = 1.0;
  Solverptr->subgrid_tstep = 1.0;
  Solverptr->theta = 1.0;
  Solverptr->friction_2d = 1;
}
