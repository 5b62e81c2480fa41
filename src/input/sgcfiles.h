// Inputs of the sub-grid channels: the channel parameter file (the channel
// classes) and the sub-grid rasters (width, bank, channel group, channel
// mask, and the optional bed and catchment-area rasters).  Formats only: the
// channel geometry is worked out in subgrid/geometry.
#pragma once

#include "core/records.h"

// Longest line of the channel parameter file; a longer line is cut there and
// its rest read as the next line.
constexpr int kChanParamLineLength = 800;

// Reads Fnames.SGCchanprams into SGCprams: the class count on the first
// line, then one class per line ("Num Type p r sl n m a"; missing values keep
// the Pars defaults).  A count below 1 or unreadable ends the run.
void LoadSGCChanPrams(const Fnames* Fnameptr, const Pars* Parptr, SGCprams* SGCptr, int verbose);

// Reads the width and bank rasters (or makes empty ones), the channel-group
// raster (States.SGCchangroup) and the channel mask (States.chan_mask).
// Every raster must have the terrain's size.
void LoadSGC(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, const States* Statesptr,
             int verbose);

// The bed and catchment-area rasters, null when not given or not readable.
// nodata is the no-data value of the last of them read (the bed's when both
// are), which the bed values are compared against.
struct SGCOptionalRasters {
  double* bed;
  double* cat_area;
  double nodata;
};

// Reads the rasters that States.SGCbed and States.SGCcat_area ask for.  One
// that cannot be opened switches its state off (the geometry then falls back
// to hydraulic geometry or the channel width); one of another size than the
// terrain ends the run.
void LoadSGCOptionalRasters(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                            SGCOptionalRasters* rasters, int verbose);
void FreeSGCOptionalRasters(SGCOptionalRasters* rasters);
