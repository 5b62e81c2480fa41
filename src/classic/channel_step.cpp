#include "classic/channel_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "classic/channel_diffusive.h"
#include "classic/channel_kinematic.h"
#include "classic/channels.h"
#include "classic/faces.h"
#include "classic/porosity.h"
#include "core/fatal.h"
#include "core/geometry.h"
#include "core/memory.h"
#include "core/threads.h"
#include "input/timeseries.h"
#include "output/profiles.h"

namespace {

using RiverSolver = void (*)(const ChannelStepData&, RiverRange, RiverResult*);

int SegmentCount(const std::vector<ChannelSegmentType>* segments) { return static_cast<int>(segments->size()); }

// Whether each segment is the main channel of its river.
std::vector<bool> MainChannels(const std::vector<ChannelSegmentType>* segments, const std::vector<int>* rivers) {
  std::vector<bool> main(segments->size(), false);
  for (int r = 0; r < RiverCount(rivers); r++) {
    const RiverRange range = RiverOf(rivers, r, SegmentCount(segments));
    if (range.first < range.end) main[static_cast<size_t>(range.first)] = true;
  }
  return main;
}

double* ZeroDoubles(int n) { return memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(n)); }

// Every tributary joins a cell of an earlier segment of its own river.
void CheckJunctions(const std::vector<ChannelSegmentType>* segments, const std::vector<int>* rivers) {
  for (int r = 0; r < RiverCount(rivers); r++) {
    const RiverRange range = RiverOf(rivers, r, SegmentCount(segments));
    for (int s = range.first + 1; s < range.end; s++) {
      const ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
      const int t = seg.target_segment;
      if (t < range.first || t >= s || seg.target_point < 0 ||
          seg.target_point >= (*segments)[static_cast<size_t>(t)].cell_count)
        FatalError("river channel segment %d joins no cell of an earlier segment of its river. Aborting.\n", s);
    }
  }
}

// The last entry that crosses a grid cell (a tributary's last cell aside)
// is the one the floodplain meets there.
void AssignOwners(const Pars* Parptr, std::vector<ChannelSegmentType>* segments, const std::vector<bool>& main) {
  const int64_t cells = CellCount(Parptr);
  std::vector<std::pair<int, int>> claim(static_cast<size_t>(cells), {-1, -1});
  for (int s = 0; s < SegmentCount(segments); s++) {
    ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
    for (int k = 0; k < seg.cell_count; k++) {
      seg.owner[k] = 0;
      if (IsJunctionCell(seg, !main[static_cast<size_t>(s)], k)) continue;
      const int c = GridCell(seg, k, Parptr->xsz);
      std::pair<int, int>& was = claim[static_cast<size_t>(c)];
      if (was.first >= 0) {
        (*segments)[static_cast<size_t>(was.first)].owner[was.second] = 0;
        printf("WARNING: channel segment %d (cell %d) and segment %d (cell %d) both cross the grid cell at column %d, "
               "row %d: the floodplain exchanges water with segment %d there.\n",
               was.first, was.second, s, k, seg.ChanX[k], seg.ChanY[k], s);
      }
      was = {s, k};
      seg.owner[k] = 1;
    }
  }
}

// Cell k stores water over the spacing upstream of it (kinematic), or over
// half of each interval it bounds (diffusive).
void SetStorageLengths(const States* Statesptr, ChannelSegmentType* seg) {
  const int n = seg->cell_count;
  const double* x = seg->spacing;
  for (int k = 0; k < n; k++) {
    if (Statesptr->diffusive == 1)
      seg->storage_length[k] = 0.5 * ((k > 0 ? x[k - 1] : 0.0) + (k < n - 1 ? x[k] : 0.0));
    else
      seg->storage_length[k] = k > 0 ? x[k - 1] : x[0];
  }
}

// Water the floodplain routines (rain, point sources, routing) added to the
// depth of cell c since the cell was last given shown_depth, booked as they
// book it.
double AddedSinceShown(int c, double shown_depth, const Pars* Parptr, const Arrays* Arrptr) {
  return StoredVolume(c, Arrptr->H[c], Parptr, Arrptr) - StoredVolume(c, shown_depth, Parptr, Arrptr);
}

