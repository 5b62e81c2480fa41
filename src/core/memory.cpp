#include "core/memory.h"

#include "core/fatal.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::atomic<int64_t> total_allocated{0};
std::atomic<int64_t> total_legacy_allocated{0};

namespace {

// Blocks of at least this size get pages of their own, which go back to the
// system when the block is released.  Without a fixed size the C library
// raises its own each time a large block is released, and from then on keeps
// the reading and writing blocks of the rasters (8 MB each, and one text
// buffer per thread) in its heap after their release, resident to the end
// of the run beside the grids.
constexpr int kOwnPagesBytes = 1 << 20;

const bool own_pages_for_large_blocks = mallopt(M_MMAP_THRESHOLD, kOwnPagesBytes) == 1;

[[noreturn]] void AllocationFailed() {
  const int64_t mb = 1024 * 1024;
  const int64_t aligned = total_allocated.load(), legacy = total_legacy_allocated.load();
  printf("memory allocation failed %ldMB, legacy %ld, total %ld\n", static_cast<long>(aligned / mb),
         static_cast<long>(legacy / mb), static_cast<long>((aligned + legacy) / mb));
  FatalExit(-1);
}

// Byte count of n elements, or fails when it does not fit.
uint64_t Bytes(uint64_t n, uint64_t size) {
  if (n != 0 && n > UINT64_MAX / size) AllocationFailed();
  return n * size;
}

}  // namespace

void* memory_allocate(uint64_t size) {
  // aligned_alloc needs a multiple of the alignment.
  const uint64_t rounded = (size + 63) / 64 * 64;
  if (rounded < size) AllocationFailed();
  void* block = aligned_alloc(64, rounded == 0 ? 64 : rounded);
  if (block == nullptr) AllocationFailed();
  total_allocated.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return block;
}

void memory_free(void** block) {
  if (block != nullptr && *block != nullptr) {
    free(*block);
    *block = nullptr;
  }
}

double* memory_allocate_numeric_legacy(uint64_t n) {
  const uint64_t bytes = Bytes(n, sizeof(double));
  double* array = static_cast<double*>(malloc(bytes == 0 ? sizeof(double) : bytes));
  if (array == nullptr) AllocationFailed();
  total_legacy_allocated.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  return array;
}

double* memory_allocate_zero_numeric_legacy(uint64_t n) {
  const uint64_t bytes = Bytes(n, sizeof(double));
  double* array = static_cast<double*>(calloc(n == 0 ? 1 : n, sizeof(double)));
  if (array == nullptr) AllocationFailed();
  total_legacy_allocated.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  return array;
}

int32_t* memory_allocate_int_legacy(uint64_t n) {
  const uint64_t bytes = Bytes(n, sizeof(int32_t));
  int32_t* array = static_cast<int32_t*>(malloc(bytes == 0 ? sizeof(int32_t) : bytes));
  if (array == nullptr) AllocationFailed();
  return array;
}

namespace {

// The release receives no size; it lowers the counter by a fixed 8 bytes.
template <typename T>
void FreeLegacy(T** array) {
  if (array == nullptr || *array == nullptr) return;
  total_legacy_allocated.fetch_sub(8, std::memory_order_relaxed);
  free(*array);
  *array = nullptr;
}

}  // namespace

void memory_free_legacy(double** array) { FreeLegacy(array); }

void memory_free_legacy(int32_t** array) { FreeLegacy(array); }
