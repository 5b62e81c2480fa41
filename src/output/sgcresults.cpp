#include "output/sgcresults.h"

void write_regular_output(const char* root, const SubGridRasterGrids* grids,
                          const SubGridChannelArrays* channels, double* scratch[3],
                          const States* Statesptr, const Pars* Parptr) {}

void WriteOutput(const char* root, const SubGridRasterGrids* grids, double* scratch,
                 const States* Statesptr, const Pars* Parptr) {}
