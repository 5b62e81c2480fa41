// The vectorised power of the inertial friction term against the library's.
#include "classic/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every flowing entry gets exactly pow(h, 10.0 / 3.0), the others 1: depths
// over many orders of magnitude, values whose power lies close to a rounding
// boundary (the library rounds these two the other way from the exact
// power), powers of two, rows that are not a multiple of a vector, and
// values outside the vectorised range.
TEST(PowTenThirdsRow, EqualsTheLibraryPowBitForBit) {
  std::mt19937_64 random(28);
  std::uniform_real_distribution<double> exponent(-14.0, 12.0);
  std::vector<double> h;
  for (int k = 0; k < 200000; k++) h.push_back(std::exp2(exponent(random)));
  for (double x : {0x1.5502e1f97cd4ep+1, 0x1.f3765fa3808a2p-12, 0.001, 0.5, 1.0, 2.0, 8.0, 0x1p-60,
                   0x1p60, 1e-310, 0.0, 1e100, 1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    h.push_back(x);
  for (int len : {static_cast<int>(h.size()), 1, 3, 257}) {
    std::vector<double> flows(len), p(len, -1.0);
    for (int t = 0; t < len; t++) flows[t] = (t % 7 == 3) ? 0.0 : 1.0;
    PowTenThirdsRow(h.data() + (h.size() - len), flows.data(), len, p.data());
    int different = 0;
    for (int t = 0; t < len; t++) {
      const double x = h[h.size() - len + t];
      const double expected = flows[t] != 0.0 ? std::pow(x, 10.0 / 3.0) : 1.0;
      if (!SameBits(p[t], expected) && different++ < 5)
        ADD_FAILURE() << "h = " << std::hexfloat << x << ": " << p[t] << ", pow " << expected;
    }
    EXPECT_EQ(different, 0) << len;
  }
}

// Most values are decided by the vectorised form itself (where the
// processor has it): only those near a rounding boundary go to the library.
TEST(PowTenThirdsCandidates, DecidesMostValues) {
  std::vector<double> h(4096), flows(4096, 1.0), z(4096), certain(4096);
  for (int t = 0; t < 4096; t++) h[t] = 0.01 + 0.001 * t;
  if (!PowTenThirdsCandidates(h.data(), flows.data(), 4096, z.data(), certain.data()))
    GTEST_SKIP() << "no AVX2 and FMA";
  int decided = 0;
  for (int t = 0; t < 4096; t++) {
    if (certain[t] == 0.0) continue;
    decided++;
    EXPECT_TRUE(SameBits(z[t], std::pow(h[t], 10.0 / 3.0))) << h[t];
  }
  EXPECT_GT(decided, 4096 * 8 / 10);
}

}  // namespace
