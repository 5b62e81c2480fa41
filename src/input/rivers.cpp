/*
 * Turns river text files into channel segments laid over the terrain grid. ReadRiverFile parses a
 * file through RiverReader and ReadPoint and hands the points of one segment at a time to a
 * callback. The callback of LoadRiver runs BuildSegment, which samples the polyline into cells,
 * interpolates the sections, burns the bed into the DEM and places the boundary conditions. TRIB
 * points are collected as records whose segment numbers count within their own file.
 * UpdateChannelsVector turns these into links between segments, so it has to run after
 * LoadRiverNetwork, when the totals in rivers are complete. Input that cannot be used ends the run
 * instead of returning a status.
 */
#include "input/rivers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/model_grids.h"
#include "input/raster.h"
#include "input/textfile.h"

namespace {

// Samples per leg of the rasterisation.
constexpr int kLegSamples = 1000;
// Chainage tolerance of the interpolation and of the boundary points (m).
constexpr double kChainageSlack = 0.1;
// Grid indices far outside any grid are held here, so that the sampling
// arithmetic cannot overflow.
constexpr double kIndexLimit = 1e12;

// Words of a river file read line by line: numbers and names may run over
// lines, point lines are taken whole.
struct RiverReader {
  const char* path;
  FILE* file;
  std::vector<std::string> words;
  // Index in words of the next word to hand out; when it equals words.size() the line is used up
  // and NextWord reads another.
  size_t next = 0;

