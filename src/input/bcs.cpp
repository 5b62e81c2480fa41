/*
 * Turns the .bci boundary file and the .bdy series file into the BoundCs arrays, which hold
 * conditions by edge-ring cell and by point. LoadBCs comes first: it allocates the edge arrays,
 * parses each line into a Condition, and passes it to ApplyEdge, which writes ring cells directly,
 * or to ApplyPoint, which fills a slot that StorePoints copies at the end. LoadBCVar comes second,
 * because it sizes its pointer arrays from the point count and links series by the names stored
 * before. Series boundaries left without data are then switched off.
 */
#include "input/bcs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "input/raster.h"
#include "input/textfile.h"
#include "input/timeseries.h"

namespace {

// Longest location token and rest of line of the boundary condition file.
constexpr size_t kTokenLimit = 799;
// One byte stays free for the terminating zero, so names within this limit are never cut when they
// are copied into the fixed-size name arrays.
constexpr size_t kSeriesNameLimit = kSeriesNameSize - 1;

// One point line while the file is being read. The number of points is known only at the end, so
// slots collect in a vector and StorePoints then spreads them over separate arrays.
struct PointSlot {
  int32_t col;
  int32_t row;
  char name[kSeriesNameSize];
  int32_t type;
  double value;
};

// Gives raw memory for n elements and runs no constructors; the callers here fill the elements
// themselves.
template <typename T>
T* AllocateArray(int64_t n) {
  return static_cast<T*>(memory_allocate(static_cast<uint64_t>(n) * sizeof(T)));
}

// Without an elevation array no cell counts as a wall, so inflow is then accepted everywhere. The
// row is widened to 64 bits before the product, which could overflow an int on a large grid.
bool IsWall(const Pars* Parptr, const Arrays* Arrptr, int col, int row) {
  if (Arrptr == nullptr || Arrptr->DEM == nullptr) return false;
  return Arrptr->DEM[col + static_cast<int64_t>(row) * Parptr->xsz] >= kWallElevation;
}

// Levels (HFIX, HVAR) and FREE are not inflow, so the wall checks in ApplyEdge and ApplyPoint do
// not apply to them.
bool IsInflow(int32_t type) { return type == BC_QFIX || type == BC_QVAR; }

// Prints only; the caller has to see that the file has moved past the bad line.
void Warn(const char* text, const char* path) { printf("WARNING: %s in .bci file %s, line skipped\n", text, path); }

// A line whose word or location gives no condition.
void WarnIncorrect(const char* path, const std::string& why) {
  printf("WARNING: Incorrect boundary condition in .bci file %s: %s, line skipped\n", path, why.c_str());
}

std::string UnknownWord(const std::string& word) {
  return word.empty() ? std::string("no boundary word") : "unknown boundary word '" + word + "'";
}

// The rest of the current line (line end dropped).
std::string ReadRest(FILE* file, const char* path) {
  std::string rest;
  int c = getc(file);
  while (c != EOF && c != '\n') {
    rest.push_back(static_cast<char>(c));
    // The check comes after the push, so 799 characters pass and the 800th is fatal. The line end
    // is consumed without being counted.
    if (rest.size() > kTokenLimit) FatalError(".bci file line longer than 799 characters in %s\n", path);
    c = getc(file);
  }
  return rest;
}

// One boundary line after its location: the word, its number (-1.0 when
// absent) or its series name.  False when a number or a name is unreadable.
struct Condition {
  std::string word;
  double number = -1.0;
  std::string name;
  // Chooses which field counts: the name when true, the number when false.
  bool is_series = false;
  bool has_number = false;
};

// HFIX and QFIX without their number take -1 (a level of -1 m, an outflow
// of 1 m2/s), which no modeller means by leaving the value out.
void WarnMissingValue(const char* path, const Condition& cond, const char* where) {
  if (cond.has_number || !(SameWord(cond.word, "HFIX") || SameWord(cond.word, "QFIX"))) return;
  printf("WARNING: .bci file %s: %s %s has no value: -1 is used\n", path, cond.word.c_str(), where);
}

// The white-space separated words of a line read byte by byte; a zero
// byte stays inside its word, so "1<NUL>2" is one word, not the number 1.
std::vector<std::string> LineWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  // isspace is undefined for negative values other than EOF, hence the cast. A carriage return
  // counts as blank, so a CR LF line end leaves no stray byte in the last word.
  const auto blank = [&line](size_t k) { return isspace(static_cast<unsigned char>(line[k])) != 0; };
  while (at < line.size()) {
    while (at < line.size() && blank(at)) at++;
    const size_t start = at;
    while (at < line.size() && !blank(at)) at++;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// Returns true for an empty line or an unknown word, so that ApplyEdge or ApplyPoint can name the
// problem in its own warning. "QVAR" without a name gives false, while "HFIX" without a number
// gives true, with number still -1.0 and has_number unset. Words after the second are ignored.
bool ParseCondition(const std::string& rest, const char* path, Condition* cond) {
  const std::vector<std::string> words = LineWords(rest);
  if (words.empty()) return true;
  // A boundary word or series name with a zero byte inside is unreadable
  // (as a C string it would read as the part before the byte).
  if (HasZeroByte(words[0])) return false;
  cond->word = words[0];
  cond->is_series = SameWord(cond->word, "QVAR") || SameWord(cond->word, "HVAR");
  if (words.size() < 2) return !cond->is_series;
  if (cond->is_series) {
    if (HasZeroByte(words[1])) return false;
    if (words[1].size() > kSeriesNameLimit)
      FatalError("series name longer than 79 characters in %s: %s\n", path, words[1].c_str());
    cond->name = words[1];
    return true;
  }
  const bool numbered = SameWord(cond->word, "FREE") || SameWord(cond->word, "HFIX") ||
                        SameWord(cond->word, "QFIX");
  // Whatever follows an unknown word is not parsed, so a bad number there cannot hide the warning
  // about the word itself.
  if (!numbered) return true;
  cond->has_number = ParseFiniteDouble(words[1], &cond->number);
  return cond->has_number;
}

// Edge-ring side named by the first letter of a boundary line.
Direction SideOf(char side) {
  // LoadBCs lets only N, E, S and W through to the edge code, so the default case stands for W.
  switch (side) {
    case 'N': return DIR_N;
    case 'E': return DIR_E;
    case 'S': return DIR_S;
    default: return DIR_W;
  }
}

// Ring index of a clamped coordinate on one side, truncated toward zero.
int RingIndex(const Pars* Parptr, char side, double c) {
  // The ring runs clockwise from the north-west corner. With xsz 10 and ysz 5 the sides N, E, S
  // and W start at 0, 10, 15 and 25. On S the position falls as x grows: the east end gives 25 -
  // 10 = 15 and the west end 25 - 0 = 25.
  const double d = Parptr->dy;
  const double xsz = Parptr->xsz;
  const double ysz = Parptr->ysz;
  double position = 0.0;
  switch (side) {
    case 'N': position = (c - Parptr->xllcorner) / d; break;
    case 'E': position = xsz + (Parptr->top_y - c) / d; break;
    case 'S': position = (2 * xsz + ysz) - (c - Parptr->xllcorner) / d; break;
    default: position = 2 * (xsz + ysz) - (Parptr->top_y - c) / d; break;
  }
  int first = 0;
  int last = 0;
  EdgeSideRange(Parptr, SideOf(side), &first, &last);
  // Clamping happens while the position is still a double, so the cast to int gets a value within
  // the side's range.
  return static_cast<int>(std::clamp(std::trunc(position), double(first), double(last)));
}

// Gives the condition to the ring cells between start and end on one side. The checks that can
// refuse the line all come before the loop that writes, so a refused line leaves the conditions of
// earlier lines untouched.
void ApplyEdge(const States* Statesptr, const Pars* Parptr, BoundCs* BCptr, const Arrays* Arrptr,
               const char* path, char side, double start, double end, const Condition& cond, int verbose) {
  const bool along_x = side == 'N' || side == 'S';
  const double lo = along_x ? Parptr->xllcorner : Parptr->yllcorner;
  const double hi = along_x ? Parptr->xllcorner + Parptr->xsz * Parptr->dx : Parptr->top_y;
  // Judged before the clamp, which would move both ends to the same border and make the range look
  // merely empty.
  const bool outside = (start < lo && end < lo) || (start > hi && end > hi);
  const double given_start = start, given_end = end;
  start = std::clamp(start, lo, hi);
  end = std::clamp(end, lo, hi);
  const int a = RingIndex(Parptr, side, start);
  const int b = RingIndex(Parptr, side, end);
  // Ring positions on E and S fall as the coordinate grows, and a line may also give its ends in
  // either order, so the two are sorted. The stop cell is excluded: with origin 0 and cell size
  // 10, N from 20 to 55 gives 2 and 5 and sets cells 2, 3 and 4, while 20 to 25 gives 2 twice and
  // covers nothing.
  const int first = std::min(a, b);
  const int stop = std::max(a, b);

  int32_t type = BC_NONE;
  double value = cond.number;
  const std::string& w = cond.word;
  if (SameWord(w, "FREE")) {
    type = BC_FREE;
    // a negative slope has no root: -0.999 up to 0 means the local slope as well
    if (value >= -0.999 && value < 0.0) {
      printf("WARNING: FREE slope %lf on %c side is negative, the local slope is used\n", value,
             side);
      value = -1.0;
    }
    if (verbose == 1) {
      // A missing number arrives as -1.0, the same value a negative slope was just replaced by, so
      // both land here and no slope is printed.
      if (value < -0.999)
        printf("FREE on %c side start %lf end %lf\n", side, start, end);
      else
        printf("FREE on %c side start %lf end %lf using slope %.5lf\n", side, start, end, value);
    }
  } else if (SameWord(w, "HFIX")) {
    type = BC_HFIX;
    if (verbose == 1) printf("HFIX at %lf on %c side start %lf end %lf\n", value, side, start, end);
  } else if (SameWord(w, "QFIX")) {
    type = BC_QFIX;
    if (verbose == 1) printf("QFIX at %lf on %c side start %lf end %lf\n", value, side, start, end);
  } else if (SameWord(w, "QVAR") || SameWord(w, "HVAR")) {
    type = SameWord(w, "QVAR") ? BC_QVAR : BC_HVAR;
    if (verbose == 1)
      printf("%s from bdy file %s on %c side start %lf end %lf\n", type == BC_QVAR ? "QVAR" : "HVAR",
             cond.name.c_str(), side, start, end);
  } else {
    char where[80];
    // snprintf cuts text that does not fit, so extreme coordinates or long words shorten a message
    // instead of overrunning its buffer; the other message buffers rely on this too.
    snprintf(where, sizeof where, " on %c side", side);
    WarnIncorrect(path, UnknownWord(w) + where);
    return;
  }
  // Clamping keeps a range that reaches beyond the grid; one that covers no
  // edge cell at all is a mistake that would leave the edge closed.
  if (outside) {
    printf("WARNING: .bci file %s: %s on %c side from %lf to %lf lies wholly outside the grid (%c from %lf to %lf), "
           "line skipped\n",
           path, w.c_str(), side, given_start, given_end, along_x ? 'x' : 'y', lo, hi);
    return;
  }
  if (first == stop) {
    printf("WARNING: .bci file %s: %s on %c side from %lf to %lf covers no edge cell, line skipped\n", path,
           w.c_str(), side, given_start, given_end);
    return;
  }

  char where[120];
  snprintf(where, sizeof where, "on %c side from %lf to %lf", side, given_start, given_end);
  WarnMissingValue(path, cond, where);

  int walls = 0;
  for (int k = first; k < stop; k++) {
    int col = 0;
    int row = 0;
    EdgeCell(Parptr, k, &col, &row);
    // A skipped wall cell keeps whatever an earlier line gave it, and the rest of the range is
    // still set.
    if (IsInflow(type) && IsWall(Parptr, Arrptr, col, row)) {
      walls++;
      continue;
    }
    // Where ranges overlap, the later line wins cell by cell.
    BCptr->edge_type[k] = type;
    if (cond.is_series) {
      // The value is left alone here; LinkSeries sets it to 0.0 once the series is found.
      snprintf(BCptr->edge_name[k], kSeriesNameSize, "%s", cond.name.c_str());
    } else {
      // Clears a series name that an earlier line may have left. LinkSeries goes by name alone and
      // would otherwise attach that series to a cell that now has a fixed value.
      BCptr->edge_name[k][0] = '\0';
      BCptr->edge_value[k] = value;
    }
  }
  if (walls > 0)
    printf("WARNING: %s on %c side: %d wall cells skipped, no inflow into a wall\n", w.c_str(),
           side, walls);
}

// Fills the slot, or prints a warning and leaves its type at BC_NONE. LoadBCs stores the slot in
// both cases, so a refused point still takes a place in the point arrays and code that walks them
// has to expect BC_NONE.
void ApplyPoint(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr, const char* path,
                double x, double y, const Condition& cond, PointSlot* slot, int verbose) {
  const bool on_grid = slot->col >= 0 && slot->col < Parptr->xsz && slot->row >= 0 &&
                       slot->row < Parptr->ysz;
  const std::string& w = cond.word;
  int32_t type = BC_NONE;
  // An off-grid point keeps BC_NONE whatever its word, which also keeps IsWall below from reading
  // outside the elevation array. FREE is accepted only with SGC equal to 1 and gets its own type,
  // BC_FREE_POINT.
  if (on_grid) {
    if (SameWord(w, "HFIX")) type = BC_HFIX;
    else if (SameWord(w, "QFIX")) type = BC_QFIX;
    else if (SameWord(w, "QVAR")) type = BC_QVAR;
    else if (SameWord(w, "HVAR")) type = BC_HVAR;
    else if (SameWord(w, "FREE") && Statesptr->SGC == 1) type = BC_FREE_POINT;
  }
  if (type == BC_NONE) {
    char why[200] = "";
    const bool known = SameWord(w, "HFIX") || SameWord(w, "QFIX") || SameWord(w, "QVAR") || SameWord(w, "HVAR");
    if (!on_grid)
      snprintf(why, sizeof why, "point [%lf,%lf] lies off the grid", x, y);
    else if (SameWord(w, "FREE"))
      snprintf(why, sizeof why, "FREE at point [%lf,%lf] needs sub-grid channels", x, y);
    else if (!known)
      snprintf(why, sizeof why, "%s at point [%lf,%lf]", UnknownWord(w).c_str(), x, y);
    WarnIncorrect(path, why);
    return;
  }
  if (IsInflow(type) && IsWall(Parptr, Arrptr, slot->col, slot->row)) {
    printf("WARNING: %s at point [%lf,%lf] lies on a wall cell, skipped\n", w.c_str(), x, y);
    return;
  }
  slot->type = type;
  if (cond.is_series) {
    snprintf(slot->name, kSeriesNameSize, "%s", cond.name.c_str());
    if (verbose == 1)
      printf("%s at point [%lf,%lf] (%d,%d) %s\n", type == BC_QVAR ? "QVAR" : "HVAR", x, y,
             slot->col, slot->row, slot->name);
    // The value stays at the -1.0 set by the caller, and the missing-value check is not needed
    // because a series line without a name was already rejected by ParseCondition.
    return;
  }
  slot->value = cond.number;
  char where[120];
  snprintf(where, sizeof where, "at point [%lf,%lf]", x, y);
  WarnMissingValue(path, cond, where);
  if (verbose == 1) {
    if (type == BC_FREE_POINT)
      printf("FREE at point [%lf,%lf] (%d,%d) with slope %lf\n", x, y, slot->col, slot->row,
             cond.number);
    else
      printf("%s at point [%lf,%lf] (%d,%d) %lf\n", type == BC_HFIX ? "HFIX" : "QFIX", x, y,
             slot->col, slot->row, cond.number);
  }
}

// Grid position by truncation toward zero; -1 for a coordinate west of or
// north of the grid (it must not fall into column or row 0) or far outside.
int32_t TruncatedIndex(double offset, double size) {
  // Tested before truncation: an offset of -3 with cell size 10 would truncate from -0.3 to 0 and
  // look like the first cell.
  if (offset < 0.0) return -1;
  const double index = std::trunc(offset / size);
  // Casting a double beyond the int32_t range is undefined. The comparison is false for such
  // values and for NaN, so both give -1.
  return index < 2147483647.0 ? static_cast<int32_t>(index) : -1;
}

// Starts each ring cell with no condition, value -1.0 and an empty name, so cells that no line
// covers are already in a defined state.
void AllocateEdges(const Pars* Parptr, BoundCs* BCptr) {
  const int64_t n = EdgeRingSize(Parptr);
  BCptr->edge_count = static_cast<int32_t>(n);
  BCptr->edge_type = AllocateArray<int32_t>(n);
  BCptr->edge_value = AllocateArray<double>(n);
  BCptr->edge_name = static_cast<char(*)[kSeriesNameSize]>(
      memory_allocate(static_cast<uint64_t>(n) * kSeriesNameSize));
  for (int64_t k = 0; k < n; k++) {
    BCptr->edge_type[k] = BC_NONE;
    BCptr->edge_value[k] = -1.0;
    BCptr->edge_name[k][0] = '\0';
  }
  // Stays null until LoadBCVar allocates it, so nothing may index it between the two loads.
  BCptr->edge_series = nullptr;
}

// Called with at least one slot. It does not set point_series, which LoadBCVar allocates from the
// count stored here.
void StorePoints(const std::vector<PointSlot>& slots, BoundCs* BCptr) {
  const int64_t n = static_cast<int64_t>(slots.size());
  BCptr->point_count = static_cast<int32_t>(n);
  BCptr->point_col = AllocateArray<int32_t>(n);
  BCptr->point_row = AllocateArray<int32_t>(n);
  BCptr->point_type = AllocateArray<int32_t>(n);
  BCptr->point_value = AllocateArray<double>(n);
  BCptr->point_Q = AllocateArray<double>(n);
  BCptr->point_Qprev = AllocateArray<double>(n);
  BCptr->point_name = static_cast<char(*)[kSeriesNameSize]>(
      memory_allocate(static_cast<uint64_t>(n) * kSeriesNameSize));
  for (int64_t p = 0; p < n; p++) {
    BCptr->point_col[p] = slots[p].col;
    BCptr->point_row[p] = slots[p].row;
    BCptr->point_type[p] = slots[p].type;
    BCptr->point_value[p] = slots[p].value;
    BCptr->point_Q[p] = 0.0;
    BCptr->point_Qprev[p] = 0.0;
    // Copies the whole buffer, including bytes after the terminator; they are defined because
    // LoadBCs zero-initialises each slot.
    memcpy(BCptr->point_name[p], slots[p].name, kSeriesNameSize);
  }
}

// Null means "no series linked", which is what DisableUnlinked tests for, so the slots are cleared
// explicitly.
TimeSeries** AllocateSeriesSlots(int64_t n) {
  TimeSeries** slots = AllocateArray<TimeSeries*>(n);
  for (int64_t k = 0; k < n; k++) slots[k] = nullptr;
  return slots;
}

// Links series to every target named name; returns the number of links.
int LinkSeries(const States* Statesptr, BoundCs* BCptr,
               std::vector<ChannelSegmentType>* ChannelSegments, const std::string& name,
               TimeSeries* series) {
  // Names are compared exactly, including case. All matching targets receive the same pointer, so
  // a series is shared and must not be freed once per cell or point.
  int links = 0;
  for (int k = 0; k < BCptr->edge_count; k++) {
    if (name == BCptr->edge_name[k]) {
      BCptr->edge_series[k] = series;
      BCptr->edge_value[k] = 0.0;
      links++;
    }
  }
  if (Statesptr->channels == 1 && ChannelSegments != nullptr) {
    for (ChannelSegmentType& segment : *ChannelSegments) {
      for (int c = 0; c < segment.cell_count; c++) {
        if (name == segment.series_name[c]) {
          segment.series[c] = series;
          segment.Q_Val[c] = 0.0;
          links++;
        }
      }
    }
  }
  for (int p = 0; p < BCptr->point_count; p++) {
    if (name == BCptr->point_name[p]) {
      BCptr->point_series[p] = series;
      BCptr->point_value[p] = -1.0;
      links++;
    }
  }
  return links;
}

// Reads the .bdy file block by block: a name line, then the data that LoadTimeSeries takes from
// the same open file. Each series is linked by name straight away, and complaints about units are
// gathered and printed after the file is closed.
void ReadBoundarySeries(const Fnames* Fnameptr, const States* Statesptr, BoundCs* BCptr,
                        std::vector<ChannelSegmentType>* ChannelSegments, int verbose) {
  const char* path = Fnameptr->bdyfile;
  FILE* file = fopen_or_die(path, "r", "Loading time varying boundary conditions", verbose);
  char line[kLineBufferSize];
  bool first = true;
  // Unit words that name no unit, each with the series that use it.
  std::vector<std::pair<std::string, std::vector<std::string>>> unknown_units;
  for (;;) {
    const LineStatus status = ReadLine(file, line);
    if (status == LineStatus::kEnd) break;
    if (status == LineStatus::kTooLong) {
      printf("bdyfile file line too long line %s\n", path);
      FatalExit(-1);
    }
    const size_t length = StripLine(line);
    const bool title = first;
    first = false;
    // The first line is the title and is skipped whatever it holds, even a valid series name.
    // Skipping empty lines also ensures that there is a first word to take below.
    if (title || length == 0 || line[0] == '#') continue;
    const std::string name = SplitWords(line)[0];
    if (name.size() > kSeriesNameLimit)
      FatalError("series name longer than 79 characters in %s: %s\n", path, name.c_str());
    SeriesUnit unit;
    TimeSeries* series = LoadTimeSeries(path, file, 0, &unit);
    if (!unit.known) {
      // Groups series by their unknown unit word, so each word is reported once rather than once
      // per series.
      auto same = [&unit](const auto& u) { return u.first == unit.word; };
      auto it = std::find_if(unknown_units.begin(), unknown_units.end(), same);
      if (it == unknown_units.end()) it = unknown_units.insert(unknown_units.end(), {unit.word, {}});
      it->second.push_back(name);
    }
    if (LinkSeries(Statesptr, BCptr, ChannelSegments, name, series) == 0) {
      printf("WARNING: bdy %s is unreferenced - data ignored.\n", name.c_str());
      // No target holds the pointer when the link count is 0, so the series can be released here;
      // after any link it has to stay alive.
      ReleaseTimeSeries(series);
    } else if (verbose == 1) {
      printf("bdy %s read.\n", name.c_str());
    }
  }
  fclose(file);
  for (const auto& u : unknown_units) {
    // Names the first series and counts the others: three series a, b and c with one unknown unit
    // give "series a and 2 more".
    std::string where = std::string(path) + ", series " + u.second[0];
    if (u.second.size() > 1) where += " and " + std::to_string(u.second.size() - 1) + " more";
    PrintUnknownUnit(u.first, where.c_str());
  }
}

// Counts one disabled boundary under its series name, in order of first sight.
void CountDisabled(std::vector<std::pair<std::string, int>>* names, const char* name) {
  for (auto& n : *names)
    if (n.first == name) {
      n.second++;
      return;
    }
  names->push_back({name, 1});
}

// One warning per series name, however many cells or points it disabled.
void PrintDisabled(const std::vector<std::pair<std::string, int>>& names, const char* file, const char* what) {
  // Three edge cells sharing a name print as "(3 edge cells)", a single one as "(1 edge cell)".
  for (const auto& n : names)
    printf("WARNING: bdy %s in %s file not found in bdy file - disabled. (%d %s%s)\n", n.first.c_str(), file,
           n.second, what, n.second == 1 ? "" : "s");
}

// Switches off each boundary that expects a series but has a null pointer, in channels, edges and
// points, and counts them by name for the warnings. The pointer arrays must exist by now. With a
// point count of -1 the point loop does not run, so point_series is not touched.
void DisableUnlinked(const States* Statesptr, BoundCs* BCptr,
                     std::vector<ChannelSegmentType>* ChannelSegments) {
  std::vector<std::pair<std::string, int>> river, edges, points;
  if (Statesptr->channels == 1 && ChannelSegments != nullptr) {
    for (ChannelSegmentType& segment : *ChannelSegments) {
      for (int c = 0; c < segment.cell_count; c++) {
        // Identifiers other than these three are left as they are, even though their series
        // pointer is null too.
        const int32_t id = segment.Q_Ident[c];
        if ((id == QID_QVAR || id == QID_HVAR || id == QID_RATE) && segment.series[c] == nullptr) {
          CountDisabled(&river, segment.series_name[c]);
          segment.Q_Ident[c] = QID_NONE;
        }
      }
    }
  }
  for (int k = 0; k < BCptr->edge_count; k++) {
    const int32_t type = BCptr->edge_type[k];
    if ((type == BC_HVAR || type == BC_QVAR) && BCptr->edge_series[k] == nullptr) {
      CountDisabled(&edges, BCptr->edge_name[k]);
      BCptr->edge_type[k] = BC_NONE;
    }
  }
  for (int p = 0; p < BCptr->point_count; p++) {
    const int32_t type = BCptr->point_type[p];
    if ((type == BC_HVAR || type == BC_QVAR) && BCptr->point_series[p] == nullptr) {
      CountDisabled(&points, BCptr->point_name[p]);
      BCptr->point_type[p] = BC_NONE;
    }
  }
  PrintDisabled(river, "river", "river cell");
  PrintDisabled(edges, "bci", "edge cell");
  PrintDisabled(points, "bci", "point");
}

}  // namespace

void LoadBCs(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
             BoundCs* BCptr, const Arrays* Arrptr, int verbose) {
  // Marks "no points". StorePoints replaces it only if the file yields at least one slot.
  BCptr->point_count = -1;
  // Done before the file name is looked at, so the edge arrays exist even when no .bci file is
  // used.
  AllocateEdges(Parptr, BCptr);
  if (Fnameptr->bcifile[0] == '\0') {
    if (verbose == 1) printf("No bcifile used\n");
    return;
  }
  const char* path = Fnameptr->bcifile;
  FILE* file = fopen_or_die(path, "rb", "Loading boundary condition IDs", verbose);
  std::vector<PointSlot> slots;
  std::string token;
  bool too_long = false;
  while (ReadWord(file, &token, kTokenLimit, &too_long)) {
    if (too_long) FatalError(".bci file word longer than 799 characters in %s\n", path);
    // Only the first letter decides, so "N" and "North" mean the same, while a lower-case "n" is
    // an unknown location.
    const char letter = token[0];
    const bool edge = letter == 'N' || letter == 'E' || letter == 'S' || letter == 'W';
    const bool point = letter == 'P' || letter == 'F';
    if (!edge && !point) {
      printf("WARNING: unknown location '%s' in .bci file %s, line skipped\n", token.c_str(), path);
      SkipLine(file);
      continue;
    }
    double a = 0.0;
    double b = 0.0;
    if (!ReadDouble(file, &a) || !ReadDouble(file, &b)) {
      Warn("unreadable coordinates", path);
      SkipLine(file);
      continue;
    }
    Condition cond;
    if (!ParseCondition(ReadRest(file, path), path, &cond)) {
      // No SkipLine here, unlike the branches above: ReadRest has already consumed the line, and
      // another skip would lose the next one.
      Warn("unreadable value or series name", path);
      continue;
    }
    if (edge) {
      ApplyEdge(Statesptr, Parptr, BCptr, Arrptr, path, letter, a, b, cond, verbose);
      continue;
    }
    PointSlot slot{};
    // Columns count from the west and rows from the north. With top_y 100 and dy 10, a y of 75
    // gives 25 / 10, so row 2. A point exactly on the east border gives column xsz, which is off
    // the grid.
    slot.col = TruncatedIndex(a - Parptr->xllcorner, Parptr->dx);
    slot.row = TruncatedIndex(Parptr->top_y - b, Parptr->dy);
    slot.type = BC_NONE;
    slot.value = -1.0;
    ApplyPoint(Statesptr, Parptr, Arrptr, path, a, b, cond, &slot, verbose);
    slots.push_back(slot);
  }
  if (!slots.empty()) StorePoints(slots, BCptr);
  if (verbose == 1) printf("Done.\n\n");
  fclose(file);
}

// Needs the edge arrays, point count and names from LoadBCs. Pointer arrays are allocated first,
// then filled from the .bdy file, then checked for gaps.
void LoadBCVar(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegments, int verbose) {
  BCptr->edge_series = AllocateSeriesSlots(EdgeRingSize(Parptr));
  // The count is -1 when no point was stored, which must not reach the allocation as a size.
  if (BCptr->point_count >= 1) BCptr->point_series = AllocateSeriesSlots(BCptr->point_count);
  if (Statesptr->channels == 1 && ChannelSegments != nullptr) {
    for (ChannelSegmentType& segment : *ChannelSegments)
      segment.series = AllocateSeriesSlots(segment.cell_count);
  }
  if (Fnameptr->bdyfile[0] == '\0') {
    if (verbose == 1) printf("No bdyfile used\n");
  } else {
    ReadBoundarySeries(Fnameptr, Statesptr, BCptr, ChannelSegments, verbose);
  }
  // Runs even without a .bdy file; each QVAR or HVAR boundary is then disabled with a warning
  // instead of keeping a type whose series pointer is null.
  DisableUnlinked(Statesptr, BCptr, ChannelSegments);
  if (verbose == 1) printf("Done.\n\n");
}
