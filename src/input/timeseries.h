// Time series inputs: the text block of samples shared by every time-varying
// input, its evaluation in time, and the rainfall and evaporation files.
#pragma once

#include <cstdio>
#include <string>

#include "core/records.h"

// Reads one block (header "count unit", then count lines "value time") from
// the current position of an open text file.  name is used in messages only;
// skip_title 1 ignores the first line read.  Malformed blocks end the run.
// A unit word that names no unit prints one warning naming name and the word.
TimeSeries* LoadTimeSeries(const char* name, FILE* file, int skip_title);
// The unit word of a block, and whether it names a unit.
struct SeriesUnit {
  std::string word;
  bool known = true;
};
// As above, printing nothing about the unit word: it is returned in unit.
TimeSeries* LoadTimeSeries(const char* name, FILE* file, int skip_title, SeriesUnit* unit);
// The warning for a unit word that names no unit (the times are taken as
// seconds); where names the file and the series.
void PrintUnknownUnit(const std::string& unit, const char* where);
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
