#include "subgrid/weirs.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/memory.h"
#include "core/threads.h"
#include "subgrid/cells.h"
#include "subgrid/cuberoot.h"
#include "subgrid/geometry.h"

namespace {

// Upper end of the bridge blend (ratio of the flow depth above the
// floodplain to the opening height) for a modular limit at or below 1,
// which leaves no depth range for it: the customary limit.
constexpr double kPlainTransitionEnd = 1.5;

template <typename T>
T* Allocate(int64_t n) {
  return static_cast<T*>(memory_allocate(static_cast<uint64_t>(n) * sizeof(T)));
}

int32_t RoundUpTo8(int32_t n) { return (n + 7) / 8 * 8; }

inline void Widen(ColumnRange* range, int32_t c) {
  if (c < range->first) range->first = c;
  if (c + 1 > range->end) range->end = c + 1;
}

// One structure face: the first cell (i, j) and the second cell east of it
// (along x) or below it.
struct StructureFace {
  int32_t w;
  int32_t i, j;
  bool along_x;
  int32_t second_i() const { return along_x ? i + 1 : i; }
  int32_t second_j() const { return along_x ? j : j + 1; }
};

// The structure on the face east of cell (i, j) (along_x) or below it, -1 none.
int32_t StructureOnFace(const Arrays* Arrptr, int32_t xsz, int32_t i, int32_t j, bool along_x) {
  const int64_t stride = static_cast<int64_t>(xsz) + 1;
  return along_x ? Arrptr->weir_id_x[j * stride + i + 1] : Arrptr->weir_id_y[(j + 1) * stride + i];
}

// The sub-grid flows beyond the two cells of a face: the face west of (or
// above) the first cell and the face east of (or below) the second cell.
void ChannelFlowsBeside(const StructureFace& f, int32_t S, const int32_t* face_flow_x,
                        const int32_t* face_flow_y, int32_t* before, int32_t* after) {
  const int64_t row = static_cast<int64_t>(f.j) * S;
  if (f.along_x) {
    *before = face_flow_x[row + f.i];
    *after = face_flow_x[row + f.i + 2];
  } else {
    *before = face_flow_y[row + f.i];
    *after = face_flow_y[row + 2 * static_cast<int64_t>(S) + f.i];
  }
}

// A bridge needs a channel reach leading to it on each side, an opening
// above both floodplain surfaces and a width.
void CheckBridge(const StructureFace& f, int32_t xsz, int32_t S, const int32_t* face_flow_x,
                 const int32_t* face_flow_y, const Arrays* Arrptr) {
  const char* axis = f.along_x ? "x" : "y";
  int32_t before = -1, after = -1;
  ChannelFlowsBeside(f, S, face_flow_x, face_flow_y, &before, &after);
  if (before == -1 || after == -1)
    FatalError(
        "Invalid bridge cell: bridge %d on the %s face between cells (%d,%d) and (%d,%d) must have sub "
        "grid flows on either side. Aborting.\n",
        f.w, axis, f.i, f.j, f.second_i(), f.second_j());
  const double za = Arrptr->DEM[f.i + static_cast<int64_t>(f.j) * xsz];
  const double zb = Arrptr->DEM[f.second_i() + static_cast<int64_t>(f.second_j()) * xsz];
  const double soffit = Arrptr->weir_crest[f.w];
  if (!(soffit > std::max(za, zb)))
    FatalError(
        "bridge %d on the %s face between cells (%d,%d) and (%d,%d) has its soffit (%.3lf m) at or below "
        "the floodplain (%.3lf m). Aborting.\n",
        f.w, axis, f.i, f.j, f.second_i(), f.second_j(), soffit, std::max(za, zb));
  if (!(Arrptr->weir_width[f.w] > 0.0))
    FatalError("bridge %d on the %s face between cells (%d,%d) and (%d,%d) has no width. Aborting.\n", f.w,
               axis, f.i, f.j, f.second_i(), f.second_j());
}

void AllocateWeir(int64_t n, WeirLayout* layout) {
  const int32_t count = layout->count;
  layout->row_list_x = Allocate<int32_t>(n);
  layout->row_list_y = Allocate<int32_t>(n);
  layout->flow_q = Allocate<double>(count);
  layout->first_cell = Allocate<int32_t>(count);
  layout->gn2 = Allocate<double>(count);
  layout->channel_length = Allocate<double>(count);
  layout->channel_q = Allocate<double>(count);
  layout->channel_flow = Allocate<int32_t>(2 * static_cast<int64_t>(count));
  layout->crest_volume = Allocate<double>(2 * static_cast<int64_t>(count));
  layout->opening_width = Allocate<double>(count);
  layout->opening_gn2 = Allocate<double>(count);
  layout->max_speed = Allocate<double>(count);
  layout->calc_fails = Allocate<int64_t>(count);
  layout->first_fail_t = Allocate<double>(count);
  layout->fails_said = false;
  AllocateSubGridCellInfo(2 * count, &layout->cells);
  // Structures of the other kind, or replaced on their face, are never
  // listed; their entries stay at these values.
  for (int32_t w = 0; w < count; w++) {
    layout->flow_q[w] = 0.0;
    layout->first_cell[w] = -1;
    layout->gn2[w] = 0.0;
    layout->channel_length[w] = 0.0;
    layout->channel_q[w] = 0.0;
    layout->channel_flow[2 * w] = layout->channel_flow[2 * w + 1] = -1;
    layout->crest_volume[2 * w] = layout->crest_volume[2 * w + 1] = 0.0;
    layout->opening_width[w] = layout->opening_gn2[w] = layout->max_speed[w] = 0.0;
    layout->calc_fails[w] = 0;
    layout->first_fail_t[w] = 0.0;
  }
}

// Volume of cell entry e of a cell list with its water at level z (0 when z
// lies below its bed).
double VolumeAtLevel(const SubGridCellInfo* c, int64_t e, double z) {
  const double d = c->bankfull_depth[e];
  return ChannelVolume(z - (c->DEM[e] - d), c->volume_coef[e], c->volume_exponent[e], d, c->bankfull_volume[e],
                       c->row_area[e], c->wide[e]);
}

double FloodplainManning(const Pars* Parptr, const Arrays* Arrptr, int64_t c) {
  return Arrptr->manning != nullptr ? Arrptr->manning[c] : Parptr->fpfric;
}

// Fills the entries of structure f (the k-th of its row and axis).
void FillStructure(const StructureFace& f, int32_t k, int32_t S, const int32_t* face_flow_x,
                   const int32_t* face_flow_y, double g, const Pars* Parptr, const Arrays* Arrptr,
                   const SGCprams* SGCptr, WeirLayout* layout) {
  const int32_t xsz = Parptr->xsz, w = f.w;
  const int64_t row = static_cast<int64_t>(f.j) * S;
  (f.along_x ? layout->row_list_x : layout->row_list_y)[static_cast<int64_t>(f.j) * layout->row_stride + k] = w;
  layout->first_cell[w] = static_cast<int32_t>(row + f.i);
  const int64_t classic_face = f.along_x ? static_cast<int64_t>(f.j) * (xsz + 1) + f.i + 1
                                         : static_cast<int64_t>(f.j + 1) * (xsz + 1) + f.i;
  // The hot start's channel discharge, all of it in the channel.
  layout->flow_q[w] = (f.along_x ? Arrptr->Qcx : Arrptr->Qcy)[classic_face];
  layout->channel_q[w] = layout->flow_q[w];
  ChannelFlowsBeside(f, S, face_flow_x, face_flow_y, &layout->channel_flow[2 * w], &layout->channel_flow[2 * w + 1]);
  const int64_t a = f.i + static_cast<int64_t>(f.j) * xsz;
  const int64_t b = f.second_i() + static_cast<int64_t>(f.second_j()) * xsz;
  const int32_t ga = Arrptr->sgc_group[a], gb = Arrptr->sgc_group[b];
  // SGCprams.n holds n squared.
  layout->gn2[w] = 0.5 * g * (SGCptr->n[ga] + SGCptr->n[gb]);
  const int64_t first = static_cast<int64_t>(f.j) * xsz;
  const double along = f.along_x ? Arrptr->cell_dx[first] : Arrptr->cell_dy[first];
  layout->channel_length[w] = 0.5 * along * (SGCptr->m[ga] + SGCptr->m[gb]);
  CopyToSubGridCellInfo(S, 2 * w, f.i, f.j, &layout->cells, Parptr, Arrptr, SGCptr);
  CopyToSubGridCellInfo(S, 2 * w + 1, f.second_i(), f.second_j(), &layout->cells, Parptr, Arrptr, SGCptr);
  for (int64_t e = 2 * static_cast<int64_t>(w); e < 2 * static_cast<int64_t>(w) + 2; e++)
    layout->crest_volume[e] = VolumeAtLevel(&layout->cells, e, layout->crest[w]);
  // The opening of a bridge above the floodplain lies beside the channel
  // strip, which the channel under the deck carries, and within the face;
  // its bed is the floodplain's, so it is at least as rough as the plain
  // face (n the mean of the two cells' n).
  const double face_width = f.along_x ? Arrptr->cell_dy[first] : Arrptr->cell_dx[first];
  const double opening = std::min(layout->width[w], face_width) - NarrowerChannel(&layout->cells, w).width;
  layout->opening_width[w] = opening > 0.0 ? opening : 0.0;
  const double n = 0.5 * (FloodplainManning(Parptr, Arrptr, a) + FloodplainManning(Parptr, Arrptr, b));
  layout->opening_gn2[w] = std::max(layout->gn2[w], g * n * n);
}

// Local inertia through a section of area A and hydraulic radius R:
//   Q = (q0 - g dt A S) / (1 + dt gn2 |q0| / (R^(4/3) A)),
// |Q| no larger than max_froude sqrt(g R) A.
inline double InertialQ(double q0, double A, double R, double S, double gn2, double g, double dt,
                        double max_froude) {
  double Q = (q0 - g * dt * A * S) / (1.0 + dt * gn2 * std::fabs(q0) / (Pow43(R) * A));
  const double Qmax = std::sqrt(g * R) * max_froude * A;
  if (!(Qmax > std::fabs(Q))) Q = std::copysign(Qmax, Q);
  return Q;
}

// Weir discharge for upstream head hu > 0 and downstream head hd above the
// crest: free, Cd W hu^1.5, while hd / hu is below the modular limit m;
// drowned, Cd W hu sqrt(hu - hd) / sqrt(m), from there on.
inline double WeirDischarge(double hu, double hd, double Cd, double W, double m) {
  if (m > hd / hu) return Cd * W * hu * std::sqrt(hu);
  return Cd * W * hu * std::sqrt(hu - hd) / std::sqrt(m);
}

// Depth of the channel section under bridge w for water at level y: above
// the higher of the two beds, no higher than the soffit.
inline double ChannelDepthUnderDeck(const WeirLayout* L, int32_t w, double y) {
  const double bed = HigherBed(&L->cells, w);
  const double top = L->crest[w] - bed;
  const double hc = y - bed;
  return hc < top ? hc : top;
}

// The discharge of the channel under a bridge: the section of the narrower
// channel (the second on a tie), A = w hc, R = A / (w + 2 min(hc, d)), hc
// above the higher bed and capped at the soffit, over the channel length
// across the face; its inertia state is the channel part of the bridge's
// last discharge.
double ChannelPartQ(const WeirLayout* L, int32_t w, double ya, double yb, const BridgeStep* st) {
  const double hc = ChannelDepthUnderDeck(L, w, ya > yb ? ya : yb);
  if (!(hc > st->thr)) return 0.0;
  const ChannelSection section = NarrowerChannel(&L->cells, w);
  const double A = section.width * hc;
  const double R = A / (section.width + 2.0 * (hc < section.bankfull ? hc : section.bankfull));
  const double S = (yb - ya) / L->channel_length[w];
  return InertialQ(L->channel_q[w], A, R, S, L->gn2[w], st->g, st->dt, st->max_froude);
}

// Orifice flow under the deck, Cd W ho sqrt(2g (dy + uc^2 / 2g)), with the
// approach velocity uc of the channel reach leading to the upstream cell.
double OrificeQ(const WeirLayout* L, int32_t w, double ho, double ya, double yb, double ha, double hb,
                const BridgeStep* st, const SubGridState* state) {
  const SubGridCellInfo* c = &L->cells;
  const int64_t ea = 2 * static_cast<int64_t>(w), eb = ea + 1;
  const double two_g = st->g + st->g;
  const double CdWho = L->Cd[w] * L->opening_width[w] * ho;
  const bool a_upstream = ya > yb;
  const int64_t e = a_upstream ? ea : eb;
  const double du = (a_upstream ? ha : hb) + c->bankfull_depth[e];
  const double Ac = du * c->SGCwidth[e];
  const double uc = Ac > 0.0 ? state->flow_q[L->channel_flow[e]] / Ac : 0.0;
  const double head = (a_upstream ? ya - yb : yb - ya) + uc * uc / two_g;
  const double Q = CdWho * std::sqrt(two_g * head);
  return a_upstream ? Q : -Q;
}

}  // namespace

