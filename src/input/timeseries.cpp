#include "input/timeseries.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/raster.h"
#include "input/textfile.h"
#include "core/memory.h"

namespace {

[[noreturn]] void SeriesFail(const char* format, const char* name) {
  printf(format, name);
  FatalExit(-1);
}

LineStatus ReadSeriesLine(FILE* file, char (&line)[kLineBufferSize], const char* name) {
  const LineStatus status = ReadLine(file, line);
  if (status == LineStatus::kTooLong) SeriesFail("Time Series line too long line %s\n", name);
  return status;
}

// Header "count unit": the count as "%i" reads it, then the unit word.
bool ParseHeader(const char* line, int* count, std::string* unit) {
  char* end = nullptr;
  errno = 0;
  const long n = strtol(line, &end, 0);
  if (end == line || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  *count = static_cast<int>(n);
  const std::vector<std::string> words = SplitWords(end);
  unit->assign(words.empty() ? "" : words[0]);
  return true;
}

// Seconds per unit of the time column; 0 for a word that names no unit.
double UnitScale(const std::string& unit) {
  if (SameWord(unit, "minutes") || SameWord(unit, "minute")) return 60.0;
  if (SameWord(unit, "hours") || SameWord(unit, "hour")) return 3600.0;
  if (SameWord(unit, "days") || SameWord(unit, "day")) return 86400.0;
  if (SameWord(unit, "seconds") || SameWord(unit, "second")) return 1.0;
  return 0.0;
}

TimeSeries* NewTimeSeries(const std::vector<double>& times, const std::vector<double>& values) {
  const size_t n = times.size();
  TimeSeries* series = static_cast<TimeSeries*>(memory_allocate(sizeof(TimeSeries)));
  series->count = static_cast<int32_t>(n);
  series->time = static_cast<double*>(memory_allocate(n * sizeof(double)));
  series->value = static_cast<double*>(memory_allocate(n * sizeof(double)));
  memcpy(series->time, times.data(), n * sizeof(double));
  memcpy(series->value, values.data(), n * sizeof(double));
  return series;
}

// A rate series of a file with a title line, its values divided by divisor.
TimeSeries* LoadRateSeries(const char* path, const char* label, double divisor, int verbose) {
  FILE* file = fopen_or_die(path, "r", label, verbose);
  TimeSeries* series = LoadTimeSeries(path, file, 1);
  fclose(file);
  for (int i = 0; i < series->count; i++) series->value[i] /= divisor;
  if (verbose == 1) printf("Done.\n\n");
  return series;
}

}  // namespace

void PrintUnknownUnit(const std::string& unit, const char* where) {
  printf("WARNING: Time Series unknown units '%s' expect 'seconds', 'minutes', 'hours', 'days' "
         "(use input as seconds): %s\n",
         unit.c_str(), where);
}

TimeSeries* LoadTimeSeries(const char* name, FILE* file, int skip_title) {
  SeriesUnit unit;
  TimeSeries* series = LoadTimeSeries(name, file, skip_title, &unit);
  if (!unit.known) PrintUnknownUnit(unit.word, name);
  return series;
}

TimeSeries* LoadTimeSeries(const char* name, FILE* file, int skip_title, SeriesUnit* unit_read) {
  char line[kLineBufferSize];
  int count = 0;
  std::string unit;
  bool header = false;
  bool first = true;
  while (ReadSeriesLine(file, line, name) == LineStatus::kLine) {
    const size_t length = StripLine(line);
    const bool title = first && skip_title == 1;
    first = false;
    if (title || length == 0 || line[0] == '#') continue;
    header = ParseHeader(line, &count, &unit);
    break;
  }
  // A series needs at least one sample.
  if (!header || count < 1) SeriesFail("Invalid Time Series %s\n", name);

  // Samples are gathered first, so a count far beyond the file allocates nothing.
  std::vector<double> times;
  std::vector<double> values;
  times.reserve(count < 4096 ? count : 4096);
  values.reserve(times.capacity());
  while (static_cast<int>(times.size()) < count) {
    if (ReadSeriesLine(file, line, name) == LineStatus::kEnd) {
      SeriesFail("Time Series 'count' is greater than the number of values in the file %s\n",
                 name);
    }
    const std::vector<std::string> words = SplitWords(line);
    if (line[0] == '#' || words.empty()) continue;
    double value = 0.0;
    double time = 0.0;
    if (words.size() < 2 || !ParseFiniteDouble(words[0], &value) || !ParseFiniteDouble(words[1], &time)) {
      SeriesFail("Invalid Time Series %s: a sample line needs a value and a time\n", name);
    }
    const double previous = times.empty() ? -1.0 : times.back();
    if (!(time > previous)) {
      SeriesFail("Time Series invalid time values - times should be in increasing order. %s\n",
                 name);
    }
    values.push_back(value);
    times.push_back(time);
  }

  // A word that names no unit leaves the times as written, in seconds.
  double scale = UnitScale(unit);
  unit_read->word = unit;
  unit_read->known = scale > 0.0;
  if (!unit_read->known) scale = 1.0;
  // Scaling may round neighbouring huge times together or past the largest double.
  for (size_t i = 0; i < times.size(); i++) {
    times[i] *= scale;
    if (!std::isfinite(times[i]) || (i > 0 && !(times[i] > times[i - 1])))
      SeriesFail("Time Series invalid time values - times should be in increasing order. %s\n",
                 name);
  }
  return NewTimeSeries(times, values);
}

void ReleaseTimeSeries(TimeSeries* series) {
  if (series == nullptr) return;
  memory_free(reinterpret_cast<void**>(&series->time));
  memory_free(reinterpret_cast<void**>(&series->value));
  memory_free(reinterpret_cast<void**>(&series));
}

// Linear interpolation between the samples that bracket t:
// v = f v[i] + (1 - f) v[i-1], f = (t - t[i-1]) / (t[i] - t[i-1]).
double InterpolateTimeSeries(const TimeSeries* series, double t) {
  const int last = series->count - 1;
  const double* time = series->time;
  const double* value = series->value;
  if (t < time[0]) return value[0];
  if (t >= time[last]) return value[last];
  // The first later sample closes the one interval with time[i-1] <= t < time[i].
  const int i = static_cast<int>(std::upper_bound(time + 1, time + last + 1, t) - time);
  if (i > last) return 0.0;  // a NaN time lies in no interval
  const double f = (t - time[i - 1]) / (time[i] - time[i - 1]);
  return f * value[i] + (1.0 - f) * value[i - 1];
}

void LoadRain(const Fnames* Fnameptr, Arrays* Arrptr, int verbose) {
  Arrptr->rain_series =
      LoadRateSeries(Fnameptr->rainfall, "Loading time varying rainfall", 3600000.0, verbose);
}

void LoadEvap(const Fnames* Fnameptr, Arrays* Arrptr, int verbose) {
  Arrptr->evap_series =
      LoadRateSeries(Fnameptr->evaporation, "Loading time varying evaporation", 86400000.0, verbose);
}