// Floodplain water that entered owner cell k since the last channel step.
double PendingWater(const ChannelSegmentType& seg, int k, const Pars* Parptr, const Arrays* Arrptr) {
  return seg.exchange[k] + AddedSinceShown(GridCell(seg, k, Parptr->xsz), seg.shown_depth[k], Parptr, Arrptr);
}

// Water cell k of a segment stores at the depth the last channel step left.
double StoredAtChannelDepth(const Model* m, const ChannelSegmentType& seg, int k) {
  const CellStorage store = StorageOf(m->states, m->pars, m->arrays, seg, k);
  return seg.storage_length[k] * Storage(store, seg.channel_depth[k] * seg.Width[k]);
}

// Water owner cell k of a segment holds until the next channel step: its
// storage at the channel depth and what entered it since.
double HeldWater(const Model* m, const ChannelSegmentType& seg, int k) {
  return StoredAtChannelDepth(m, seg, k) + PendingWater(seg, k, m->pars, m->arrays);
}

// After a channel step every owner cell shows the depth the step left.
void ShowChannelDepths(const Model* m) {
  for (ChannelSegmentType& seg : *m->channels)
    for (int k = 0; k < seg.cell_count; k++)
      if (seg.owner[k] == 1) seg.shown_depth[k] = m->arrays->H[GridCell(seg, k, m->pars->xsz)];
}

// Depth at which cell k of a segment stores V (m3) over its storage length:
// S(A) = V / L inverted, A = S below the bank, A = (S + r A_bank) / (1 + r)
// above it.
double DepthHolding(const Model* m, const ChannelSegmentType& seg, int k, double V) {
  if (!(seg.storage_length[k] > 0.0)) return seg.channel_depth[k];
  const CellStorage store = StorageOf(m->states, m->pars, m->arrays, seg, k);
  const double S = std::max(0.0, V) / seg.storage_length[k];
  const double A = S > store.bank_area ? (S + store.overbank_ratio * store.bank_area) / (1.0 + store.overbank_ratio) : S;
  return A / seg.Width[k];
}

// Values of time series at one time, each series looked up once.
struct SeriesAtTime {
  double t;
  std::vector<std::pair<const TimeSeries*, double>> known;
  double Of(const TimeSeries* series) {
    if (series == nullptr) return 0.0;
    for (const auto& k : known)
      if (k.first == series) return k.second;
    known.emplace_back(series, InterpolateTimeSeries(series, t));
    return known.back().second;
  }
};

TimeSeries* SeriesOf(const ChannelSegmentType& seg, int k) { return seg.series != nullptr ? seg.series[k] : nullptr; }

// The inputs of every segment for a step of dt, on the calling thread; the
// water pending exchange is taken.
std::vector<SegmentInputs> GatherInputs(const Model* m, double dt) {
  std::vector<ChannelSegmentType>& segs = *m->channels;
  const Pars* Parptr = m->pars;
  const Arrays* Arrptr = m->arrays;
  const std::vector<bool> main = MainChannels(m->channels, m->rivers);
  SeriesAtTime at{m->solver->t, {}};
  std::vector<SegmentInputs> inputs(segs.size());
  for (size_t s = 0; s < segs.size(); s++) {
    ChannelSegmentType& seg = segs[s];
    SegmentInputs& in = inputs[s];
    const int n = seg.cell_count;
    in.point.assign(static_cast<size_t>(n), 0.0);
    in.lateral.assign(static_cast<size_t>(n), 0.0);
    in.upstream = 0.0;
    for (int k = 0; k < n; k++) {
      const int32_t code = seg.Q_Ident[k];
      // Tributary inflows are read by the solvers, once the tributary has
      // delivered them in this step.
      double q = 0.0;
      if (code == QID_QFIX) q = seg.Q_Val[k];
      if (code == QID_QVAR) q = at.Of(SeriesOf(seg, k));
      if (k == 0)
        in.upstream = q;
      else
        in.point[k] = q;
      if (seg.owner[k] == 1) in.lateral[k] = PendingWater(seg, k, Parptr, Arrptr) / dt;
      seg.exchange[k] = 0.0;
    }
    in.downstream = QID_FREE;
    in.level = 0.0;
    in.rating = nullptr;
    in.free_slope = seg.slope_root[n - 1] * seg.slope_root[n - 1];
    in.free_root = seg.slope_root[n - 1];
    if (!main[s]) continue;
    const int l = n - 1;
    const int32_t code = seg.Q_Ident[l];
    if (!HasDownstreamCode(code)) continue;  // FREE with the channel slope
    in.downstream = code;
    if (code == QID_FREE && !(seg.Q_Val[l] < -0.999)) {
      in.free_slope = seg.Q_Val[l];
      in.free_root = std::sqrt(seg.Q_Val[l]);
    }
    if (code == QID_HFIX) in.level = seg.Q_Val[l];
    if (code == QID_HVAR) in.level = at.Of(SeriesOf(seg, l));
    // A rating of level against discharge is read by the solver with the
    // discharge it solves for.
    if (code == QID_RATE) in.rating = SeriesOf(seg, l);
  }
  return inputs;
}

