// River long profiles: one text table per river, one block per channel
// segment and one line per channel cell (position, geometry, friction,
// slope, bank and bed levels, water level, depth, discharge).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// File name of river r: root-river<r>-<suffix> for number < 0,
// root-river<r>-NNNN<suffix> for 0..9999, root-river<r>-N<suffix> after.
std::string ProfileFileName(const char* root, int river, int32_t number, const char* suffix);

// Writes the file of every river; rivers[r] is the number of segments of
// rivers 0..r together (river r covers segments rivers[r-1] .. rivers[r]-1).
// Nothing is written for an empty river list.  A file that cannot be opened
// is reported and ends this call (the later rivers get no file); it, and
// any file not written in full, marks the run's results incomplete.
void write_profile(const char* root, int32_t number, const char* suffix, const States* Statesptr,
                   const ChannelSegmentType* segments, int segment_count, const Arrays* Arrptr,
                   const Pars* Parptr, const std::vector<int>* rivers);
