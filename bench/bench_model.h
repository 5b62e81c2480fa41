// The synthetic model both benchmarks step: a wet valley draining south,
// built straight into the run records without any input file.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model.h"

enum class Formulation { Acceleration, Adaptive, FlowLimited, Roe };

const char* NameOf(Formulation f);

// A grid of n values, first touched by the threads that will work on it.
double* BenchGrid(uint64_t n, double value);

// The records of a synthetic grid of 10 m cells: defaults stored, one empty
// channel segment, the grid size and geometry set; no switch and no grid.
void InitBenchRecords(ModelRecords* m, int xsz, int ysz);

// A valley draining south with ripples, under 0.3 to 1.5 m of water, the
// arrays laid out and first touched as the terrain loader leaves them.
void BuildModel(ModelRecords* m, int xsz, int ysz, Formulation f);
void FreeModel(ModelRecords* m);

// FNV-1a hash of the bytes of a grid: equal hashes from two builds mean the
// same final depths, so a faster build can be checked against a slower one.
uint64_t GridHash(const std::vector<double>& grid);