  // False means the end of the file. An over-long line ends the run here, so callers never take a
  // piece of a line for the whole of it.
  bool ReadTextLine(std::string* text) {
    char buffer[kLineBufferSize];
    const LineStatus status = ReadLine(file, buffer);
    if (status == LineStatus::kEnd) return false;
    if (status == LineStatus::kTooLong) FatalError("river file %s: line too long. Aborting.\n", path);
    *text = buffer;
    return true;
  }
  // The next word, from this line or the lines after it.
  bool NextWord(std::string* word) {
    // This has to be a loop: a blank line splits into no words, which leaves next equal to
    // words.size() and calls for yet another line.
    while (next >= words.size()) {
      std::string text;
      if (!ReadTextLine(&text)) return false;
      words = SplitWords(text.c_str());
      next = 0;
    }
    *word = words[next++];
    return true;
  }
  // Drops what is left of the line the last word came from.
  void EndLine() { next = words.size(); }
  // The next line holding anything but white space.
  bool NextLine(std::string* text) {
    // The words still held belong to an earlier line. Without dropping them, a NextWord after this
    // call would return a word from before the line returned here.
    EndLine();
    while (ReadTextLine(text)) {
      if (!SplitWords(text->c_str()).empty()) return true;
    }
    return false;
  }
};

// Both s and j count from 0, as in the other messages. Callers rely on this not returning:
// BoundaryValue, for one, indexes words straight after its range check.
[[noreturn]] void PointError(const char* path, int s, int j, const char* what) {
  FatalError("river file %s, segment %d, point %d: %s. Aborting.\n", path, s, j, what);
}

bool IsNumber(const std::string& word, double* value) { return ParseFiniteDouble(word, value); }

// The value after a boundary word.
const std::string& BoundaryValue(const std::vector<std::string>& words, size_t at, const char* path,
                                 int s, int j, const char* word) {
  // A boundary word may be the last word of its line, in which case at is one past the end. The
  // reference returned below points into words and lives only as long as that vector does.
  if (at >= words.size()) {
    const std::string what = std::string("no value after ") + word;
    PointError(path, s, j, what.c_str());
  }
  return words[at];
}

double BoundaryNumber(const std::vector<std::string>& words, size_t at, const char* path, int s,
                      int j, const char* word) {
  double v = 0.0;
  if (!IsNumber(BoundaryValue(words, at, path, s, j, word), &v)) {
    const std::string what = std::string("the value after ") + word + " is not a number";
    PointError(path, s, j, what.c_str());
  }
  return v;
}

int32_t BoundarySegment(const std::vector<std::string>& words, size_t at, const char* path, int s,
                        int j, const char* word) {
  int32_t v = 0;
  if (!ParseDecimalInt(BoundaryValue(words, at, path, s, j, word), &v)) {
    const std::string what = std::string("the value after ") + word + " is not a segment number";
    PointError(path, s, j, what.c_str());
  }
  return v;
}

std::string BoundarySeries(const std::vector<std::string>& words, size_t at, const char* path,
                           int s, int j, const char* word) {
  const std::string& name = BoundaryValue(words, at, path, s, j, word);
  // The limit leaves room for the terminating zero, since PlaceBoundaries copies the name into a
  // fixed array of kSeriesNameSize characters.
  if (name.size() >= static_cast<size_t>(kSeriesNameSize)) PointError(path, s, j, "series name longer than 79 characters");
  return name;
}

// The boundary word of a point and its value; a word that is none of the
// boundary words is ignored.
void ReadBoundary(const std::vector<std::string>& words, size_t at, int segments, const char* path,
                  int s, int j, RiverPoint* pt, int verbose) {
  // The caller passes at = 2 for a line with coordinates only and at = 5 after a section, so a
  // line that ends there simply has no boundary. Just one boundary word and its value are read;
  // later words on the line are not looked at.
  if (at >= words.size()) return;
  const std::string& w = words[at];
  if (SameWord(w, "QFIX")) {
    pt->code = QID_QFIX;
    pt->value = BoundaryNumber(words, at + 1, path, s, j, "QFIX");
    if (verbose == 1) printf("Xsec %4i\tQFIX at %7.2lf\n", j, pt->value);
  } else if (SameWord(w, "QVAR")) {
    pt->code = QID_QVAR;
    pt->series = BoundarySeries(words, at + 1, path, s, j, "QVAR");
    if (verbose == 1) printf("Xsec %4i\tQVAR from bdy file %s\n", j, pt->series.c_str());
  } else if (SameWord(w, "QOUT")) {
    pt->code = QID_QOUT;
    pt->segment = BoundarySegment(words, at + 1, path, s, j, "QOUT");
    if (verbose == 1) printf("Xsec %4i\tQOUT from segment %i discharges into segment %i\n", j, s, pt->segment);
  } else if (SameWord(w, "TRIB")) {
    pt->code = QID_TRIB;
    pt->segment = BoundarySegment(words, at + 1, path, s, j, "TRIB");
    // A tributary comes after the segment it joins in the file.
    if (pt->segment <= s || pt->segment >= segments) {
      char what[160];
      snprintf(what, sizeof(what), "TRIB %d names no later segment of the file (segments 0 to %d)",
               pt->segment, segments - 1);
      PointError(path, s, j, what);
    }
    // The tributary delivers its discharge here; nothing until it has one.
    pt->value = 0.0;
    if (verbose == 1) printf("Xsec %4i\tQin from segment %i\n", j, pt->segment);
  } else if (SameWord(w, "FREE")) {
    pt->code = QID_FREE;
    pt->value = BoundaryNumber(words, at + 1, path, s, j, "FREE");
    if (verbose == 1) {
      // Values below -0.999 are the marker for "use the slope of the channel end"; the threshold
      // avoids an exact comparison with -1. MendFlatOutfall applies the same test to the stored
      // value.
      if (pt->value < -0.999)
        printf("Xsec %4i\tFREE using end slope\n", j);
      else
        printf("Xsec %4i\tFREE using slope %7.4lf\n", j, pt->value);
    }
    // A slope of 0 (or below it) gives no outflow depth: the end slope
    // serves instead.
    if (pt->value >= -0.999 && !(pt->value > 0.0)) {
      printf("WARNING: FREE slope %g at point %d of channel segment %d in %s is not above 0: using the end "
             "slope of the channel.\n",
             pt->value, j, s, path);
      // For example, a slope of 0 or -0.5 is stored as -1.0 after the warning, whereas 0.001 is
      // kept and -1 never gets here.
      pt->value = -1.0;
    }
  } else if (SameWord(w, "HFIX")) {
    pt->code = QID_HFIX;
    pt->value = BoundaryNumber(words, at + 1, path, s, j, "HFIX");
    if (verbose == 1) printf("Xsec %4i\tHFIX at %7.2lf\n", j, pt->value);
  } else if (SameWord(w, "HVAR")) {
    pt->code = QID_HVAR;
    pt->series = BoundarySeries(words, at + 1, path, s, j, "HVAR");
    if (verbose == 1) printf("Xsec %4i\tHVAR from bdy file %s\n", j, pt->series.c_str());
  } else if (SameWord(w, "RATE")) {
    pt->code = QID_RATE;
    pt->series = BoundarySeries(words, at + 1, path, s, j, "RATE");
    if (verbose == 1) printf("Xsec %4i\tRATE from bdy file %s\n", j, pt->series.c_str());
  } else {
    // A mistyped word would leave the point without its condition unseen.
    printf("WARNING: river file %s, segment %d, point %d: unknown boundary word '%s' ignored\n", path, s, j,
           w.c_str());
  }
}

// Length of a line after its first two words, without the line end.
size_t TextAfterTwoWords(const std::string& line) {
  // The cast is needed because isspace is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  auto blank = [](char c) { return isspace(static_cast<unsigned char>(c)) != 0; };
  size_t at = 0;
  for (int w = 0; w < 2; w++) {
    while (at < line.size() && blank(line[at])) at++;
    while (at < line.size() && !blank(line[at])) at++;
  }
  size_t end = line.size();
  while (end > at && (line[end - 1] == '\n' || line[end - 1] == '\r')) end--;
  // The blanks after the second word count too. For "10 20 QFIX 5" and a line end, at stops at 5
  // and end at 12, giving 7 characters.
  return end - at;
}

// The section of a point: a width of at least kNarrowestRiver, a Manning's
// n above 0, and width, n and bed below the magnitude no river reaches.
void CheckSection(const RiverPoint& pt, const char* path, int s, int j) {
  char what[200];
  // The tests here are written as the negation of the accepted range, so that a NaN, for which
  // every comparison is false, would be refused as well.
  if (!(pt.width >= kNarrowestRiver && pt.width < kAbsurdMagnitude)) {
    snprintf(what, sizeof(what), "width %g must lie in [0.01, 1e6) m", pt.width);
    PointError(path, s, j, what);
  }
  if (!(pt.n > 0.0 && pt.n < kLargestManningsN)) {
    snprintf(what, sizeof(what), "Manning's n %g must be above 0 and below 1e6", pt.n);
    PointError(path, s, j, what);
  }
  if (!(std::fabs(pt.bed) < kAbsurdMagnitude)) {
    snprintf(what, sizeof(what), "bed elevation %g must be below 1e6 in magnitude", pt.bed);
    PointError(path, s, j, what);
  }
}

// A fixed discharge or level beyond the magnitude that no flood reaches.
void CheckBoundaryValue(const RiverPoint& pt, const char* path, int s, int j) {
  // Only these two codes carry a fixed discharge or level in value; in a FREE point it is a slope,
  // and in a TRIB point it starts at 0.
  if (pt.code != QID_QFIX && pt.code != QID_HFIX) return;
  if (std::fabs(pt.value) < kAbsurdMagnitude) return;
  char what[160];
  snprintf(what, sizeof(what), "%s value %g must be below 1e6 in magnitude", pt.code == QID_QFIX ? "QFIX" : "HFIX",
           pt.value);
  PointError(path, s, j, what);
}

// One point line: x, y, then width, n and bed and/or a boundary word.
RiverPoint ReadPoint(const std::string& line, int segments, const char* path, int s, int j,
                     int verbose) {
  RiverPoint pt;
  const std::vector<std::string> words = SplitWords(line.c_str());
  if (words.size() < 2 || !IsNumber(words[0], &pt.x) || !IsNumber(words[1], &pt.y))
    PointError(path, s, j, "expected the x and y coordinates of the point");
  if (TextAfterTwoWords(line) > kMaxRiverPointText)
    PointError(path, s, j, "more than 799 characters after the coordinates");
  size_t at = 2;
  double first = 0.0;
  // The third word decides the form of the line. If it is a number, the section must be complete
  // with n and bed right after it; if not, it is taken as the boundary word. So "x y 20 0.03 5.1
  // QFIX 12" sets both, and "x y QFIX 12" sets the boundary alone and leaves has_section as it
  // was.
  if (at < words.size() && IsNumber(words[at], &first)) {
    if (words.size() < at + 3 || !IsNumber(words[at + 1], &pt.n) || !IsNumber(words[at + 2], &pt.bed))
      PointError(path, s, j, "expected width, Manning's n and bed elevation");
    pt.width = first;
    pt.has_section = true;
    at += 3;
    if (verbose == 1) printf("Xsec %4i\tw=%8.3lf n=%5.3lf z=%6.3lf\n", j, pt.width, pt.n, pt.bed);
    CheckSection(pt, path, s, j);
  }
  ReadBoundary(words, at, segments, path, s, j, &pt, verbose);
  CheckBoundaryValue(pt, path, s, j);
  return pt;
}

// The next word as a count; what names it in the messages.
int ReadCount(RiverReader* reader, const std::string& what) {
  std::string word;
  int32_t count = 0;
  if (!reader->NextWord(&word)) FatalError("river file %s ends before %s. Aborting.\n", reader->path, what.c_str());
  if (!ParseDecimalInt(word, &count))
    FatalError("river file %s: %s is not a number: %s. Aborting.\n", reader->path, what.c_str(), word.c_str());
  return count;
}

std::string PointCountOf(int s) { return "the point count of segment " + std::to_string(s); }

void ReadSegmentPoints(RiverReader* reader, int count, int segments, int s, std::vector<RiverPoint>* points,
                       int verbose) {
  const char* path = reader->path;
  if (count < 1) FatalError("river file %s, segment %d: %d points; a segment needs at least two. Aborting.\n", path, s, count);
  if (verbose == 1) printf("%i points in channel segment %i\n", count, s);
  // Anything after the count on its own line is dropped; the first point has to start on a new
  // line.
  reader->EndLine();
  for (int j = 0; j < count; j++) {
    std::string line;
    if (!reader->NextLine(&line))
      FatalError("river file %s, segment %d: the file ends after %d of its %d points. Aborting.\n", path, s, j, count);
    points->push_back(ReadPoint(line, segments, path, s, j, verbose));
  }
}

// Segment arrays, all zero.
double* Doubles(int n) { return memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(n)); }
int32_t* Ints(int n) {
  int32_t* a = memory_allocate_int_legacy(static_cast<uint64_t>(n));
  // The fill supplies the zeros that the comment above promises, since the integer allocator is
  // not relied on to clear the array.
  std::fill(a, a + n, 0);
  return a;
}