// Warnings a channel step can give again at every step are counted per
// segment, on the calling thread in river order, so that what is said does
// not depend on the thread count.
using StepCount = int64_t ChannelSegmentType::*;
using FirstTime = double ChannelSegmentType::*;

int64_t TotalSteps(const std::vector<ChannelSegmentType>& segments, StepCount count) {
  int64_t total = 0;
  for (const ChannelSegmentType& seg : segments) total += seg.*count;
  return total;
}

// Counts a step of segment s at time t; true when it is the first step the
// run counts for any segment (the one to be said).
bool CountStep(std::vector<ChannelSegmentType>* segments, int s, double t, StepCount count, FirstTime first) {
  const bool first_of_run = TotalSteps(*segments, count) == 0;
  ChannelSegmentType& seg = (*segments)[static_cast<size_t>(s)];
  if (seg.*count == 0) seg.*first = t;
  seg.*count += 1;
  return first_of_run;
}

// The total of a counted warning, with the count of each segment that had
// it and the time of the first; nothing when none had it.
void SayTotal(const std::vector<ChannelSegmentType>& segments, StepCount count, FirstTime first, const char* what,
              const char* after) {
  const int64_t total = TotalSteps(segments, count);
  if (total == 0) return;
  std::string each;
  double earliest = 0.0;
  bool seen = false;
  for (size_t s = 0; s < segments.size(); s++) {
    const ChannelSegmentType& seg = segments[s];
    if (seg.*count == 0) continue;
    each += (each.empty() ? "channel " : ", channel ") + std::to_string(s) + ": " + std::to_string(seg.*count);
    if (!seen || seg.*first < earliest) earliest = seg.*first;
    seen = true;
  }
  printf("WARNING: %s: %lld times in all (%s), the first at t=%.3lf%s.\n", what, static_cast<long long>(total),
         each.c_str(), earliest, after);
}

// Solver.Hds: the depth of the last cell of the first river's main channel.
void SetDownstreamDepth(const Model* m) {
  const RiverRange first = RiverOf(m->rivers, 0, SegmentCount(m->channels));
  if (first.first < first.end) {
    const ChannelSegmentType& main = (*m->channels)[static_cast<size_t>(first.first)];
    m->solver->Hds = m->arrays->H[GridCell(main, main.cell_count - 1, m->pars->xsz)];
  }
}

// Solves every river, each river on the next free thread of a team of at
// most one thread per river (one river: the calling thread alone); what a
// river returns is combined in river order on the calling thread.
void SolveRivers(double dt, const Model* m, RiverSolver solve, bool diffusive) {
  if (!(dt > 0.0)) return;
  const std::vector<SegmentInputs> inputs = GatherInputs(m, dt);
  const ChannelStepData data{dt, m->states, m->pars, m->solver, m->arrays, m->channels, &inputs};
  const int rivers = RiverCount(m->rivers);
  const int segments = SegmentCount(m->channels);
  std::vector<RiverResult> results(static_cast<size_t>(rivers));
  RunOnThreads(ThreadsForWork(rivers, 1), [&] {
#pragma omp for schedule(dynamic, 1)
    for (int r = 0; r < rivers; r++) {
      const RiverRange range = RiverOf(m->rivers, r, segments);
      if (range.first < range.end) solve(data, range, &results[static_cast<size_t>(r)]);
    }
  });
  ShowChannelDepths(m);
  double inflow = 0.0, outflow = 0.0, shortfall = 0.0;
  const double t = m->solver->t;
  for (const RiverResult& r : results) {
    inflow += r.inflow;
    outflow += r.outflow;
    shortfall += r.shortfall;
    for (const int s : r.unconverged)
      if (diffusive && CountStep(m->channels, s, t, &ChannelSegmentType::limited_steps,
                                 &ChannelSegmentType::first_limited_t))
        printf("WARNING: Max iterations exceeded diffusive channel at t=%.3lf in channel %i. (later steps that take "
               "the last pass are counted and their total given at the end of the run)\n",
               t, s);
    for (const int s : r.kinematic)
      if (CountStep(m->channels, s, t, &ChannelSegmentType::kinematic_steps, &ChannelSegmentType::first_kinematic_t))
        printf("WARNING: diffusive channel %i did not converge at t=%.3lf in the shortest sub-step: that sub-step "
               "followed the kinematic rule. (later ones are counted and their total given at the end of the run)\n",
               s, t);
  }
  // The rates of the last floodplain step now hold the channels' rates of
  // the step just booked.
  BoundCs* BCptr = m->bcs;
  BCptr->channel_Qout = outflow;
  BCptr->channel_Qshort = shortfall;
  BCptr->vol_in += dt * inflow;
  BCptr->vol_out += dt * outflow;
  BCptr->Qin = BCptr->floodplain_Qin + inflow;
  BCptr->Qout = BCptr->floodplain_Qout + outflow;
  SetDownstreamDepth(m);
}

}  // namespace

