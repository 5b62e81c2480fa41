/*
 * Flow joins the two stages here: the discharge pass fills it, and the pass that turns discharge
 * into depth reads it, so the discharge pass has to run first. Within a river the main channel is
 * the first segment and tributaries follow it. Discharge is therefore summed from the last segment
 * back, while the diffusive profile runs from the first segment on, because a tributary starts
 * from the level already stored where it joins. Depths go to the grid's H, except at a tributary's
 * junction cell, which keeps its own in the segment.
 */
#include "classic/channel_start.h"

#include <cmath>
#include <cstdio>

#include "classic/channels.h"
#include "input/rivers.h"
#include "input/timeseries.h"

namespace {

// Residual the head balance of the start profile accepts (m).
constexpr double kHeadTolerance = 1.5e-5;
// Doublings or halvings of the start depth, a factor of about 1.2e24 either way, before the search
// for a sign change gives up.
constexpr int kBracketCap = 80;
// A bracket starts one doubling wide, so about 40 halvings bring it to the relative width of 1e-12
// that ends the search earlier.
constexpr int kBisectionCap = 200;

// A missing series reads as 0. The argument at is a time for QVAR and HVAR, but a discharge for a
// rating.
double SeriesValue(const ChannelSegmentType& seg, int k, double at) {
  return (seg.series != nullptr && seg.series[k] != nullptr) ? InterpolateTimeSeries(seg.series[k], at) : 0.0;
}

// Normal depth of the cell's start discharge; a flat bed of the diffusive
// solver, which has none, takes the smallest slope of its segment (as its
// outfall does), kFlatSegmentSlope on a segment flat all along.
double NormalDepth(const ChannelSegmentType& seg, int k, double slope_root) {
  const double root = slope_root != 0.0 ? slope_root : SmallestSlopeRoot(seg, std::sqrt(kFlatSegmentSlope));
  return NormalArea(seg.Flow[k], root, seg.Mannings[k], seg.Width[k]) / seg.Width[k];
}

// A junction depth is kept out of H, where it would overwrite the depth of the channel that is
// joined.
void SetDepth(ChannelSegmentType* seg, bool tributary, int k, double depth, const Pars* Parptr, Arrays* Arrptr) {
  if (IsJunctionCell(*seg, tributary, k))
    seg->junction_depth = depth;
  else
    Arrptr->H[GridCell(*seg, k, Parptr->xsz)] = depth;
}

// Depth the main channel's downstream boundary sets at its last cell.
double DownstreamStartDepth(const ChannelSegmentType& seg, int s, const Arrays* Arrptr, const Pars* Parptr,
                            const Solver* Solverptr) {
  const int l = seg.cell_count - 1;
  const double bed = Arrptr->DEM[GridCell(seg, l, Parptr->xsz)];
  const int32_t code = seg.Q_Ident[l];
  const double normal = NormalDepth(seg, l, seg.slope_root[l]);
  double depth = normal;
  // A value below -0.999 means no slope was given, so normal depth on the channel's own slope
  // stays. A given slope of 0 falls back to the segment's smallest slope inside NormalDepth.
  if (code == QID_FREE && !(seg.Q_Val[l] < -0.999))
    depth = NormalDepth(seg, l, std::sqrt(seg.Q_Val[l]));
  else if (code == QID_HFIX)
    depth = seg.Q_Val[l] - bed;
  else if (code == QID_HVAR)
    depth = SeriesValue(seg, l, Solverptr->t) - bed;
  else if (code == QID_RATE)
    depth = SeriesValue(seg, l, seg.Flow[l]) - bed;  // the rating, read with the start discharge
  // A level of 9.5 over a bed of 10 gives -0.5 and is replaced by normal depth. The negated test
  // also catches NaN. Without a positive normal depth the cell starts dry.
  if (!(depth > 0.0) && normal > 0.0) {
    printf("WARNING: the downstream level of channel segment %d is not above its bed: it starts at normal depth.\n", s);
    depth = normal;
  }
  return std::fmax(depth, 0.0);
}

// A start depth stays within the banks: water above them would stand on
// the floodplain beside the channel, which starts dry.
double WithinBanks(const ChannelSegmentType& seg, int k, double bed, double depth, int* capped) {
  // With the bank at 12 and the bed at 10, a depth of 3 is cut to 2. A bank at or below the bed
  // sets no limit.
  const double bank = seg.BankZ[k] - bed;
  if (bank > 0.0 && depth > bank) {
    (*capped)++;
    return bank;
  }
  return depth;
}

void ReportCapped(int s, int capped) {
  if (capped > 0)
    printf("WARNING: the start depth of %d cell(s) of channel segment %d lies above the banks: those cells start "
           "bank-full.\n",
           capped, s);
}

// Divides by h, so callers pass only depths above 0. A velocity_heads of 0 leaves the plain water
// level z + h.
double Head(double z, double h, double Q, double w, double velocity_heads, double inv_2g) {
  const double V = Q / (w * h);
  return z + h + velocity_heads * V * V * inv_2g;
}

// Each pass upstream needs the bed and depth of the cell below it, carried in z1 and h1. Segments
// go in ascending order so that H at the joined cell is set before a tributary reads it.
void DiffusiveStart(const Pars* Parptr, Arrays* Arrptr, std::vector<ChannelSegmentType>* segments, RiverRange r,
                    const Solver* Solverptr) {
  const int xsz = Parptr->xsz;
  const double dyn = Solverptr->dynsw;
  for (int s = r.first; s < r.end; s++) {
    ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
    const bool tributary = s != r.first;
    const int l = seg.cell_count - 1;
    int capped = 0;
    // Depth and bed of the known cell downstream.
    double h1, z1;
    if (tributary) {
      const ChannelSegmentType& into = (*segments)[static_cast<size_t>(seg.target_segment)];
      const int c = GridCell(into, seg.target_point, xsz);
      z1 = seg.junction_bed;
      // The joined channel's level is measured from the tributary's own bed: a level of 12 over a
      // junction bed of 11 gives 1, over a bed of 13 gives 0.
      h1 = std::fmax(0.0, Arrptr->DEM[c] + Arrptr->H[c] - z1);
      seg.junction_depth = h1;
    } else {
      z1 = Arrptr->DEM[GridCell(seg, l, xsz)];
      // The foot's depth is the boundary's, above the banks or not.
      h1 = DownstreamStartDepth(seg, s, Arrptr, Parptr, Solverptr);
      Arrptr->H[GridCell(seg, l, xsz)] = h1;
    }
    for (int k = l - 1; k >= 0; k--) {
      const double Q1 = seg.Flow[k + 1], Q0 = seg.Flow[k];
      const double w1 = seg.Width[k + 1];
      const double z0 = Arrptr->DEM[GridCell(seg, k, xsz)];
      const double dx = seg.Chainage[k + 1] - seg.Chainage[k];
      double h0;
      // Without flow there is no friction or velocity head to balance, and a bed above the level
      // would have no solution. A level of 12 gives 0.5 over a bed of 11.5 and 0 over one of 12.4.
      if (Q0 == 0.0 && Q1 == 0.0) {
        h0 = std::fmax(0.0, z1 + h1 - z0);  // still water: a level pool
      } else {
        // A dry cell downstream counts with its bed as head and no friction, since both formulas
        // divide by its depth.
        const double E1 = h1 > 0.0 ? Head(z1, h1, Q1, w1, dyn, Solverptr->inv_2g) : z1;
        const double r1 = h1 > 0.0 ? Q1 * seg.Mannings[k + 1] / (w1 * std::pow(h1, 5.0 / 3.0)) : 0.0;
        const double start = h1 > 0.0 ? h1 : NormalDepth(seg, k, seg.slope_root[k]);
        if (!StandardStepDepth(E1, r1, dx, z0, Q0, seg.Mannings[k], seg.Width[k], dyn, Solverptr->inv_2g, start, &h0)) {
          h0 = NormalDepth(seg, k, seg.slope_root[k]);
          printf("WARNING: no start depth balances the energy heads at cell %d of channel segment %d: normal depth "
                 "used.\n",
                 k, s);
        }
      }
      // The limited depth is also the one carried upstream, so the next cell balances against the
      // bank-full level and not the higher one.
      h0 = WithinBanks(seg, k, z0, h0, &capped);
      Arrptr->H[GridCell(seg, k, xsz)] = h0;
      h1 = h0;
      z1 = z0;
    }
    ReportCapped(s, capped);
  }
}

}  // namespace