// Later steps depend on the zeros: Chainage[0] is never assigned, and InterpolateSections
// recognises a cell that no pair of points reached by its width of 0. The series names are cleared
// as well, so that an unused one reads as an empty string.
void AllocateSegment(int n, ChannelSegmentType* seg) {
  seg->cell_count = n;
  seg->spacing = Doubles(n);
  seg->slope_root = Doubles(n);
  seg->Chainage = Doubles(n);
  seg->Flow = Doubles(n);
  seg->area = Doubles(n);
  seg->new_area = Doubles(n);
  seg->Width = Doubles(n);
  seg->Mannings = Doubles(n);
  seg->ChanX = Ints(n);
  seg->ChanY = Ints(n);
  seg->Q_Val = Doubles(n);
  seg->Q_Ident = Ints(n);
  seg->BankZ = Doubles(n);
  const size_t bytes = static_cast<size_t>(n) * kSeriesNameSize;
  seg->series_name = static_cast<char(*)[kSeriesNameSize]>(memory_allocate(bytes));
  memset(seg->series_name, 0, bytes);
}

int64_t GridIndex(double v) {
  // The clamp comes before the cast because converting a double beyond the int64_t range is
  // undefined. With both ends held to 1e12, the largest product in RasterisePolyline is 1000 *
  // 2e12 = 2e15, far below the 64-bit limit. Truncation is towards zero, so 3.7 gives 3.
  return static_cast<int64_t>(std::trunc(std::max(-kIndexLimit, std::min(kIndexLimit, v))));
}

// Polyline chainage of the points; a leg of length 0 ends the run.
std::vector<double> PointChainage(const std::vector<RiverPoint>& points, const char* path, int s) {
  std::vector<double> p(points.size(), 0.0);
  for (size_t j = 1; j < points.size(); j++) {
    const double leg = std::hypot(points[j].x - points[j - 1].x, points[j].y - points[j - 1].y);
    // RasterisePolyline divides by each leg length, so a leg of 0 has to be stopped here.
    if (!(leg > 0.0)) PointError(path, s, static_cast<int>(j), "same position as the point before (a leg of length 0)");
    p[j] = p[j - 1] + leg;
  }
  return p;
}

