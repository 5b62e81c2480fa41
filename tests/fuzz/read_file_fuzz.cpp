// Fuzzes the raster reader on arbitrary bytes: it must report a fault or
// read the grid, never crash, hang or read out of bounds.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "input/raster.h"
#include "core/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return 0;

  // The reader allocates the grid.
  RasterHeader header{};
  double* values = nullptr;
  const RasterFault fault = ReadRasterStream(file, -9999.0, 0, 0, &header, &values);
  if (fault == RASTER_OK) {
    const int64_t count = static_cast<int64_t>(header.ncols) * header.nrows;
    volatile double sum = 0.0;
    for (int64_t k = 0; k < count; k++) sum = sum + values[k];  // every cell was written
  }
  memory_free_legacy(&values);

  // The caller's 2 x 2 array: only a 2 x 2 raster may be read into it.
  double own[4];
  double* into = own;
  rewind(file);
  ReadRasterStream(file, 0.0, 2, 2, &header, &into);
  fclose(file);
  return 0;
}