void InitWeirStructure(int32_t kind, WeirLayout* layout, int32_t ysz, int32_t xsz, int32_t S,
                       const int32_t* face_flow_x, const int32_t* face_flow_y, double g,
                       const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                       const SGCprams* SGCptr, int verbose) {
  layout->row_count_x = Allocate<int32_t>(ysz);
  layout->row_count_y = Allocate<int32_t>(ysz);
  std::fill(layout->row_count_x, layout->row_count_x + ysz, 0);
  std::fill(layout->row_count_y, layout->row_count_y + ysz, 0);
  layout->row_stride = 0;
  layout->count = 0;
  if (Statesptr->weirs != 1) return;

  if (verbose == 1) printf("Init Weir...\t");
  layout->count = Arrptr->weir_count;
  layout->crest = Arrptr->weir_crest;
  layout->Cd = Arrptr->weir_cd;
  layout->modular_limit = Arrptr->weir_modular_limit;
  layout->width = Arrptr->weir_width;
  layout->direction = Arrptr->weir_direction;
  layout->kind = Arrptr->weir_kind;
  if (verbose == 1) printf("\n");

  // Counting, listing and checking the bridges, on one thread: a bad bridge
  // ends the run here, before any parallel work.
  int32_t most = 0;
  for (int pass = 0; pass < 2; pass++) {
    const bool along_x = pass == 0;
    const int32_t rows = along_x ? ysz : ysz - 1;
    const int32_t cols = along_x ? xsz - 1 : xsz;
    int32_t* counts = along_x ? layout->row_count_x : layout->row_count_y;
    for (int32_t j = 0; j < rows; j++) {
      for (int32_t i = 0; i < cols; i++) {
        const int32_t w = StructureOnFace(Arrptr, xsz, i, j, along_x);
        if (w < 0 || layout->kind[w] != kind) continue;
        counts[j]++;
        if (verbose == 1) {
          if (kind == WT_BRIDGE)
            printf("Bridge [%d] (%s) (%d,%d)\n", w, along_x ? "x" : "y", i, j);
          else
            printf("Weir [%d] (%s) (%d,%d) %d\n", w, along_x ? "x" : "y", i, j, layout->direction[w]);
        }
        if (kind == WT_BRIDGE) CheckBridge(StructureFace{w, i, j, along_x}, xsz, S, face_flow_x, face_flow_y, Arrptr);
      }
      most = std::max(most, counts[j]);
    }
  }
  layout->row_stride = RoundUpTo8(most);
  AllocateWeir(static_cast<int64_t>(ysz) * layout->row_stride, layout);

  int32_t listed = 0;
  RunOnThreads(ThreadsForCells(static_cast<int64_t>(xsz) * ysz), [&] {
#pragma omp for schedule(static) reduction(+ : listed)
    for (int32_t j = 0; j < ysz; j++) {
      for (int pass = 0; pass < 2; pass++) {
        const bool along_x = pass == 0;
        if (!along_x && j >= ysz - 1) continue;
        const int32_t cols = along_x ? xsz - 1 : xsz;
        int32_t k = 0;
        for (int32_t i = 0; i < cols; i++) {
          const int32_t w = StructureOnFace(Arrptr, xsz, i, j, along_x);
          if (w < 0 || layout->kind[w] != kind) continue;
          FillStructure(StructureFace{w, i, j, along_x}, k++, S, face_flow_x, face_flow_y, g, Parptr, Arrptr,
                        SGCptr, layout);
          listed++;
        }
      }
    }
  });
  if (verbose == 1 && listed > 0) printf(kind == WT_BRIDGE ? "Bridges: %d\n" : "Weirs: %d\n", listed);
}

