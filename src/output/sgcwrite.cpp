#include "output/sgcwrite.h"

std::string make_filename(const char* root, int32_t number, const char* suffix,
                          const OutputParams* output, bool binary) {
  return std::string();
}

void write_grid(const char* root, int32_t number, const char* suffix, const double* grid,
                int32_t ncols, int32_t nrows, double xllcorner, double yllcorner, double cellsize,
                int32_t stride, const OutputParams* output) {}
