// A cube root that the compiler can vectorise: the face kernels take one per
// face and step, and the library's cbrt is a call in a loop.
#pragma once

#include <cstdint>
#include <cstring>

// Cube root of x > 0, within 1e-15 of the exact root (a few units in the last
// place).
// A first guess from the exponent bits (a third of the high word plus the
// bias, good to 1/32), then three Halley steps t (t^3 + 2x) / (2 t^3 + x),
// each of which cubes the relative error.  Values below 1e-290 are taken as
// 1e-290 (their roots, about 1e-97, only ever divide a discharge into 0).
inline double CubeRoot(double x) {
  x = x < 1e-290 ? 1e-290 : x;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t high = bits >> 32;
  const uint64_t guess = (((high * 0x55555556ull) >> 32) + 0x2a9f7893ull) << 32;
  double t;
  std::memcpy(&t, &guess, sizeof t);
  for (int k = 0; k < 3; k++) {
    const double t3 = t * t * t;
    t = t * (t3 + 2.0 * x) / (2.0 * t3 + x);
  }
  return t;
}

// x^(4/3) as the cube root of x^4.
inline double Pow43(double x) { return CubeRoot(x * x * x * x); }