double CalcWeirQ(const WeirLayout* weirs, int64_t a, int64_t b, int32_t w, double thr, double dt,
                 const double* h, const double* volume, WetDryRowBound* bounds, int32_t forward,
                 int32_t backward) {
  const SubGridCellInfo* c = &weirs->cells;
  const int64_t ea = 2 * static_cast<int64_t>(w), eb = ea + 1;
  const double ha = h[a], hb = h[b];
  const double da = c->bankfull_depth[ea], db = c->bankfull_depth[eb];
  if (!(ha + da > thr) && !(hb + db > thr)) return 0.0;
  const double ya = c->DEM[ea] + ha, yb = c->DEM[eb] + hb;
  const double crest = weirs->crest[w], Cd = weirs->Cd[w], W = weirs->width[w], m = weirs->modular_limit[w];
  const int32_t one_way = weirs->direction[w];
  double Q = 0.0;
  if (ya > yb) {
    if (!(ya > crest) || !(ha + da > 0.0) || !(one_way == DIR_NONE || one_way == forward)) return 0.0;
    Q = WeirDischarge(ya - crest, yb - crest, Cd, W, m);
  } else if (yb > ya) {
    if (!(yb > crest) || !(hb + db > 0.0) || !(one_way == DIR_NONE || one_way == backward)) return 0.0;
    Q = -WeirDischarge(yb - crest, ya - crest, Cd, W, m);
  } else {
    return 0.0;
  }
  // The upstream cell gives at most half of its water per step, and none
  // of what it holds below the crest: Q dt <= min(V / 2, V - V_crest).
  const bool from_a = Q > 0.0;
  const double V = volume[from_a ? a : b];
  const double above = V - weirs->crest_volume[from_a ? ea : eb];
  double cap = 0.5 * V < above ? 0.5 * V : above;
  cap = cap > 0.0 ? cap / dt : 0.0;
  if (from_a && Q > cap) Q = cap;
  if (!from_a && Q < -cap) Q = -cap;
  if (Q != 0.0) Widen(&bounds->flow[c->y[ea]], c->x[ea]);
  return Q;
}