// Values between two data points j0 and j1, linear in chainage.
double Between(double v0, double v1, double c, double q0, double q1) {
  const double span = q1 - q0;
  // The span is 0 when both points fall in the same cell and so share a chainage; the downstream
  // value is then taken instead of dividing by 0. Otherwise, widths 10 and 20 at chainages 0 and
  // 100 give 10 + 10 * 25 / 100 = 12.5 at chainage 25.
  if (!(span > 0.0)) return v1;
  return v0 + (v1 - v0) * (c - q0) / span;
}

// Width, n and bed of every cell, interpolated from the data points by
// chainage; returns the bed of each cell.
std::vector<double> InterpolateSections(const std::vector<RiverPoint>& points, const std::vector<double>& q,
                                        const char* path, int s, ChannelSegmentType* seg) {
  // Each pass pairs point j with the next point k1 that has a width, skipping points that carry
  // only coordinates or a boundary, and fills the cells between the two. The next pass starts at
  // k1, so a pair always shares a point with its neighbour.
  const int n = seg->cell_count;
  std::vector<double> bed(static_cast<size_t>(n), 0.0);
  // The upstream data point used for each cell, kept only so that the checks at the end can name a
  // point; -1 marks a cell that no pair covered.
  std::vector<int> from(static_cast<size_t>(n), -1);
  const size_t last = points.size() - 1;
  size_t j = 0;
  while (j < last) {
    size_t k1 = j + 1;
    while (k1 <= last && !(points[k1].width > 0.0)) k1++;
    if (k1 > last) PointError(path, s, static_cast<int>(last), "the last point needs a positive width");
    const RiverPoint& a = points[j];
    const RiverPoint& b = points[k1];
    for (int k = 0; k < n; k++) {
      const double c = seg->Chainage[k];
      // Both ends are included, so a cell at a shared point is written by both pairs and the later
      // one stays. The slack lets the final pair still reach the last cell when rounding puts its
      // chainage slightly past the last point.
      if (!(q[j] <= c && c <= q[k1] + kChainageSlack)) continue;
      seg->Width[k] = Between(a.width, b.width, c, q[j], q[k1]);
      seg->Mannings[k] = Between(a.n, b.n, c, q[j], q[k1]);
      bed[k] = Between(a.bed, b.bed, c, q[j], q[k1]);
      from[k] = static_cast<int>(j);
    }
    j = k1;
  }
  for (int k = 0; k < n; k++) {
    // A cell fails here if no pair reached it or if the data gave it no usable width or n, as when
    // the first point carries no section.
    if (seg->Width[k] > 0.0 && seg->Mannings[k] > 0.0) continue;
    char what[200];
    if (from[k] < 0)
      snprintf(what, sizeof(what), "channel cell %d (chainage %.3f) lies beyond the points with data", k,
               seg->Chainage[k]);
    else
      snprintf(what, sizeof(what), "channel cell %d has width %g and Manning's n %g; both must be above 0", k,
               seg->Width[k], seg->Mannings[k]);
    PointError(path, s, from[k] < 0 ? static_cast<int>(last) : from[k], what);
  }
  return bed;
}

// The smallest non-zero slope magnitude of R, kFlatSegmentSlope when all are 0.
double SmallestSlope(const std::vector<double>& R) {
  double smallest = 0.0;
  for (const double r : R) {
    const double m = std::fabs(r);
    // Zeros are skipped, so smallest == 0.0 can serve as the mark for "none found yet".
    if (m > 0.0 && (smallest == 0.0 || m < smallest)) smallest = m;
  }
  return smallest == 0.0 ? kFlatSegmentSlope : smallest;
}

// Signed square roots of the bed slopes, positive where the bed falls
// downstream.  The kinematic solver needs a slope above 0: a flat cell takes
// the smallest slope of the segment's other cells (kFlatSegmentSlope when
// none slopes), with a warning.  The diffusive solver keeps a flat bed flat.
void SetSlopes(const std::vector<double>& bed, const States* Statesptr, int s, ChannelSegmentType* seg,
               int verbose) {
  const int n = seg->cell_count;
  const bool diffusive = Statesptr->diffusive == 1;
  std::vector<double> R(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) {
    // The last cell has no cell after it and takes the slope of the pair before it. This needs at
    // least two cells, which BuildSegment ensures.
    const int a = k < n - 1 ? k : n - 2;
    R[k] = (bed[a + 1] - bed[a]) / seg->spacing[a];
  }
  // Taken before the loop below changes R, so the slope given to flat cells comes from the bed
  // alone.
  const double smallest = SmallestSlope(R);
  for (int k = 0; k < n; k++) {
    if (R[k] == 0.0 && !diffusive) {
      printf("WARNING: flat bed at cell %d of channel segment %d: using the slope %.8lf there.\n", k, s, smallest);
      // The negative sign makes the flat cell count as falling downstream, so the test below gives
      // it a positive root.
      R[k] = -smallest;
    }
    const double root = std::sqrt(std::fabs(R[k]));
    if (R[k] < 0.0) {
      seg->slope_root[k] = root;
    } else if (diffusive) {
      seg->slope_root[k] = R[k] == 0.0 ? 0.0 : -root;
    } else {
      seg->slope_root[k] = root;
      if (verbose == 1) printf("\nWARNING: Kinematic solver BUT uphill slope at point %i for channel %i.\n", k - 1, s);
    }
  }
}

