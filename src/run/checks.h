// Consistency checks of the configuration, run once after the parameter
// file and the command line have been read.
#pragma once

#include <vector>

#include "core/limits.h"
#include "core/records.h"

// Prints "ERROR: " and the formatted text with a line end on standard output
// (flushed first) and on standard error, then ends the run with status -1.
[[noreturn]] void RunError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Adjusts switches that depend on each other and ends the run (status 1)
// on an inconsistent combination.
void CheckParams(States* Statesptr, int verbose);

// Ends the run (status 1) when the named input files ask for what the chosen
// formulation cannot model (weirs or river channels with the Roe solver,
// river channels with the sub-grid model).
void CheckInputCombinations(const Fnames* Fnameptr, const States* Statesptr, int verbose);

// Ends the run (status -1), naming the keyword, its value and its range,
// when a value would make the run endless or meaningless: a largest step
// not above 0, of 1e6 s or more, or below 1e-9 of the simulated time;
// intervals, depth and momentum thresholds, max_Froude, routingspeed,
// dhlin and qlimfact not above 0; cfl or SGCm below 0.001; a negative end
// time or infiltration; theta outside [0, 1]; gravity not a finite number
// above 0; fpfric or SGCn outside [0, 1e6); ch_start_h outside [0, 1e6).
void CheckValues(const Pars* Parptr, const Solver* Solverptr, int verbose);

// Ends the run (status -1) when the parameters ask for a feature this
// build does not have (dams; weirs, routing, the discharge start and hazard
// grids with sub-grid channels); warns that NetCDF output is not available
// (the rasters are written as ASCII or binary).
void CheckBuiltFeatures(const Fnames* Fnameptr, const States* Statesptr, int verbose);

// An input file the parameters may name, with its keyword.
struct InputFile {
  const char* keyword;
  const char* path;  // "" when not given
};
// Every input file of the run, in the order the checks report them.
std::vector<InputFile> InputFiles(const Fnames* Fnameptr);

// Ends the run (status -1) when a named input file exists but is not a
// regular file (a folder, a pipe, a device).
void CheckInputPaths(const Fnames* Fnameptr, const States* Statesptr, int verbose);

// Ends the run (status -1) when the friction raster holds a Manning's n
// outside [0, 1e6) (naming the first such cell), or when a
// flow-limited formulation (adaptive or non-adaptive) meets a Manning's n
// that is not above 0 on a cell that can hold water: its discharge divides
// by n, so the run would stall or fill the grid with NaN.  Call after the
// friction raster is loaded.
void CheckFriction(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int verbose);

// Ends the run (status -1) when a start depth, an HFIX or QFIX value or a
// sample of an HVAR or QVAR series reaches kAbsurdMagnitude or is not a
// finite number, when a sub-grid channel bed or bank-full depth does, or
// when the sub-grid Manning's n raster holds a value outside [0, 1e6).
// Call after every input is loaded.
void CheckInputMagnitudes(const Fnames* Fnameptr, const Pars* Parptr, const BoundCs* BCptr,
                          const Arrays* Arrptr, int verbose);

// Ends the run (status -1) when the sub-grid step factor, cfl times the
// smallest meander coefficient of the channel classes in use, is below
// kSmallestStepFactor: every step would be a thousand times shorter than
// the waves allow.  Call after the sub-grid channel set-up.
void CheckStepFactors(const States* Statesptr, const Pars* Parptr, const Solver* Solverptr, int verbose);

// Ends the run (status -1) when a sample of the QVAR or HVAR series of a
// river cell reaches kAbsurdMagnitude, as for the edge and point series.
// Call after the time-varying boundaries are linked.
void CheckRiverSeries(const Fnames* Fnameptr, const std::vector<ChannelSegmentType>* segments, int verbose);