// A bridge face carries the channel under the deck (capped at the soffit)
// and, once the water stands above the floodplain (hf above the
// threshold), the opening above it beside the channel strip.  The opening
// takes, below the deck, the free-surface inertial flow of A = Wo hf,
// R = A / (Wo + 2 hf), hf above the higher floodplain surface (its state is
// what the channel did not carry of the last discharge); once the water
// reaches the soffit (hf = ho, the opening height) a blend towards orifice
// flow by the ratio r = hf / ho, weight (U - r) / (U - 1) on the
// free-surface flow (hf held at ho) while 1 <= r <= U, orifice flow beyond
// U; U is the modular limit, or kPlainTransitionEnd when that leaves no
// depth range for the blend.  Between equal levels the face carries nothing.
double CalcBridgeQ(WeirLayout* bridges, int64_t a, int64_t b, int32_t w, double L, const BridgeStep* step,
                   const double* h, WetDryRowBound* bounds, const SubGridState* state) {
  const SubGridCellInfo* c = &bridges->cells;
  const int64_t ea = 2 * static_cast<int64_t>(w), eb = ea + 1;
  const double ha = h[a], hb = h[b];
  const double da = c->bankfull_depth[ea], db = c->bankfull_depth[eb];
  const double za = c->DEM[ea], zb = c->DEM[eb];
  const double ya = za + ha, yb = zb + hb;
  if ((!(ha + da > step->thr) && !(hb + db > step->thr)) || ya == yb) {
    bridges->channel_q[w] = 0.0;
    return 0.0;
  }
  const double soffit = bridges->crest[w];
  const double zmax = za > zb ? za : zb;
  const double ho = soffit - zmax;
  const double hf = (ya > yb ? ya : yb) - zmax;
  const double channel = ChannelPartQ(bridges, w, ya, yb, step);
  double opening = 0.0;
  const double W = bridges->opening_width[w];
  if (hf > step->thr && W > 0.0) {
    const double hq = hf < ho ? hf : ho;
    const double A = W * hq;
    const double R = A / (W + 2.0 * hq);
    const double Q1 = InertialQ(bridges->flow_q[w] - bridges->channel_q[w], A, R, (yb - ya) / L,
                                bridges->opening_gn2[w], step->g, step->dt, step->max_froude);
    if (soffit > ya && soffit > yb) {
      opening = Q1;
    } else {
      const double Q2 = OrificeQ(bridges, w, ho, ya, yb, ha, hb, step, state);
      const double r = hf / ho;
      const double ML = bridges->modular_limit[w];
      const double U = ML > 1.0 ? ML : kPlainTransitionEnd;
      if (r >= 1.0 && U >= r) {
        opening = Q1 * (U - r) / (U - 1.0) + Q2 * (r - 1.0) / (U - 1.0);
      } else if (r > U) {
        opening = Q2;
      } else {
        // Counted here, on the thread that owns the bridge's row; said by
        // the loop's own thread (ReportBridgeCalcFails).
        if (bridges->calc_fails != nullptr && bridges->calc_fails[w]++ == 0) bridges->first_fail_t[w] = step->t;
        opening = Q1;
      }
    }
  }
  bridges->channel_q[w] = channel;
  const double Q = channel + opening;
  if (Q != 0.0) Widen(&bounds->flow[c->y[ea]], c->x[ea]);
  return Q;
}