// A diffusive FREE outfall at the end slope needs that slope above 0: on a
// flat foot it takes the smallest slope of the segment, with a warning.
void MendFlatOutfall(const std::vector<double>& bed, int s, ChannelSegmentType* seg) {
  const int n = seg->cell_count;
  // Reads what SetSlopes and PlaceBoundaries have stored, as well as the default FREE condition of
  // BuildSegment, so it has to run after all three. An outfall with its own slope is left alone.
  if (!(seg->Q_Ident[n - 1] == QID_FREE && seg->Q_Val[n - 1] < -0.999 && seg->slope_root[n - 1] == 0.0)) return;
  std::vector<double> R(static_cast<size_t>(n - 1));
  for (int k = 0; k + 1 < n; k++) R[k] = (bed[k + 1] - bed[k]) / seg->spacing[k];
  const double smallest = SmallestSlope(R);
  printf("WARNING: flat bed at the FREE outfall of channel segment %d: the outfall uses the slope %.8lf.\n", s,
         smallest);
  // Only the outfall value changes, to a positive slope in place of the -1 marker; slope_root
  // stays 0, so the solver still sees a flat bed there.
  seg->Q_Val[n - 1] = smallest;
}

// Boundary points onto the cell whose chainage interval holds them.
void PlaceBoundaries(const std::vector<RiverPoint>& points, const std::vector<double>& q, const States* Statesptr,
                     int s, int river, ChannelSegmentType* seg, std::vector<QID7_Store>* tribs) {
  for (size_t j = 0; j < points.size(); j++) {
    const RiverPoint& pt = points[j];
    if (pt.code == QID_NONE) continue;
    // The slack moves a point that lies on a cell boundary, give or take rounding, into the cell
    // that starts there instead of the one before.
    const double at = q[j] + kChainageSlack;
    for (int k = 0; k < seg->cell_count; k++) {
      // Each interval ends where the next begins and excludes its end, so a point lands on one
      // cell at most. If two points fall in one cell, the later one replaces the condition of the
      // earlier. A point past the end of the last cell is placed nowhere; for a TRIB point,
      // CheckTributaries then reports the tributary as unnamed.
      if (!(seg->Chainage[k] <= at && at < seg->Chainage[k] + seg->spacing[k])) continue;
      seg->Q_Ident[k] = pt.code;
      seg->Q_Val[k] = pt.value;
      if (pt.code == QID_HVAR || pt.code == QID_QVAR || pt.code == QID_RATE) {
        memset(seg->series_name[k], 0, kSeriesNameSize);
        // BoundarySeries keeps the name shorter than the array, so the zeros just written always
        // terminate it.
        memcpy(seg->series_name[k], pt.series.c_str(), pt.series.size());
      }
      // The record says that tributary pt.segment joins cell k of segment s. Both segment numbers
      // count within this file, and river tells UpdateChannelsVector how far to shift them when
      // several files are loaded.
      if (pt.code == QID_TRIB)
        tribs->push_back(QID7_Store{pt.segment, k, s, Statesptr->multiriverfile == 1 ? river : 0});
    }
  }
}

