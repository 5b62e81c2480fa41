// Time-series blocks: units, the header search, sample checks, interpolation
// (also from many threads at once), and the rainfall and evaporation files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "input/series_fixture.h"
#include "input/timeseries.h"

namespace {

using seriestest::StdoutToStderr;

// Reads one block from text written to a file; the file stays open.
struct Block {
  testutil::TempDir dir;
  FILE* file = nullptr;
  explicit Block(const std::string& text) {
    testutil::WriteFile(dir.File("ts.txt"), text);
    file = fopen(dir.File("ts.txt").c_str(), "r");
  }
  ~Block() { fclose(file); }
  TimeSeries* Load(int skip_title = 0) { return LoadTimeSeries("ts.txt", file, skip_title); }
};

std::vector<double> Times(const TimeSeries* s) { return {s->time, s->time + s->count}; }

TEST(SeriesUnits, UnitWordsScaleTimesOnly) {
  struct Case {
    const char* unit;
    double scale;
    bool warns;
  };
  const Case cases[] = {
      {"minutes", 60, false}, {"minute", 60, false},   {"HOURS", 3600, false},
      {"Hour", 3600, false},  {"days", 86400, false},  {"day", 86400, false},
      {"seconds", 1, false},  {"Second", 1, false},    {"secs", 1, true},
      {"", 1, true},
  };
  for (const Case& c : cases) {
    Block block(std::string("3 ") + c.unit + "\n0.5 0\n1.0 10\n2.0 20\n");
    testing::internal::CaptureStdout();
    TimeSeries* s = block.Load();
    const std::string out = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(Times(s), (std::vector<double>{0, 10 * c.scale, 20 * c.scale}));
    EXPECT_EQ(std::vector<double>(s->value, s->value + 3), (std::vector<double>{0.5, 1.0, 2.0}));
    EXPECT_EQ(out.find("Time Series unknown units") != std::string::npos, c.warns) << out;
    ReleaseTimeSeries(s);
  }
}

TEST(SeriesBlock, HeaderSearchSkipsCommentsAndTitleAndStopsAfterLastSample) {
  // Title that looks like a header, blank and comment lines, a comment among
  // the samples, then a line that belongs to whatever follows the block.
  Block block("2 hours\n\n# header next\n   \n2 seconds\n# first sample\n5 1\n7 3\nnext line\n");
  TimeSeries* s = block.Load(1);
  EXPECT_EQ(Times(s), (std::vector<double>{1, 3}));
  char rest[64];
  ASSERT_NE(fgets(rest, sizeof rest, block.file), nullptr);
  EXPECT_STREQ(rest, "next line\n");
  ReleaseTimeSeries(s);
}

TEST(SeriesInterpolation, HeldAtEndsLinearBetweenAndOrderIndependent) {
  Block block("3 minutes\n0.5 0\n1.0 10\n2.0 20\n");  // times 0, 600, 1200 s
  TimeSeries* s = block.Load();
  struct Step {
    double t;
    double value;
  };
  const Step steps[] = {
      {-5.0, 0.5},                      // before the first sample
      {300.0, 0.75},                    // halfway through the first interval
      {300.0, 0.75},                    // the same time again
      {900.0, 1.5},                     // next interval
      {100.0, 0.5 + 0.5 * 100 / 600.0}, // backward jump
      {1200.0, 2.0},                    // exactly the last time
      {1e9, 2.0},                       // after the last sample
      {600.0, 1.0},                     // exactly on an inner sample
      {0.0, 0.5},                       // exactly the first time
      {NAN, 0.0},                       // a NaN time lies in no interval
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.t);
    EXPECT_DOUBLE_EQ(InterpolateTimeSeries(s, step.t), step.value);
  }
  ReleaseTimeSeries(s);
}

TEST(SeriesInterpolation, SingleSampleIsConstant) {
  Block block("1 seconds\n4.0 10\n");
  TimeSeries* s = block.Load();
  for (double t : {-1.0, 0.0, 10.0, 50.0}) EXPECT_EQ(InterpolateTimeSeries(s, t), 4.0);
  ReleaseTimeSeries(s);
}

// The bracketing interval found by a walk over the samples, and the
// interpolation written out: the lookup must give these values bit for bit.
double WalkedValue(const std::vector<double>& time, const std::vector<double>& value, double t) {
  const size_t last = time.size() - 1;
  if (t < time[0]) return value[0];
  if (t >= time[last]) return value[last];
  for (size_t i = 1; i <= last; i++) {
    if (time[i - 1] <= t && t < time[i]) {
      const double f = (t - time[i - 1]) / (time[i] - time[i - 1]);
      return f * value[i] + (1.0 - f) * value[i - 1];
    }
  }
  return 0.0;
}

