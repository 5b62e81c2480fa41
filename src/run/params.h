// Parameter file and command-line reader, and the keyword table that maps
// each (keyword, value) pair onto the run records.
#pragma once

#include <cstdint>

#include "core/records.h"

// Origin of a keyword: the parameter file or the command line.
constexpr int kFromParamFile = 0;
constexpr int kFromCommandLine = 1;

// Number of names in the keyword table (including "v" and "nch").
constexpr int kKeywordCount = 119;
// Name of table entry k (0 <= k < kKeywordCount), in matching order.
const char* KeywordName(int k);

// Reads every keyword line of the parameter file; ends the run on errors.
void ReadParamFile(const char* filename, Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, int verbose);
// Applies "-keyword value" pairs of the command line (the last argument,
// the parameter file, is never examined).
void ReadCommandLine(int argc, char* argv[], Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                     Solver* Solverptr, int verbose);

// Looks one keyword up in the table and applies it; returns 1 when a name
// matched, 0 for an unknown keyword.
int CheckParam(const char* keyword, const char* value, int position, Fnames* Fnameptr,
               States* Statesptr, Pars* Parptr, Solver* Solverptr, int verbose, int origin);

// Value readers: each returns 1 when the keyword matches the table name
// (case-insensitive, whole word) and 0 otherwise, touching nothing.
int read_string_param(const char* keyword, int position, const char* value, const char* name,
                      char* dest, int verbose);
int read_numeric_param(const char* keyword, int position, const char* value, const char* name,
                       double* dest, int verbose);
// As above, but a missing value gives 1.0 instead of an error.
int read_numeric_param(const char* keyword, const char* value, const char* name, double* dest,
                       int verbose);
int read_integer_param(const char* keyword, int position, const char* value, const char* name,
                       int32_t* dest, int verbose);
int read_empty_param(const char* keyword, const char* name, int verbose);

// 1 when a file or folder of that name exists, else 0.
int fexist(const char* path);