// Builds segment s of a file from its points: cells, spacing, chainage,
// masks and banks, sections, the bed burnt in, slopes and boundaries.
void BuildSegment(const std::vector<RiverPoint>& points, int s, const char* path, const States* Statesptr,
                  const Pars* Parptr, Arrays* Arrptr, int river, int verbose, ChannelSegmentType* seg,
                  std::vector<QID7_Store>* tribs) {
  if (!points.back().has_section)
    PointError(path, s, static_cast<int>(points.size()) - 1, "the last point needs width, Manning's n and bed elevation");
  RiverPath path_cells;
  // The polyline chainage has to be set before RasterisePolyline, which divides by its differences
  // to fill f.
  path_cells.p = PointChainage(points, path, s);
  RasterisePolyline(points, Parptr, &path_cells);
  const int n = static_cast<int>(path_cells.col.size());
  if (n == 0) printf("\nWARNING: no overlap with DEM cells for channel %i.\n", s);
  // A single point has no leg and so gives no cells, which ends here too. From here on n - 2 is a
  // valid index.
  if (n < 2)
    FatalError("river file %s, segment %d: %d cell(s) on the grid; a channel needs at least two. Aborting.\n", path, s, n);
  AllocateSegment(n, seg);
  const double dx = Parptr->dx, dy = Parptr->dy;
  for (int k = 0; k < n; k++) {
    seg->ChanX[k] = path_cells.col[k];
    seg->ChanY[k] = path_cells.row[k];
  }
  // Spacing is the distance between the centres of successive cells: with dx = dy = 10, a straight
  // step gives 10 and a diagonal one about 14.14. The last cell has no successor and repeats the
  // value before it.
  for (int k = 0; k < n - 1; k++)
    seg->spacing[k] = std::hypot(dx * (seg->ChanX[k] - seg->ChanX[k + 1]), dy * (seg->ChanY[k] - seg->ChanY[k + 1]));
  seg->spacing[n - 1] = seg->spacing[n - 2];
  for (int k = 1; k < n; k++) seg->Chainage[k] = seg->Chainage[k - 1] + seg->spacing[k - 1];
  const int xsz = Parptr->xsz;
  for (int k = 0; k < n; k++) {
    const int c = seg->ChanX[k] + seg->ChanY[k] * xsz;
    Arrptr->channel_mask[c] = k;
    // The bank level is the terrain height, so it has to be read before the bed overwrites the DEM
    // further down. If the path visits a cell twice, the masks keep the later index.
    seg->BankZ[k] = Arrptr->DEM[c];
    Arrptr->segment_mask[c] = s;
  }
  std::vector<double> q = path_cells.q;
  if (Statesptr->chainageoff == 1) {
    // Cell-size independent chainage: every leg keeps its polyline length.
    // Legs that stay inside one cell join the leg that leaves it, so that a
    // cell's spacing is the polyline length from where the path entered it
    // to where it enters the next cell, however densely it was surveyed.
    const std::vector<double>& p = path_cells.p;
    // The first point of the run of legs not yet accounted for. With p = 0, 3, 6, 30 and q = 0, 0,
    // 0, 20, the first two legs are skipped and the third divides by f = 20 / 30, so two cells of
    // spacing 10 become 15 each and together cover all 30 m.
    size_t from = 0;
    for (size_t j = 0; j + 1 < points.size(); j++) {
      if (!(q[j + 1] > q[j])) continue;  // legs from..j-1 stayed in the cell at q[j]
      const double f = from == j ? path_cells.f[j + 1] : (q[j + 1] - q[from]) / (p[j + 1] - p[from]);
      for (int k = 0; k < n; k++)
        if (q[j] <= seg->Chainage[k] && seg->Chainage[k] < q[j + 1]) seg->spacing[k] /= f;
      from = j + 1;
    }
    seg->spacing[n - 1] = seg->spacing[n - 2];
    for (int k = 1; k < n; k++) seg->Chainage[k] = seg->Chainage[k - 1] + seg->spacing[k - 1];
    for (size_t j = 1; j < q.size(); j++) q[j] = path_cells.p[j];
  }
  if (verbose == 1) {
    printf("Channel data read for segment %i - interpolating values.\n", s);
    printf(Statesptr->chainageoff == 1 ? "Cell size independent channel chainage calculations are ON.\n"
                                       : "Cell size independent channel chainage calculations are OFF.\n");
  }
  const std::vector<double> bed = InterpolateSections(points, q, path, s, seg);
  // The last cell of a tributary lies in the segment it joins, whose bed
  // the terrain keeps.
  const bool tributary = s > 0;
  for (int k = 0; k < n; k++) {
    if (tributary && k == n - 1)
      seg->junction_bed = bed[k];
    else
      Arrptr->DEM[seg->ChanX[k] + seg->ChanY[k] * xsz] = bed[k];
  }
  SetSlopes(bed, Statesptr, s, seg, verbose);
  PlaceBoundaries(points, q, Statesptr, s, river, seg, tribs);
  // Only a last cell without a condition gets the default, so this has to come after
  // PlaceBoundaries. It also comes before MendFlatOutfall, which may need to give the new outfall
  // a slope.
  if (Statesptr->diffusive == 1 && seg->Q_Ident[n - 1] == QID_NONE) {
    seg->Q_Ident[n - 1] = QID_FREE;
    seg->Q_Val[n - 1] = -1.0;
    if (verbose == 1) printf("\nWARNING: Channel %i has no d/s BC using FREE with channel slope\n", s);
  }
  if (Statesptr->diffusive == 1) MendFlatOutfall(bed, s, seg);
  // -1 stands for "joins no segment"; UpdateChannelsVector sets both fields for tributaries.
  seg->target_segment = -1;
  seg->target_point = -1;
}

// Every tributary of the file is named by exactly one TRIB point on a cell.
void CheckTributaries(const char* path, int segments, size_t first_record, const std::vector<QID7_Store>* tribs) {
  for (int t = 1; t < segments; t++) {
    int named = 0;
    for (size_t r = first_record; r < tribs->size(); r++)
      if ((*tribs)[r].trib_segment == t) named++;
    if (named == 0)
      FatalError("river file %s, segment %d: no TRIB point on a channel cell names it, so it joins no segment. "
                 "Aborting.\n",
                 path, t);
    if (named > 1)
      FatalError("river file %s, segment %d: %d TRIB points name it; a tributary joins one segment. Aborting.\n", path,
                 t, named);
  }
}

// Points off the grid are cut off the channel; one warning per segment.
void WarnPointsOffGrid(const std::vector<RiverPoint>& points, const Pars* Parptr, const char* path, int s) {
  int off = 0;
  size_t first = 0;
  for (size_t j = 0; j < points.size(); j++) {
    const double col = (points[j].x - Parptr->top_x) / Parptr->dx;
    const double row = (Parptr->top_y - points[j].y) / Parptr->dy;
    // The ranges exclude their upper end: on a grid of 100 columns, a column position of 99.9 is
    // on the grid and 100.0 is off it.
    if (col >= 0.0 && col < Parptr->xsz && row >= 0.0 && row < Parptr->ysz) continue;
    if (off++ == 0) first = j;
  }
  if (off == 0) return;
  printf("WARNING: river file %s, segment %d: %d of its %d points lie off the grid (the first: point %d at "
         "[%lf,%lf]); the channel ends at the grid edge\n",
         path, s, off, static_cast<int>(points.size()), static_cast<int>(first), points[first].x, points[first].y);
}

// A file without the Tribs header holds one segment: tributaries after a
// later Tribs line would be dropped (or their TRIB points refused) unseen.
void RefuseLateTribsLine(const char* path) {
  // A second stream is opened so that the position of the caller's reader does not move. If it
  // cannot be opened, the check is skipped.
  FILE* file = fopen(path, "r");
  if (file == nullptr) return;
  char buffer[kLineBufferSize];
  bool first = true;
  while (ReadLine(file, buffer) == LineStatus::kLine) {
    const std::vector<std::string> words = SplitWords(buffer);
    if (!first && !words.empty() && SameWord(words[0], "Tribs")) {
      fclose(file);
      FatalError("river file %s: a Tribs line follows the points of the main channel; it must be the first line of "
                 "the file, before the point count of the main channel. Aborting.\n",
                 path);
    }
    // The first line with any words is exempt, because ReadRiverFile has already found that its
    // first word is not Tribs. Blank lines before it do not count.
    if (!words.empty()) first = false;
  }
  fclose(file);
}

