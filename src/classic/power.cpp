#include "classic/power.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

constexpr uint64_t kExponentBits = 0x7ff0000000000000ull;
constexpr uint64_t kMantissaBits = 0x000fffffffffffffull;

// The vectorised form covers 2^-200 < h < 2^200; the library takes the rest.
constexpr double kLowest = 0x1p-200, kHighest = 0x1p200;

// A value counts as certain when it lies at least this many units in the
// last place away from the midpoint between two doubles.  The library's pow
// is within 0.52 of a unit of the exact power (its rounding can go the
// other way only within 0.02 of a midpoint), and the form below is within
// 1e-5 of a unit.
constexpr double kMargin = 0.05;

// The form relies on each product and sum being rounded as written (and on
// fused multiply-adds where it asks for them), so the compiler may not fuse
// any itself.  It is compiled once for each vector width (see Candidates).
#define TIDEWELL_AS_WRITTEN __attribute__((optimize("fp-contract=off"), always_inline))

// a b = p + e exactly.
TIDEWELL_AS_WRITTEN inline void TwoProduct(double a, double b, double* p, double* e) {
  *p = a * b;
  *e = __builtin_fma(a, b, -*p);
}

// The exponent 10.0 / 3.0 is 10/3 + d with d = 2^-51 / 3, so
//   h^(10.0 / 3.0) = h^3 cbrt(h) (1 + d ln h)
// within a relative 1e-27.  cbrt(h) = h y^2 from y = h^(-1/3), found by
// Newton steps y := y (4 - h y^3) / 3 from a guess made from the exponent
// bits, then refined as c + (h - c^3) / (3 c^2) with the residual formed
// exactly; h^3 and the leading product are exact pairs; ln h (needed only
// to 1e-5) comes from the exponent and 2 atanh((m - 1) / (m + 1)) of the
// mantissa m.  The sum z + err is the value to about 1e-21, so z is the
// nearest double unless err is close to half a unit.  Entries whose flows
// is 0 get z = 1 and count as certain.
TIDEWELL_AS_WRITTEN inline void CandidateLoop(const double* h, const double* flows, int n,
                                              double* z, double* certain) {
  for (int t = 0; t < n; t++) {
    const bool in_range = (h[t] > kLowest) & (h[t] < kHighest);
    const double x = in_range ? h[t] : 1.0;
    const uint64_t b = Bits(x);
    // b / 3 to 1e-9, as b (1/4 + 1/16 + ... + 1/4^16).
    uint64_t third = b >> 2;
    third += third >> 2;
    third += third >> 4;
    third += third >> 8;
    third += third >> 16;
    double y = FromBits(0x553EF0FF289DD796ull - third);  // within 4% of x^(-1/3)
    for (int k = 0; k < 4; k++) y = y * (4.0 - x * (y * y * y)) * (1.0 / 3.0);
    const double c = x * (y * y);
    double c2, c2e, c3, c3e;
    TwoProduct(c, c, &c2, &c2e);
    TwoProduct(c, c2, &c3, &c3e);
    const double residual = ((x - c3) - c3e) - c * c2e;  // x - c^3
    const double dc = residual * (y * y) * (1.0 / 3.0);
    double x2, x2e, x3, x3e;
    TwoProduct(x, x, &x2, &x2e);
    TwoProduct(x, x2, &x3, &x3e);
    const double x3lo = x3e + x * x2e;

    double m = FromBits((b & kMantissaBits) | 0x3ff0000000000000ull);
    double e = FromBits(0x4330000000000000ull | (b >> 52)) - (0x1p52 + 1023.0);
    const bool high = m > 1.4142135623730951;  // then m / 2 and e + 1
    m *= high ? 0.5 : 1.0;
    e += high ? 1.0 : 0.0;
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    const double ln_x = e * 0.6931471805599453 + 2.0 * s * (1.0 + s2 * (1.0 / 3.0 + s2 * 0.2));
    constexpr double d = 0x1p-51 / 3.0;

    double p, pe;
    TwoProduct(x3, c, &p, &pe);
    const double lo = pe + (x3 * dc + x3lo * c) + p * (d * ln_x);
    const double sum = p + lo;
    const double err = lo - (sum - p);  // sum + err = p + lo exactly
    const double power_of_two = FromBits(Bits(sum) & kExponentBits);
    const double ulp = power_of_two * 0x1p-52;
    // Below a power of two the doubles lie closer: those are left out.
    const bool sure = in_range & (sum != power_of_two) & (std::fabs(err) < (0.5 - kMargin) * ulp);
    const bool flowing = flows[t] != 0.0;
    z[t] = flowing ? sum : 1.0;
    certain[t] = (sure | !flowing) ? 1.0 : 0.0;
  }
}

using CandidateForm = void (*)(const double*, const double*, int, double*, double*);

__attribute__((target("avx512f,avx512dq,avx512vl,fma"), optimize("fp-contract=off"))) void
Candidates512(const double* h, const double* flows, int n, double* z, double* certain) {
  CandidateLoop(h, flows, n, z, certain);
}

__attribute__((target("avx2,fma"), optimize("fp-contract=off"))) void Candidates256(
    const double* h, const double* flows, int n, double* z, double* certain) {
  CandidateLoop(h, flows, n, z, certain);
}

// The widest form the processor runs; none without FMA.
CandidateForm Candidates() {
  static const CandidateForm form = [] {
    const int width = VectorWidthClass();
    if (width == 2) return static_cast<CandidateForm>(Candidates512);
    if (width == 1 && __builtin_cpu_supports("fma"))
      return static_cast<CandidateForm>(Candidates256);
    return static_cast<CandidateForm>(nullptr);
  }();
  return form;
}

}  // namespace

int VectorWidthClass() {
  static const int width = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
      return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
  }();
  return width;
}

bool PowTenThirdsCandidates(const double* h, const double* flows, int n, double* z,
                            double* certain) {
  const CandidateForm form = Candidates();
  if (form == nullptr) return false;
  form(h, flows, n, z, certain);
  return true;
}

void PowTenThirdsRow(const double* h, const double* flows, int n, double* p) {
  constexpr int kChunk = 256;
  double certain[kChunk];
  int doubtful[kChunk];
  for (int start = 0; start < n; start += kChunk) {
    const int len = std::min(kChunk, n - start);
    const double* hs = h + start;
    const double* fs = flows + start;
    double* ps = p + start;
    if (!PowTenThirdsCandidates(hs, fs, len, ps, certain)) {
      for (int t = 0; t < len; t++) ps[t] = fs[t] != 0.0 ? std::pow(hs[t], 10.0 / 3.0) : 1.0;
      continue;
    }
    // The doubtful values are gathered without branches, then given to the library.
    int count = 0;
    for (int t = 0; t < len; t++) {
      doubtful[count] = t;
      count += certain[t] == 0.0;
    }
    for (int k = 0; k < count; k++) ps[doubtful[k]] = std::pow(hs[doubtful[k]], 10.0 / 3.0);
  }
}
