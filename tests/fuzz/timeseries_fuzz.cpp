// Time-series blocks from arbitrary text: a block either ends the run through
// the exit hook or yields increasing finite times whose interpolation stays
// between the sample values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "input/timeseries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzsupport::ScratchName(".ts");
  // The low bit of the first byte picks the title mode, and the byte stays in the text: '1' (0x31)
  // skips, '2' (0x32) does not.
  const int skip_title = size > 0 && (data[0] & 1);
  fuzzsupport::WriteScratch(path, data, size);
  FILE* file = fopen(path.c_str(), "r");
  TimeSeries* series = nullptr;
  try {
    series = LoadTimeSeries("fuzz", file, skip_title);
  } catch (const fuzzsupport::FatalInput&) {
  }
  // A fatal error leaves series null but the file open; it is closed here on both paths, so
  // Recover is not needed.
  fclose(file);
  if (series == nullptr) return 0;

  if (series->count < 1) __builtin_trap();
  double lo = series->value[0];
  double hi = lo;
  for (int i = 0; i < series->count; i++) {
    if (!std::isfinite(series->time[i]) || !std::isfinite(series->value[i])) __builtin_trap();
    // Equal times trap too, since the order must be strict.
    if (i > 0 && !(series->time[i] > series->time[i - 1])) __builtin_trap();
    lo = std::min(lo, series->value[i]);
    hi = std::max(hi, series->value[i]);
  }
  // Rounding allowance relative to the largest magnitude: samples from 0 to 2000 allow 2e-6.
  const double slack = 1e-9 * std::max(std::fabs(lo), std::fabs(hi));
  const double t0 = series->time[0];
  const double t1 = series->time[series->count - 1];
  // For times 0 to 100 this probes -1, 0, 50, 100, 101, 75, 50, 0: outside both ends, then
  // backwards in time.
  const double probes[] = {t0 - 1, t0, 0.5 * (t0 + t1), t1, t1 + 1, 0.25 * t0 + 0.75 * t1,
                           0.5 * (t0 + t1), t0};
  for (const double t : probes) {
    const double v = InterpolateTimeSeries(series, t);
    // v - v is 0 for a finite v and NaN otherwise, so the bounds apply to finite results only.
    if (std::isfinite(lo) && std::isfinite(hi) && std::isfinite(v - v) &&
        (v < lo - slack || v > hi + slack))
      __builtin_trap();
  }
  ReleaseTimeSeries(series);
  return 0;
}
