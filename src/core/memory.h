// Counting allocators: every large array of the run comes from here, so an
// allocation failure can report how much memory the run already holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Running byte totals (aligned blocks; legacy double arrays).  Atomic, so
// that threads may allocate at the same time.
extern std::atomic<int64_t> total_allocated;
extern std::atomic<int64_t> total_legacy_allocated;

// 64-byte aligned block; counted in total_allocated.  Release with memory_free.
void* memory_allocate(uint64_t size);
void memory_free(void** block);
// n doubles, contents undefined / all 0.0; counted in total_legacy_allocated.
double* memory_allocate_numeric_legacy(uint64_t n);
double* memory_allocate_zero_numeric_legacy(uint64_t n);
// Releases a legacy array and clears the pointer; a null pointer is left alone.
void memory_free_legacy(double** array);
void memory_free_legacy(int32_t** array);
// Plain int32 grid arrays (masks, routing targets), released by the int
// overload of memory_free_legacy.
int32_t* memory_allocate_int_legacy(uint64_t n);
