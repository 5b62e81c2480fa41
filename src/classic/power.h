// The power h^(10/3) of the inertial friction term, for a row of faces.
#pragma once

// The widest vectors the processor has: 2 for AVX-512 (F, DQ and VL), 1 for
// AVX2, else 0; probed once.
int VectorWidthClass();

// p[t] = pow(h[t], 10.0 / 3.0) where flows[t] is not 0, else 1; bit for bit
// the library's pow.  Where the processor has AVX2 and FMA, most values come
// from a vectorised form that is accurate far beyond the last bit, and the
// library decides only the few that lie close to a rounding boundary.
void PowTenThirdsRow(const double* h, const double* flows, int n, double* p);

// The vectorised form alone, for the entries where flows is not 0: z[t]
// close to h[t]^(10.0 / 3.0), and certain[t] 1 where z[t] is the double
// nearest to it by a clear margin (so equals the library's pow), else 0;
// the other entries get z[t] = 1, certain[t] = 1.  False (and nothing
// written) without AVX2 and FMA.
bool PowTenThirdsCandidates(const double* h, const double* flows, int n, double* z,
                            double* certain);
