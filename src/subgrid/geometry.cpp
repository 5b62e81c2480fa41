#include "subgrid/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/geometry.h"
#include "core/memory.h"

namespace {

// Where the classes came from, for the messages of the class checks.
const char* ClassSource(const Fnames* Fnameptr, const States* Statesptr) {
  return Statesptr->SGCchangroup == 1 ? Fnameptr->SGCchanprams : "the SGCchan, SGCs and SGCm keywords";
}

void ReplaceByDefaultClass(const Pars* Parptr, SGCprams* SGCptr) {
  memory_free_legacy(&SGCptr->type);
  double** fields[] = {&SGCptr->p, &SGCptr->r, &SGCptr->sl, &SGCptr->m, &SGCptr->a, &SGCptr->n};
  for (double** f : fields) memory_free_legacy(f);
  SGCptr->count = 1;
  SGCptr->type = memory_allocate_int_legacy(1);
  for (double** f : fields) *f = memory_allocate_numeric_legacy(1);
  SGCptr->type[0] = Parptr->SGCchan;
  SGCptr->p[0] = Parptr->SGCp;
  SGCptr->r[0] = Parptr->SGCr;
  SGCptr->sl[0] = Parptr->SGCs;
  SGCptr->n[0] = Parptr->SGCn;
  SGCptr->m[0] = Parptr->SGCm;
  SGCptr->a[0] = Parptr->SGCa;
}

// A class whose shape the geometry cannot build, or whose channel length
// would be 0 (so that the time step becomes 0), ends the run.
void CheckClasses(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr, const SGCprams* SGCptr) {
  const char* source = ClassSource(Fnameptr, Statesptr);
  for (int32_t k = 0; k < SGCptr->count; k++) {
    const int32_t type = SGCptr->type[k];
    const double values[] = {SGCptr->p[k], SGCptr->r[k], SGCptr->sl[k], SGCptr->n[k], SGCptr->m[k], SGCptr->a[k]};
    for (const double v : values)
      if (!std::isfinite(v))
        FatalError("channel class %d has a coefficient that is not a finite number. Aborting.\t%s\n", k, source);
    if (type < SGC_RECTANGULAR || type > SGC_WIDE)
      FatalError("channel class %d has shape type %d; the types are 1 to 6 (type 7, trapezoidal, is not "
                 "available). Aborting.\t%s\n", k, type, source);
    if (type == SGC_EXPONENT && !(SGCptr->sl[k] > 0.0))
      FatalError("channel class %d of shape type 2 has the shape exponent sl = %g; it must be greater than 0. "
                 "Aborting.\t%s\n", k, SGCptr->sl[k], source);
    if (!(SGCptr->m[k] > 0.0))
      FatalError("channel class %d has the meander coefficient m = %g; it must be greater than 0. Aborting.\t%s\n",
                 k, SGCptr->m[k], source);
  }
  if (!(Parptr->SGCm > 0.0))
    FatalError("the meander coefficient SGCm = %g must be greater than 0. Aborting.\n", Parptr->SGCm);
}

// Every group value must name a class of the channel parameter file.
void CheckGroups(const Fnames* Fnameptr, const Pars* Parptr, const Arrays* Arrptr, const SGCprams* SGCptr) {
  for (int32_t j = 0; j < Parptr->ysz; j++)
    for (int32_t i = 0; i < Parptr->xsz; i++) {
      const int32_t k = Arrptr->sgc_group[CellIndex(i, j, Parptr->xsz)];
      if (k >= SGCptr->count)
        FatalError("channel group %d of cell (%d,%d) is not below the %d classes of the channel parameter file "
                   "%s. Aborting.\t%s\n", k, i, j, SGCptr->count, Fnameptr->SGCchanprams, Fnameptr->SGCchangroup);
    }
}

// The coefficients of one class.
struct ChannelClass {
  int32_t type;
  double p, r, sl, m, a;
};

ChannelClass ClassOf(const SGCprams* SGCptr, int32_t k) {
  return {SGCptr->type[k], SGCptr->p[k], SGCptr->r[k], SGCptr->sl[k], SGCptr->m[k], SGCptr->a[k]};
}

bool HasChannel(const Pars* Parptr, const Arrays* Arrptr, int32_t i, int32_t j) {
  return Arrptr->SGCwidth[CellIndex(i, j, Parptr->xsz)] > 0.0;
}

// Straight length G of the channel through the cell: half a cell towards
// every side where the channel goes on (a neighbour with a channel, or the
// domain edge), then Lc = m max(G, min(dx, dy)), limited so that the channel
// covers no more than the cell.
double ChannelLength(const Pars* Parptr, const Arrays* Arrptr, int32_t i, int32_t j, double m) {
  const int64_t c = CellIndex(i, j, Parptr->xsz);
  const double dx = Arrptr->cell_dx[c], dy = Arrptr->cell_dy[c], W = Arrptr->SGCwidth[c];
  double G = 0.0;
  if (i == 0 || HasChannel(Parptr, Arrptr, i - 1, j)) G += 0.5 * dx;
  if (i == Parptr->xsz - 1 || HasChannel(Parptr, Arrptr, i + 1, j)) G += 0.5 * dx;
  if (j == 0 || HasChannel(Parptr, Arrptr, i, j - 1)) G += 0.5 * dy;
  if (j == Parptr->ysz - 1 || HasChannel(Parptr, Arrptr, i, j + 1)) G += 0.5 * dy;
  double Lc = std::max(G, std::min(dx, dy)) * m;
  const double area = Arrptr->cell_areas[c];
  if (W < std::max(dx, dy) && area < W * Lc) Lc = area / W;
  return Lc;
}

// Bed elevation b of a channel cell with bank e and terrain z: from the bed
// raster, from the bank-full depth (SGCbfh_mode) or area (SGCA_mode), or by
// hydraulic geometry d = r X^p (X catchment area when above 0, else width);
// always at least 1 cm below the terrain.
double BedElevation(const States* Statesptr, const ChannelClass& k, double e, double z, double W, double a,
                    const double* bed, double nodata) {
  const double lowest = z - 0.01;
  if (bed != nullptr && std::fabs(*bed - nodata) >= 1e-5) return std::min(*bed, lowest);
  if (Statesptr->SGCbfh_mode == 1) return std::min(e - k.p, lowest);
  if (Statesptr->SGCA_mode == 1) return std::min(e - k.p / W, lowest);
  const double X = a > 0.0 ? a : W;
  return std::min(e - k.r * std::pow(X, k.p), lowest);
}

// Volume law V = c y^e below the bank and the bank-full volume of one
// channel cell; types 3 and 4 widen the channel to the terrain level.
void SetVolumeLaw(const ChannelClass& k, double Lc, double e, double z, double b, int32_t i, int32_t j,
                  Arrays* Arrptr, int64_t c) {
  const double d = z - b;
  double W = Arrptr->SGCwidth[c];
  double coef = 0.0;
  switch (k.type) {
    case SGC_RECTANGULAR:
    case SGC_WIDE:
      coef = W * Lc;
      break;
    case SGC_EXPONENT:
      coef = k.sl * W * Lc * std::pow(d, -1.0 / k.sl) / (k.sl + 1.0);
      break;
    case SGC_RIGHT_TRIANGLE:
    case SGC_TRIANGLE: {
      // Side slope k of the banks from the width at the lower of bank and terrain.
      const double rise = std::min(e, z) - b;
      if (!(rise > 0.0))
        FatalError("the channel of cell (%d,%d) has its bank %g not above its bed %g; a triangular channel "
                   "needs a positive depth. Aborting.\n", i, j, std::min(e, z), b);
      const double slope = k.type == SGC_RIGHT_TRIANGLE ? W / rise : W / (2.0 * rise);
      if (z > e) W = k.type == SGC_RIGHT_TRIANGLE ? (z - b) * slope : 2.0 * (z - b) * slope;
      Arrptr->SGCwidth[c] = W;
      coef = 0.5 * Lc * W;
      break;
    }
    case SGC_PARABOLIC:
      coef = 2.0 * W * Lc / (3.0 * std::sqrt(d));
      break;
  }
  Arrptr->sgc_volume_coef[c] = coef;
  Arrptr->sgc_bankfull_volume[c] = coef * std::pow(d, VolumeExponent(k.type, k.sl));
}

}  // namespace