namespace {

// The higher water level of the two cells a and b of structure w.
double HigherLevel(const WeirLayout* L, int32_t w, const double* h, int64_t a, int64_t b) {
  const SubGridCellInfo* c = &L->cells;
  const int64_t ea = 2 * static_cast<int64_t>(w), eb = ea + 1;
  const double ya = c->DEM[ea] + h[a], yb = c->DEM[eb] + h[b];
  return ya > yb ? ya : yb;
}

}  // namespace

double WeirFlowArea(const WeirLayout* weirs, int32_t w, const double* h, int64_t a, int64_t b) {
  const double head = HigherLevel(weirs, w, h, a, b) - weirs->crest[w];
  return head > 0.0 ? weirs->width[w] * head : 0.0;
}

double BridgeFlowArea(const WeirLayout* bridges, int32_t w, const double* h, int64_t a, int64_t b) {
  const SubGridCellInfo* c = &bridges->cells;
  const int64_t ea = 2 * static_cast<int64_t>(w), eb = ea + 1;
  const double y = HigherLevel(bridges, w, h, a, b);
  const double hc = ChannelDepthUnderDeck(bridges, w, y);
  double area = hc > 0.0 ? NarrowerChannel(c, w).width * hc : 0.0;
  const double zmax = c->DEM[ea] > c->DEM[eb] ? c->DEM[ea] : c->DEM[eb];
  const double hf = y - zmax, ho = bridges->crest[w] - zmax;
  if (hf > 0.0) area += bridges->opening_width[w] * (hf < ho ? hf : ho);
  return area;
}

