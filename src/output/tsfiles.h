// Time-series output files (.mass, .dam, .stage, .velocity, .discharge):
// opening with their headers, the restart banner, one-line writers and
// closing at shutdown.  Every write is flushed and checked: a failure is
// noted through NoteOutputFailure (output/status.h) with the file's name.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.h"
#include "core/schedule.h"

// Banner line written into a continued file after a checkpoint restart.
extern const char kRestartBanner[];

// Opens the time-series files of the run.  restarted is 1 when a checkpoint
// was actually read and Solver.t > 0: the files are then appended to, each
// after the restart banner (the mass and dam files repeat their header);
// otherwise they are created.  start_time is Solver.t: a fresh run that
// starts later than 0 (tstart) writes the banner and the header into the
// mass file and the banner alone into the velocity and discharge files;
// the stage and dam files get their full headers.
// A mass or dam file that cannot be opened ends the run (status -1); a
// stage, velocity or discharge file that cannot be opened switches that
// output off.
void OpenTimeSeriesFiles(const Fnames* Fnameptr, Files* Fptr, States* Statesptr,
                         const Pars* Parptr, const Stage* Locptr, const Arrays* Arrptr,
                         int restarted, double start_time, int verbose);

// Closes the files at shutdown; compresses .stage, .mass and .dam when
// gzip is on (a gzip that fails leaves them uncompressed, with a warning).
void CloseTimeSeriesFiles(const Fnames* Fnameptr, Files* Fptr, const States* Statesptr,
                          int verbose);

// Appends one mass-balance line and flushes; subgrid selects the exponent
// format of the sub-grid path.
void WriteMassLine(FILE* f, const MassLine* line, int subgrid);
// Appends one stage (or velocity) line: one value per point, "-" for points
// off the grid.
void WriteStageLine(FILE* f, double t, const double* values, const int32_t* on_grid, int count);
// Appends one discharge line, one value per gauge.
void WriteDischargeLine(FILE* f, double t, const double* values, int count);
// Appends the dam lines of one mass time: eight values per dam (area,
// volume, inflow volume, level, outflow volume, spill discharge, operation
// discharge, rain and evaporation); the first dam continues the time's line.
void WriteDamLines(FILE* f, double t, double Tstep, const double* values, int dam_count);