double VolumeExponent(int32_t type, double sl) {
  if (type == SGC_EXPONENT) return 1.0 + 1.0 / sl;
  if (type == SGC_PARABOLIC) return 1.5;
  return 1.0;
}

void CalcSGCz(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Arrays* Arrptr, SGCprams* SGCptr,
              const SGCOptionalRasters* optional, int verbose) {
  const bool groups = Statesptr->SGCchangroup == 1;
  if (groups && Statesptr->SGCchanprams == 0)
    FatalError("a channel-group raster needs a channel parameter file (SGCchanprams). Aborting.\t%s\n",
               Fnameptr->SGCchangroup);
  if (!groups) ReplaceByDefaultClass(Parptr, SGCptr);
  CheckClasses(Fnameptr, Statesptr, Parptr, SGCptr);
  if (groups) CheckGroups(Fnameptr, Parptr, Arrptr, SGCptr);

  for (int32_t k = 0; k < SGCptr->count; k++) SGCptr->n[k] *= SGCptr->n[k];
  Parptr->SGCm = std::min(1.0, Parptr->SGCm);

  const double* bed = Statesptr->SGCbed == 1 ? optional->bed : nullptr;
  const double* cat_area = Statesptr->SGCcat_area == 1 ? optional->cat_area : nullptr;
  ChannelClass k = ClassOf(SGCptr, 0);
  for (int32_t j = 0; j < Parptr->ysz; j++) {
    for (int32_t i = 0; i < Parptr->xsz; i++) {
      const int64_t c = CellIndex(i, j, Parptr->xsz);
      if (groups) {
        k = ClassOf(SGCptr, Arrptr->sgc_group[c]);
        Parptr->SGCm = std::min(k.m, Parptr->SGCm);
      }
      const double a = cat_area != nullptr ? cat_area[c] : k.a;
      const double z = Arrptr->DEM[c];
      const double W = Arrptr->SGCwidth[c];
      if (!(W > 0.0) || z == kWallElevation) {
        Arrptr->sgc_bed[c] = z;
        continue;
      }
      const double Lc = ChannelLength(Parptr, Arrptr, i, j, k.m);
      const double e = Arrptr->sgc_bed[c];
      const double b = BedElevation(Statesptr, k, e, z, W, a, bed != nullptr ? &bed[c] : nullptr, optional->nodata);
      Arrptr->sgc_bed[c] = b;
      Arrptr->sgc_bankfull[c] = z - b;
      SetVolumeLaw(k, Lc, e, z, b, i, j, Arrptr, c);
    }
  }
  if (verbose == 1) printf("SGC calc z done.\n");
}

void SubGridStartVolumes(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr, const SGCprams* SGCptr) {
  for (int32_t j = 0; j < Parptr->ysz; j++) {
    // Every cell of a row has the size of the row's first cell, as in the update.
    const int64_t first = CellIndex(0, j, Parptr->xsz);
    const double area = Arrptr->cell_areas[first];
    const double wide_width = 0.5 * (Arrptr->cell_dx[first] + Arrptr->cell_dy[first]);
    for (int32_t i = 0; i < Parptr->xsz; i++) {
      const int64_t c = first + i;
      const int32_t group = Arrptr->sgc_group[c];
      const double e = VolumeExponent(SGCptr->type[group], SGCptr->sl[group]);
      const int wide = Arrptr->SGCwidth[c] >= wide_width ? 1 : 0;
      Arrptr->sgc_volume[c] = ChannelVolume(Arrptr->H[c], Arrptr->sgc_volume_coef[c], e, Arrptr->sgc_bankfull[c],
                                            Arrptr->sgc_bankfull_volume[c], area, wide);
    }
  }
}