// Anything after the last segment's points is read by no segment.
void CheckNothingFollows(RiverReader* reader, int segments) {
  std::string word;
  reader->EndLine();
  // With no segments there is no last point to name, so nothing is reported. Otherwise one further
  // word is enough to show that the counts and the points disagree.
  if (segments < 1 || !reader->NextWord(&word)) return;
  printf("WARNING: river file %s: text after the last point of segment %d is ignored (it begins with '%s'); "
         "check the point counts\n",
         reader->path, segments - 1, word.c_str());
}

}  // namespace

void ReadRiverFile(const char* path, int verbose, const RiverSegmentSink& take) {
  FILE* file = fopen_or_die(path, "r", "Loading Rivers", verbose);
  // The reader starts with no words, so the first NextWord reads the first line.
  RiverReader reader{path, file, {}, 0};
  std::string first;
  if (!reader.NextWord(&first)) FatalError("river file %s is empty. Aborting.\n", path);
  if (first.size() > kMaxRiverHeaderWord)
    FatalError("river file %s: its first word is longer than 79 characters. Aborting.\n", path);
  int segments = 1;
  int first_count = 0;
  const bool tribs_header = SameWord(first, "Tribs");
  if (tribs_header) {
    segments = ReadCount(&reader, "the segment count after Tribs");
    if (verbose == 1) printf("%i Channel Segments\n", segments);
  } else {
    RefuseLateTribsLine(path);
    if (!ParseDecimalInt(first, &first_count))
      FatalError("river file %s: %s is not a number: %s. Aborting.\n", path, PointCountOf(0).c_str(), first.c_str());
    if (verbose == 1) printf("%i Channel Segment\n", segments);
  }
  for (int s = 0; s < segments; s++) {
    // Without the Tribs header, the first word of the file was itself the point count of segment 0
    // and has already been consumed; reading a count here would take a coordinate instead.
    const int count = (s == 0 && !tribs_header) ? first_count : ReadCount(&reader, PointCountOf(s));
    std::vector<RiverPoint> points;
    ReadSegmentPoints(&reader, count, segments, s, &points, verbose);
    // The points are destroyed at the end of each pass, so the callback has to copy what it keeps.
    // It also runs before the next segment is read, so a fault further down the file ends the run
    // after earlier segments have been handed over.
    take(s, segments, tribs_header, points);
  }
  CheckNothingFollows(&reader, segments);
  fclose(file);
}

// Expects path->p to hold the polyline chainage of the points already. On return, q holds the grid
// length up to each point and f the ratio of grid length to polyline length for the leg that ends
// there; q[0] and f[0] stay 0.
void RasterisePolyline(const std::vector<RiverPoint>& points, const Pars* Parptr, RiverPath* path) {
  const int64_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  const double dx = Parptr->dx;
  path->col.clear();
  path->row.clear();
  path->q.assign(points.size(), 0.0);
  path->f.assign(points.size(), 0.0);
  double length = 0.0;
  for (size_t j = 0; j + 1 < points.size(); j++) {
    const int64_t c0 = GridIndex((points[j].x - Parptr->top_x) / Parptr->dx);
    const int64_t r0 = GridIndex((Parptr->top_y - points[j].y) / Parptr->dy);
    const int64_t c1 = GridIndex((points[j + 1].x - Parptr->top_x) / Parptr->dx);
    const int64_t r1 = GridIndex((Parptr->top_y - points[j + 1].y) / Parptr->dy);
    for (int64_t l = 0; l <= kLegSamples; l++) {
      // Integer interpolation between the end cells: from column 2 to 5, samples 0 to 333 give 2,
      // sample 334 gives 3 (1002 / 1000), sample 667 gives 4 and sample 1000 gives 5.
      const int64_t c = c0 + l * (c1 - c0) / kLegSamples;
      const int64_t r = r0 + l * (r1 - r0) / kLegSamples;
      // Samples off the grid are dropped without ending the path. If it comes back, the next kept
      // cell is joined to the last one by a single straight step.
      if (c < 0 || c >= xsz || r < 0 || r >= ysz) continue;
      if (!path->col.empty()) {
        const int64_t dc = c - path->col.back(), dr = r - path->row.back();
        // Many samples fall in the same cell, and so does the first sample of a leg when the
        // previous leg ended there; this keeps a cell from being listed twice in a row.
        if (dc == 0 && dr == 0) continue;
        length += dx * std::sqrt(static_cast<double>(dc * dc + dr * dr));
      }
      path->col.push_back(static_cast<int32_t>(c));
      path->row.push_back(static_cast<int32_t>(r));
    }
    // A leg wholly off the grid adds no length, so its end point keeps the q of the point before
    // it.
    path->q[j + 1] = length;
    path->f[j + 1] = (path->q[j + 1] - path->q[j]) / (path->p[j + 1] - path->p[j]);
  }
}

