// Consistency checks of the configuration, run once after the parameter
// file and the command line have been read.
#pragma once

#include "core/records.h"

// Prints "ERROR: " and the formatted text with a line end on standard output
// (flushed first) and on standard error, then ends the run with status -1.
[[noreturn]] void RunError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Adjusts switches that depend on each other and ends the run (status 1)
// on an inconsistent combination.
void CheckParams(States* Statesptr, int verbose);

// Ends the run (status 1) when the named input files ask for what the chosen
// formulation cannot model (weirs or river channels with the Roe solver).
void CheckInputCombinations(const Fnames* Fnameptr, const States* Statesptr, int verbose);

// Ends the run (status -1) when a value would make the run endless or
// meaningless (non-positive steps and intervals, negative end time).
void CheckValues(const Pars* Parptr, const Solver* Solverptr, int verbose);

// Ends the run (status -1) when the parameters ask for a feature this
// build does not have (sub-grid channels, dams).
void CheckBuiltFeatures(const Fnames* Fnameptr, const States* Statesptr, int verbose);

// Ends the run (status -1) when a flow-limited formulation (adaptive or
// non-adaptive) meets a Manning's n that is not above 0 on a cell that can
// hold water: its discharge divides by n, so the run would stall or fill
// the grid with NaN.  Call after the friction raster is loaded.
void CheckFriction(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, int verbose);