void SGC2_UpdateWeirsFlow_row(int32_t r, int32_t pitch, double thr, double dt, const double* h,
                              const double* volume, double* qx, double* qy, WetDryRowBound* bounds,
                              WeirLayout* weirs) {
  const int64_t slot = static_cast<int64_t>(r) * weirs->row_stride;
  for (int64_t k = slot; k < slot + weirs->row_count_x[r]; k++) {
    const int32_t w = weirs->row_list_x[k];
    const int64_t a = weirs->first_cell[w];
    const double Q = CalcWeirQ(weirs, a, a + 1, w, thr, dt, h, volume, bounds, DIR_E, DIR_W);
    weirs->flow_q[w] = Q;
    qx[a + 1] = Q;
  }
  for (int64_t k = slot; k < slot + weirs->row_count_y[r]; k++) {
    const int32_t w = weirs->row_list_y[k];
    const int64_t a = weirs->first_cell[w];
    const double Q = CalcWeirQ(weirs, a, a + pitch, w, thr, dt, h, volume, bounds, DIR_S, DIR_N);
    weirs->flow_q[w] = Q;
    qy[a + pitch] = Q;
  }
}

void SGC2_UpdateBridgesFlow_row(int32_t r, int32_t pitch, const double* row_dx, const double* row_dy,
                                const double* h, double* qx, double* qy, WetDryRowBound* bounds,
                                const SubGridState* state, WeirLayout* bridges,
                                const BridgeStep* step) {
  const int64_t slot = static_cast<int64_t>(r) * bridges->row_stride;
  for (int64_t k = slot; k < slot + bridges->row_count_x[r]; k++) {
    const int32_t w = bridges->row_list_x[k];
    const int64_t a = bridges->first_cell[w];
    const double Q = CalcBridgeQ(bridges, a, a + 1, w, row_dx[r], step, h, bounds, state);
    bridges->flow_q[w] = Q;
    qx[a + 1] = Q;
  }
  for (int64_t k = slot; k < slot + bridges->row_count_y[r]; k++) {
    const int32_t w = bridges->row_list_y[k];
    const int64_t a = bridges->first_cell[w];
    const double Q = CalcBridgeQ(bridges, a, a + pitch, w, row_dy[r], step, h, bounds, state);
    bridges->flow_q[w] = Q;
    qy[a + pitch] = Q;
  }
}

