// Channel geometry of the sub-grid path: channel classes, bed and bank-full
// depth of every channel cell, and the one volume/depth pair every reader uses.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/records.h"
#include "input/sgcfiles.h"

enum ChannelShape : int32_t {
  SGC_RECTANGULAR = 1,
  SGC_EXPONENT = 2,
  SGC_RIGHT_TRIANGLE = 3,
  SGC_TRIANGLE = 4,
  SGC_PARABOLIC = 5,
  SGC_WIDE = 6,
  SGC_TRAPEZOIDAL = 7
};

// Exponent e of the in-channel volume law V = c y^e (y depth above the bed).
double VolumeExponent(int32_t type, double sl);

// Width of the water surface at the bank over the channel width: the
// triangles' volume law (V = 0.5 W Lc y) stores the water over half the
// width; every other class over the whole width at the bank.
inline double SurfaceShare(int32_t type) {
  return type == SGC_RIGHT_TRIANGLE || type == SGC_TRIANGLE ? 0.5 : 1.0;
}

// Depth that sets the time step in a channel cell holding water y above its
// bed (bank-full depth d, volume law V = c y^e, surface share s).  The
// channel flows carry water as a rectangle of the full width W and depth y,
// but the cell stores it over the surface width the volume law gives below
// the bank, T = dV/dy / Lc = s W (y / d)^(e - 1); a long wave then travels
// at sqrt(g W y / T), as in a rectangle of depth y W / T.  Above the bank
// of a narrow channel (the water spreads over the cell) and in a rectangle,
// the depth itself; a wide channel keeps its volume law above the bank,
// where the depth itself is the smaller bound.  Water no deeper than the
// depth threshold thr does not flow and counts with its own depth.  For
// e > 2 (shape exponent below 1) y W / T grows as y falls, and so the steps
// shrink while such a channel fills.
inline double StepDepth(double y, double d, double e, double s, int wide, double thr) {
  if ((wide == 0 && !(y < d)) || !(y > thr) || (e == 1.0 && s == 1.0)) return y;
  const double share = e == 1.0 ? s : s * std::pow(y / d, e - 1.0);
  const double depth = y / share;
  return depth > y ? depth : y;
}

// Cell volume at depth y above the bed (0 for y <= 0).  In the channel (y <= d, or a wide
// channel): c y^e; above the bank of a channel narrower than the cell: Vb + (y - d) A.
inline double ChannelVolume(double y, double c, double e, double d, double Vb, double A, int wide) {
  if (!(y > 0.0)) return 0.0;
  if (wide != 0 || y <= d) return e == 1.0 ? c * y : c * std::pow(y, e);
  return Vb + (y - d) * A;
}

// Exact inverse of ChannelVolume: V <= 0 gives 0; V < Vb or wide: (V/c)^(1/e); else
// d + (V - Vb)/A.
inline double ChannelDepth(double V, double c, double e, double d, double Vb, double A, int wide) {
  if (!(V > 0.0)) return 0.0;
  if (wide != 0 || V < Vb) return e == 1.0 ? V / c : std::pow(V / c, 1.0 / e);
  return d + (V - Vb) / A;
}

// Bed, bank-full depth, width and volume law of every channel cell, with the load checks.
void CalcSGCz(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Arrays* Arrptr,
              SGCprams* SGCptr, const SGCOptionalRasters* optional, int verbose);

// Start volumes of every cell from the start depths (0 on a dry start).
void SubGridStartVolumes(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                         const SGCprams* SGCptr);