bool StandardStepDepth(double E1, double r1, double dx, double z, double Q, double n, double w,
                       double velocity_heads, double inv_2g, double start, double* depth) {
  // Friction is the mean of the squared slope roots at both ends times dx. For Q > 0 it grows as
  // h^(-10/3) towards h = 0, faster than the velocity head's h^(-2), so R turns positive there; at
  // large h the level makes it negative.
  auto R = [&](double h) {
    const double r0 = Q * n / (w * std::pow(h, 5.0 / 3.0));
    return dx * (r0 * r0 + r1 * r1) / 2.0 + E1 - Head(z, h, Q, w, velocity_heads, inv_2g);
  };
  // R > 0: the depth is too small.
  double lo = start > 0.0 ? start : 1e-3, hi = lo;
  double Rlo = R(lo);
  if (std::fabs(Rlo) <= kHeadTolerance) {
    *depth = lo;
    return true;
  }
  if (Rlo > 0.0) {
    int k = 0;
    // Moving lo up behind hi keeps the bracket one doubling wide: with R positive at 1 and 2 but
    // not at 4, it ends as 2 to 4.
    do {
      lo = hi;
      hi *= 2.0;
    } while (R(hi) > 0.0 && ++k < kBracketCap);
    if (R(hi) > 0.0) return false;
  } else {
    int k = 0;
    do {
      hi = lo;
      lo *= 0.5;
    } while (R(lo) < 0.0 && ++k < kBracketCap);
    // Still negative near h = 0 happens when Q is 0 and the bed lies above the head that arrives
    // from downstream.
    if (R(lo) < 0.0) return false;
  }
  for (int k = 0; k < kBisectionCap; k++) {
    const double mid = 0.5 * (lo + hi);
    const double Rm = R(mid);
    // The width test ends the search where rounding keeps the residual above the tolerance.
    if (std::fabs(Rm) <= kHeadTolerance || hi - lo <= 1e-12 * hi) {
      *depth = mid;
      return true;
    }
    if (Rm > 0.0)
      lo = mid;
    else
      hi = mid;
  }
  *depth = 0.5 * (lo + hi);
  return true;
}

