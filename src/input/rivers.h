// River files: one-dimensional river channels read from a river file (or
// the river files of a river list), burnt into the terrain as chains of
// channel cells, with width, friction, bed and slope for every cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"

// Longest river file name in a river list.
constexpr size_t kMaxRiverListName = 255;
// Longest first word of a river file.
constexpr size_t kMaxRiverHeaderWord = 79;
// Longest text after the coordinates of a point line.
constexpr size_t kMaxRiverPointText = 799;
// Slope given to a flat cell of a segment that has no sloping cell at all.
constexpr double kFlatSegmentSlope = 1e-5;

// One cross-section point of a river file, as read.
struct RiverPoint {
  double x = 0.0;
  double y = 0.0;
  bool has_section = false;  // width, Manning's n and bed were given
  double width = 0.0;
  double n = 0.0;
  double bed = 0.0;
  int32_t code = QID_NONE;  // boundary word, a ChannelBoundary code
  double value = -1.0;      // QFIX discharge, FREE slope, HFIX level
  std::string series;       // QVAR, HVAR and RATE series name
  int32_t segment = -1;     // segment number after TRIB or QOUT
};

// Takes one segment of a river file as soon as its points are read: the
// segment number, the file's segment count, whether the file began with
// Tribs, and the points.
using RiverSegmentSink = std::function<void(int, int, bool, const std::vector<RiverPoint>&)>;

// Reads a river file segment by segment; malformed input ends the run with
// a message naming the file, segment and point.  Prints the reader's
// verbose messages.
void ReadRiverFile(const char* path, int verbose, const RiverSegmentSink& take);

// The cells a polyline crosses, in order, with the chainage of its points:
// p along the polyline, q along the raster path, and the leg ratios f
// (raster length over polyline length of each leg; f[0] unused).
struct RiverPath {
  std::vector<int32_t> col;
  std::vector<int32_t> row;
  std::vector<double> p;
  std::vector<double> q;
  std::vector<double> f;
};

// Rasterises the polyline of points onto the grid of Pars: 1001 samples per
// leg, cells outside the grid skipped, each cell kept once in a row.  The
// lists grow as needed.  The caller has checked that no leg has length 0.
void RasterisePolyline(const std::vector<RiverPoint>& points, const Pars* Parptr, RiverPath* path);

// Loads the river file Fnames.riverfile (nothing when the name is empty):
// appends its segments to the segment vector, its TRIB points to tribs,
// burns the beds into Arrays.DEM and fills the channel and segment masks.
// Sets States.channels once a segment is loaded.
void LoadRiver(Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
               std::vector<ChannelSegmentType>* segments, Arrays* Arrptr,
               std::vector<QID7_Store>* tribs, std::vector<int>* rivers, int verbose);

// The single river file, or every file of the river list: after each file
// the number of segments loaded so far is appended to rivers.
void LoadRiverNetwork(Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                      std::vector<ChannelSegmentType>* segments, Arrays* Arrptr,
                      std::vector<QID7_Store>* tribs, std::vector<int>* rivers, int verbose);

// Links every tributary to the cell of the segment it joins.
void UpdateChannelsVector(const States* Statesptr, std::vector<ChannelSegmentType>* segments,
                          const std::vector<QID7_Store>* tribs, const std::vector<int>* rivers);

// Raises the floodplain cells around every channel cell (but the last of
// each segment) to at least htol above the channel bed.
void SmoothBanks(const Pars* Parptr, const Solver* Solverptr,
                 std::vector<ChannelSegmentType>* segments, Arrays* Arrptr, int verbose);

// Sets the Manning's n of every cell of every segment.
void SetChannelFriction(std::vector<ChannelSegmentType>* segments, double n);