namespace {

// The bridge of the earliest fail (the lowest number among equal times), -1 none.
int32_t FirstFailedBridge(const WeirLayout* bridges) {
  int32_t first = -1;
  for (int32_t w = 0; bridges->calc_fails != nullptr && w < bridges->count; w++) {
    if (bridges->calc_fails[w] == 0) continue;
    if (first < 0 || bridges->first_fail_t[w] < bridges->first_fail_t[first]) first = w;
  }
  return first;
}

}  // namespace

void ReportBridgeCalcFails(WeirLayout* bridges, bool end_of_run) {
  if (bridges->row_stride == 0 || bridges->calc_fails == nullptr) return;
  if (!bridges->fails_said) {
    const int32_t w = FirstFailedBridge(bridges);
    if (w < 0) return;
    bridges->fails_said = true;
    printf("WARNING: Unexpected Bridge flow calc fail at t=%.3lf , Soffit %lf m. (bridge %d; later fails are "
           "counted and their total given at the end of the run)\n",
           bridges->first_fail_t[w], bridges->crest[w], w);
  }
  if (!end_of_run) return;
  int64_t total = 0;
  int32_t failed = 0;
  for (int32_t w = 0; w < bridges->count; w++) {
    total += bridges->calc_fails[w];
    if (bridges->calc_fails[w] > 0) failed++;
  }
  printf("WARNING: Unexpected Bridge flow calc fail: %lld in all at %d bridge%s, the first at t=%.3lf.\n",
         static_cast<long long>(total), failed, failed == 1 ? "" : "s",
         bridges->first_fail_t[FirstFailedBridge(bridges)]);
}
