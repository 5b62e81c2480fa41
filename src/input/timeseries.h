// Time series inputs: the text block of samples shared by every time-varying
// input, its evaluation in time, and the rainfall and evaporation files.
#pragma once

#include <cstdio>

#include "core/records.h"

// Reads one block (header "count unit", then count lines "value time") from
// the current position of an open text file.  name is used in messages only;
// skip_title 1 ignores the first line read.  Malformed blocks end the run.
TimeSeries* LoadTimeSeries(const char* name, FILE* file, int skip_title);
// Releases a series made by LoadTimeSeries (its arrays and the record).
void ReleaseTimeSeries(TimeSeries* series);
// Value at simulation time t (s), held at the end values outside the samples
// (0 for a NaN time).  Stateless: it only reads the series (the interval is
// found by bisection, no cursor is kept), so any number of threads may
// evaluate one series at once.
double InterpolateTimeSeries(const TimeSeries* series, double t);

// Rainfall (mm/h) and evaporation (mm/day) files, stored in m/s.
void LoadRain(const Fnames* Fnameptr, Arrays* Arrptr, int verbose);
void LoadEvap(const Fnames* Fnameptr, Arrays* Arrptr, int verbose);