void CalcChannelStartQ(std::vector<ChannelSegmentType>* segments, const std::vector<int>* rivers) {
  const int total = static_cast<int>(segments->size());
  for (int r = 0; r < RiverCount(rivers); r++) {
    const RiverRange range = RiverOf(rivers, r, total);
    // Descending order delivers a tributary's total before the segment it joins is summed. An
    // inflow of 5 at cell 0 and a tributary of 2 at cell 3 give flows 5, 5, 5, 7.
    for (int s = range.end - 1; s >= range.first; s--) {
      ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
      double sum = 0.0;
      for (int k = 0; k < seg.cell_count; k++) {
        const int32_t code = seg.Q_Ident[k];
        if (code == QID_QFIX || code == QID_TRIB) sum += seg.Q_Val[k];
        if (code == QID_QVAR) sum += SeriesValue(seg, k, 0.0);
        seg.Flow[k] = sum;
      }
      // Assigned, not added, so a repeated call does not build up the inflow. The main channel has
      // no target and is left out.
      if (s != range.first && seg.target_segment >= 0)
        (*segments)[static_cast<size_t>(seg.target_segment)].Q_Val[seg.target_point] = sum;
    }
  }
}

void SetChannelStartH(const Pars* Parptr, Arrays* Arrptr, std::vector<ChannelSegmentType>* segments,
                      const std::vector<int>* rivers) {
  const int total = static_cast<int>(segments->size());
  for (int r = 0; r < RiverCount(rivers); r++) {
    const RiverRange range = RiverOf(rivers, r, total);
    for (int s = range.first; s < range.end; s++) {
      ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
      for (int k = 0; k < seg.cell_count; k++) SetDepth(&seg, s != range.first, k, Parptr->ch_start_h, Parptr, Arrptr);
    }
  }
}

void SetChannelStartHfromQ(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                           std::vector<ChannelSegmentType>* segments, const Solver* Solverptr,
                           const std::vector<int>* rivers) {
  const int total = static_cast<int>(segments->size());
  for (int r = 0; r < RiverCount(rivers); r++) {
    const RiverRange range = RiverOf(rivers, r, total);
    if (Statesptr->diffusive == 1) {
      DiffusiveStart(Parptr, Arrptr, segments, range, Solverptr);
      continue;
    }
    // Normal depth needs no neighbour, so no order is required for it; the main channel comes last
    // and its depth stays where a tributary crosses the same grid cell.
    for (int s = range.end - 1; s >= range.first; s--) {
      ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
      const bool tributary = s != range.first;
      int capped = 0;
      for (int k = 0; k < seg.cell_count; k++) {
        double depth = NormalDepth(seg, k, seg.slope_root[k]);
        if (!IsJunctionCell(seg, tributary, k))
          depth = WithinBanks(seg, k, Arrptr->DEM[GridCell(seg, k, Parptr->xsz)], depth, &capped);
        SetDepth(&seg, tributary, k, depth, Parptr, Arrptr);
      }
      ReportCapped(s, capped);
    }
  }
}