void PrepareChannels(const States* Statesptr, const Pars* Parptr, std::vector<ChannelSegmentType>* segments,
                     const std::vector<int>* rivers, int verbose) {
  if (Statesptr->channels != 1) return;
  CheckJunctions(segments, rivers);
  const std::vector<bool> main = MainChannels(segments, rivers);
  for (size_t s = 0; s < segments->size(); s++) {
    ChannelSegmentType& seg = (*segments)[s];
    const int n = seg.cell_count;
    if (seg.channel_depth == nullptr) seg.channel_depth = ZeroDoubles(n);
    if (seg.exchange == nullptr) seg.exchange = ZeroDoubles(n);
    if (seg.storage_length == nullptr) seg.storage_length = ZeroDoubles(n);
    if (seg.owner == nullptr) seg.owner = memory_allocate_int_legacy(static_cast<uint64_t>(n));
    if (seg.shown_depth == nullptr) seg.shown_depth = ZeroDoubles(n);
    SetStorageLengths(Statesptr, &seg);
    if (Statesptr->diffusive == 1 && main[s] && !HasDownstreamCode(seg.Q_Ident[n - 1]))
      printf("\nWARNING: Channel %i has no d/s BC using FREE with channel slope\n", static_cast<int>(s));
  }
  AssignOwners(Parptr, segments, main);
}

void StartChannels(const Model* m) {
  if (m->states->channels != 1) return;
  const bool fresh = m->solver->restored != 1;
  if (fresh) {
    m->solver->channel_counter = 0;
    m->solver->channel_last_t = m->solver->t;
    // Until the first channel step reports it.
    SetDownstreamDepth(m);
  }
  const std::vector<bool> main = MainChannels(m->channels, m->rivers);
  for (size_t s = 0; s < m->channels->size(); s++) {
    ChannelSegmentType& seg = (*m->channels)[s];
    for (int k = 0; k < seg.cell_count; k++) {
      const double h = m->arrays->H[GridCell(seg, k, m->pars->xsz)];
      seg.shown_depth[k] = h;
      if (!fresh) continue;
      seg.channel_depth[k] = IsJunctionCell(seg, !main[s], k) ? seg.junction_depth : h;
      seg.exchange[k] = 0.0;
    }
  }
}

void LimitChannelDraw(const Model* m) {
  if (m->states->channels != 1) return;
  const double dt = m->solver->Tstep;
  const int xsz = m->pars->xsz;
  Arrays* A = m->arrays;
  for (const ChannelSegmentType& seg : *m->channels) {
    for (int k = 0; k < seg.cell_count; k++) {
      if (seg.owner[k] != 1) continue;
      const CellFaces f = FacesOf(seg.ChanX[k], seg.ChanY[k], xsz);
      const double out = (std::max(-A->Qx[f.left], 0.0) + std::max(A->Qx[f.right], 0.0) +
                          std::max(-A->Qy[f.top], 0.0) + std::max(A->Qy[f.bottom], 0.0)) *
                         dt;
      const double held = HeldWater(m, seg, k);
      if (!(out > held)) continue;
      const double factor = held > 0.0 ? held / out : 0.0;
      if (A->Qx[f.left] < 0.0) A->Qx[f.left] *= factor;
      if (A->Qx[f.right] > 0.0) A->Qx[f.right] *= factor;
      if (A->Qy[f.top] < 0.0) A->Qy[f.top] *= factor;
      if (A->Qy[f.bottom] > 0.0) A->Qy[f.bottom] *= factor;
    }
  }
}