// Many threads evaluating one series at once, each in its own order of
// times, all get the values of the walk.
TEST(SeriesInterpolation, ThreadsEvaluatingOneSeriesAtOnceAgreeWithTheWalk) {
  std::vector<double> time, value;
  std::string text = "500 seconds\n";
  for (int k = 0; k < 500; k++) {
    time.push_back(k * 7.0 + (k % 3) * 0.25);
    value.push_back(std::sin(0.1 * k) * 3.0);
    text += std::to_string(value.back()) + " " + std::to_string(time.back()) + "\n";
  }
  Block block(text);
  TimeSeries* s = block.Load();
  // The loader keeps the digits written out; the walk reads the same samples.
  time.assign(s->time, s->time + s->count);
  value.assign(s->value, s->value + s->count);
  constexpr int kProbes = 20000;
  std::vector<double> probe(kProbes);
  for (int p = 0; p < kProbes; p++) probe[p] = -10.0 + p * (3600.0 / kProbes);
  constexpr int kThreads = 8;
  std::vector<int> mismatches(kThreads, 0);
#pragma omp parallel for num_threads(kThreads) schedule(static, 1)
  for (int thread = 0; thread < kThreads; thread++) {
    for (int n = 0; n < kProbes; n++) {
      // every thread walks the probes with its own stride, forwards and back
      const int p = (n * (2 * thread + 1)) % kProbes;
      const double t = thread % 2 == 0 ? probe[p] : probe[kProbes - 1 - p];
      const double v = InterpolateTimeSeries(s, t);
      const double walked = WalkedValue(time, value, t);
      if (memcmp(&v, &walked, sizeof v) != 0) mismatches[thread]++;
    }
  }
  for (int thread = 0; thread < kThreads; thread++) EXPECT_EQ(mismatches[thread], 0) << thread;
  ReleaseTimeSeries(s);
}

TEST(SeriesBlockDeathTest, MalformedBlocksEndTheRun) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::string too_long = "2 seconds\n1 0\n" + std::string(5000, '1') + " 5\n";
  const Case cases[] = {
      {"count beyond the file", "3 seconds\n1 0\n2 1\n", "'count' is greater than the number of values"},
      {"repeated time", "2 seconds\n1 0\n2 0\n", "times should be in increasing order"},
      {"time going back", "3 seconds\n1 0\n2 5\n3 4\n", "times should be in increasing order"},
      {"first time -1", "1 seconds\n1 -1\n", "times should be in increasing order"},
      {"times beyond doubles once in seconds", "2 days\n1 1e305\n2 2e305\n",
       "times should be in increasing order"},
      {"neighbouring times rounded together by the unit",
       "2 hours\n1 1.000000000000001e20\n2 1.0000000000000011e20\n",
       "times should be in increasing order"},
      {"indented comment as header", "  # notes\n1 seconds\n1 0\n", "Invalid Time Series ts.txt"},
      {"no header", "\n# only comments\n", "Invalid Time Series ts.txt"},
      {"count -1", "-1 seconds\n1 0\n", "Invalid Time Series ts.txt"},
      {"count 0", "0 seconds\n", "Invalid Time Series ts.txt"},
      {"one number on a sample line", "2 seconds\n1 0\n5\n", "Invalid Time Series ts.txt"},
      {"text for a time", "1 seconds\n1 noon\n", "Invalid Time Series ts.txt"},
      {"not a number time", "1 seconds\n1 nan\n", "Invalid Time Series ts.txt"},
      {"over-long sample line", too_long, "Time Series line too long line ts.txt"},
      {"over-long header line", std::string(5000, ' ') + "1 seconds\n1 0\n", "Time Series line too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block block(c.text);
    EXPECT_EXIT(
        {
          StdoutToStderr();
          block.Load();
        },
        testing::ExitedWithCode(255), c.message);
  }
}

TEST(SeriesRates, RainAndEvaporationBecomeMetresPerSecond) {
  testutil::TempDir dir;
  // Title line, then a block: 36 mm/h and 8.64 mm/day.
  testutil::WriteFile(dir.File("rain.txt"), "rain for the test\n2 hours\n36 0\n0 1\n");
  testutil::WriteFile(dir.File("evap.txt"), "evaporation\n1 days\n8.64 0\n");
  Fnames names{};
  seriestest::SetName(names.rainfall, dir.File("rain.txt"));
  seriestest::SetName(names.evaporation, dir.File("evap.txt"));
  Arrays arrays{};
  LoadRain(&names, &arrays, 0);
  LoadEvap(&names, &arrays, 0);
  ASSERT_NE(arrays.rain_series, nullptr);
  EXPECT_DOUBLE_EQ(arrays.rain_series->value[0], 1.0e-5);  // 0.036 m in 3600 s
  EXPECT_EQ(arrays.rain_series->value[1], 0.0);
  EXPECT_EQ(arrays.rain_series->time[1], 3600.0);
  EXPECT_DOUBLE_EQ(arrays.evap_series->value[0], 1.0e-7);  // 0.00864 m in 86400 s
  ReleaseTimeSeries(arrays.rain_series);
  ReleaseTimeSeries(arrays.evap_series);
}

TEST(SeriesRatesDeathTest, MissingRainfallFileEndsTheRun) {
  Fnames names{};
  seriestest::SetName(names.rainfall, "/nonexistent/rain.txt");
  Arrays arrays{};
  EXPECT_EXIT(LoadRain(&names, &arrays, 0), testing::ExitedWithCode(255),
              "ERROR: Loading time varying rainfall. Aborting.\t/nonexistent/rain.txt");
}

}  // namespace