void LoadRiver(Fnames* Fnameptr, States* Statesptr, Pars* Parptr, std::vector<ChannelSegmentType>* segments_out,
               Arrays* Arrptr, std::vector<QID7_Store>* tribs, std::vector<int>* rivers, int verbose) {
  const char* path = Fnameptr->riverfile;
  if (path[0] == '\0') return;
  AllocateRiverGrids(Parptr, Arrptr);
  const size_t first_record = tribs->size();
  // The number of rivers loaded so far, which is the index of this one; LoadRiverNetwork appends
  // its total only after this function returns.
  const int river = static_cast<int>(rivers->size());
  int count = 0;
  // Each segment is built as soon as its points are read, so that its
  // messages follow its point lines.
  ReadRiverFile(path, verbose, [&](int s, int segments, bool tribs_header, const std::vector<RiverPoint>& points) {
    if (tribs_header) Statesptr->tribs = 1;
    ChannelSegmentType seg{};
    WarnPointsOffGrid(points, Parptr, path, s);
    BuildSegment(points, s, path, Statesptr, Parptr, Arrptr, river, verbose, &seg, tribs);
    seg.segment_count = segments;
    segments_out->push_back(seg);
    count = segments;
  });
  // Can only run once the whole file is read, because a TRIB point comes earlier in the file than
  // the segment it names.
  CheckTributaries(path, count, first_record, tribs);
  if (count > 0) Statesptr->channels = 1;
  if (verbose == 1) printf("Done.\n\n");
}

void LoadRiverNetwork(Fnames* Fnameptr, States* Statesptr, Pars* Parptr, std::vector<ChannelSegmentType>* segments,
                      Arrays* Arrptr, std::vector<QID7_Store>* tribs, std::vector<int>* rivers, int verbose) {
  if (Statesptr->multiriverfile == 0) {
    LoadRiver(Fnameptr, Statesptr, Parptr, segments, Arrptr, tribs, rivers, verbose);
    // rivers holds running totals of segments: files with 3 and 2 segments give {3, 5}, so entry r
    // - 1 is where the segments of river r start.
    rivers->push_back(static_cast<int>(segments->size()));
    return;
  }
  if (Statesptr->multiriverfile != 1) return;
  const char* list = Fnameptr->multiriverfile;
  FILE* file = fopen(list, "r");
  if (file == nullptr) OpenFailed("Loading Rivers", list, errno);
  if (verbose == 1) printf("Loading Rivers");
  int count = 0;
  if (!ReadInt(file, &count) || count < 0)
    FatalError("river list %s: the first word must be the number of rivers. Aborting.\n", list);
  if (verbose == 1) printf("Loading %i Rivers\n\n", count);
  for (int r = 0; r < count; r++) {
    std::string name;
    bool too_long = false;
    if (!ReadWord(file, &name, kMaxRiverListName, &too_long))
      FatalError("river list %s: the list ends after %d of its %d rivers. Aborting.\n", list, r, count);
    // Must come before the copy below, since the length limit is what bounds the write into
    // riverfile.
    if (too_long)
      FatalError("river list %s: the name of river %d is longer than 255 characters. Aborting.\n", list, r);
    memcpy(Fnameptr->riverfile, name.c_str(), name.size() + 1);
    LoadRiver(Fnameptr, Statesptr, Parptr, segments, Arrptr, tribs, rivers, verbose);
    rivers->push_back(static_cast<int>(segments->size()));
  }
  fclose(file);
  if (verbose == 1) printf("%i Rivers Loaded Successfully.\n\n", count);
}

void UpdateChannelsVector(const States* Statesptr, std::vector<ChannelSegmentType>* segments,
                          const std::vector<QID7_Store>* tribs, const std::vector<int>* rivers) {
  if (Statesptr->channels == 0 || tribs->empty()) return;
  for (const QID7_Store& rec : *tribs) {
    int offset = 0;
    // River 0 starts at 0 and needs no offset. For river 1 with rivers = {3, 5} the offset is 3,
    // so a record of its tributary 1 joining its segment 0 links segments 4 and 3 of the combined
    // list.
    if (Statesptr->multiriverfile == 1 && rec.river > 0) offset = (*rivers)[static_cast<size_t>(rec.river - 1)];
    ChannelSegmentType& trib = (*segments)[static_cast<size_t>(rec.trib_segment + offset)];
    trib.target_segment = rec.target_segment + offset;
    trib.target_point = rec.target_point;
  }
}

void SmoothBanks(const Pars* Parptr, const Solver* Solverptr, std::vector<ChannelSegmentType>* segments,
                 Arrays* Arrptr, int verbose) {
  const double htol = Solverptr->htol;
  const int xsz = Parptr->xsz, ysz = Parptr->ysz;
  if (verbose == 1) printf("Smoothing bank cells with tolerance:\t%lfm\t\n", htol);
  // Each channel cell but the last of its segment raises its up to eight neighbours to at least
  // its own DEM value plus htol. With 5.0 in the channel cell and htol 0.5, a neighbour at 5.2
  // becomes 5.5 and one at 6.0 stays.
  for (const ChannelSegmentType& seg : *segments) {
    if (seg.cell_count <= 1) continue;
    for (int k = 0; k < seg.cell_count - 1; k++) {
      const int i = seg.ChanX[k], j = seg.ChanY[k];
      const double bank = Arrptr->DEM[i + j * xsz] + htol;
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          const int ni = i + di, nj = j + dj;
          if ((di == 0 && dj == 0) || ni < 0 || ni >= xsz || nj < 0 || nj >= ysz) continue;
          const int c = ni + nj * xsz;
          // Channel cells are never raised, which keeps the burnt-in bed. It also makes the result
          // independent of the order of the cells, because the levels read above do not change
          // during the loops.
          if (Arrptr->channel_mask[c] != -1) continue;
          Arrptr->DEM[c] = std::max(Arrptr->DEM[c], bank);
        }
    }
  }
  if (verbose == 1) printf("Smoothing bank cells done.\n\n");
}

// Replaces the value of every cell, including those interpolated from the river file, so it only
// has an effect on segments that are already loaded.
void SetChannelFriction(std::vector<ChannelSegmentType>* segments, double n) {
  for (ChannelSegmentType& seg : *segments)
    for (int k = 0; k < seg.cell_count; k++) seg.Mannings[k] = n;
}