void GatherChannelExchange(const Model* m) {
  if (m->states->channels != 1) return;
  const double dt = m->solver->Tstep;
  const int xsz = m->pars->xsz;
  Arrays* A = m->arrays;
  for (ChannelSegmentType& seg : *m->channels) {
    for (int k = 0; k < seg.cell_count; k++) {
      if (seg.owner[k] != 1) continue;
      const int c = GridCell(seg, k, xsz);
      seg.exchange[k] += NetInflow(A, FacesOf(seg.ChanX[k], seg.ChanY[k], xsz)) * dt;
      seg.exchange[k] += AddedSinceShown(c, seg.shown_depth[k], m->pars, A);
      // The floodplain meets the level of the water the cell now holds.
      A->H[c] = DepthHolding(m, seg, k, StoredAtChannelDepth(m, seg, k) + seg.exchange[k]);
      seg.shown_depth[k] = A->H[c];
    }
  }
}

void ChannelStep(const Model* m) {
  if (m->states->channels != 1) return;
  Solver* v = m->solver;
  v->channel_counter += 1;
  if (v->channel_counter < v->ts_multiple) return;
  const double dt = v->t - v->channel_last_t;
  if (m->states->diffusive == 1)
    ChannelQ_Diff(dt, m);
  else
    ChannelQ(dt, m);
  v->channel_last_t = v->t;
  v->channel_counter = 0;
}

void ReportChannelWarnings(const Model* m) {
  if (m->states->channels != 1 || m->channels == nullptr) return;
  SayTotal(*m->channels, &ChannelSegmentType::limited_steps, &ChannelSegmentType::first_limited_t,
           "Max iterations exceeded diffusive channel", "");
  SayTotal(*m->channels, &ChannelSegmentType::kinematic_steps, &ChannelSegmentType::first_kinematic_t,
           "diffusive channel did not converge in the shortest sub-step", "; those sub-steps followed the kinematic rule");
}

void ChannelQ(double dt, const Model* m) { SolveRivers(dt, m, KinematicRiver, false); }

void ChannelQ_Diff(double dt, const Model* m) { SolveRivers(dt, m, DiffusiveRiver, true); }

double ChannelVolume(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                     const std::vector<ChannelSegmentType>* segments) {
  if (Statesptr->channels != 1 || segments == nullptr) return 0.0;
  const int xsz = Parptr->xsz;
  double volume = 0.0;
  for (const ChannelSegmentType& seg : *segments) {
    for (int k = 0; k < seg.cell_count; k++) {
      const int c = GridCell(seg, k, xsz);
      if (seg.channel_depth == nullptr) {
        // Channels not set up for the channel step: the cell's depth over
        // its spacing, and above the bank over the rest of the cell.
        const double h = Arrptr->H[c];
        volume += seg.Width[k] * seg.spacing[k] * h;
        const double e = Arrptr->DEM[c] + h - seg.BankZ[k];
        if (Statesptr->overbank_storage == 1 && e > 0.0 && Parptr->dx > seg.Width[k])
          volume += seg.spacing[k] * e * (Parptr->dx - seg.Width[k]);
        continue;
      }
      const CellStorage store = StorageOf(Statesptr, Parptr, Arrptr, seg, k);
      volume += seg.storage_length[k] * Storage(store, seg.channel_depth[k] * seg.Width[k]);
      if (seg.owner[k] == 1) volume += PendingWater(seg, k, Parptr, Arrptr);
    }
  }
  return volume;
}

void WriteProfiles(const Model* m, int number, const char* suffix) {
  if (m->states->profiles != 1 || m->states->channels != 1) return;
  const std::vector<int> all{SegmentCount(m->channels)};
  const std::vector<int>* rivers = (m->rivers != nullptr && !m->rivers->empty()) ? m->rivers : &all;
  write_profile(m->names->output_root, number, suffix, m->states, m->channels->data(), SegmentCount(m->channels),
                m->arrays, m->pars, rivers);
}
