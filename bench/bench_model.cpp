/*
 * Builds a synthetic wet valley in memory for the step benchmarks, frees it and hashes result
 * grids. BuildModel takes defaults and cell size from InitBenchRecords, gets most grids from
 * BenchGrid, then computes terrain and depth from the cell indices alone, so equal sizes start
 * from equal states whatever the thread count. FreeModel must follow once the results are copied
 * out.
 */
#include "bench_model.h"

#include <omp.h>

#include <cmath>

#include "core/memory.h"
#include "core/model_grids.h"
#include "core/records.h"

// The bench's main compares its formulation argument with these strings, so changing one changes
// the accepted word.
const char* NameOf(Formulation f) {
  switch (f) {
    case Formulation::Acceleration: return "acceleration";
    case Formulation::Adaptive: return "adaptive";
    case Formulation::FlowLimited: return "flow-limited";
    default: return "Roe";
  }
}

double* BenchGrid(uint64_t n, double value) {
  double* g = memory_allocate_numeric_legacy(n);
#pragma omp parallel for schedule(static)
  for (int64_t k = 0; k < static_cast<int64_t>(n); k++) g[k] = value;
  return g;
}

void InitBenchRecords(ModelRecords* m, int xsz, int ysz) {
  m->channels.assign(1, ChannelSegmentType{});
  SetDefaults(&m->fnames, &m->states, &m->pars, &m->solver);
  Pars& p = m->pars;
  p.xsz = xsz;
  p.ysz = ysz;
  p.dx = p.dy = 10.0;
  p.sqrt_dx = std::sqrt(p.dx);
  // Equals dx times dy, so it has to change with them.
  p.cell_area = 100.0;
}

void BuildModel(ModelRecords* m, int xsz, int ysz, Formulation f) {
  InitBenchRecords(m, xsz, ysz);
  // All four switches are written, zeros included, so no default can leave a second formulation
  // on.
  m->states.adaptive = f == Formulation::Adaptive ? 1 : 0;
  m->states.adaptoff = f == Formulation::FlowLimited ? 1 : 0;
  m->states.acceleration = f == Formulation::Acceleration ? 1 : 0;
  m->states.Roe = f == Formulation::Roe ? 1 : 0;
  Pars& p = m->pars;
  m->solver.dhlin = 0.0002 * p.dx;
  const uint64_t cells = static_cast<uint64_t>(xsz) * ysz;
  // One size serves both face directions: 2000 x 2000 cells give 2001 x 2001 = 4004001 entries.
  const uint64_t faces = static_cast<uint64_t>(xsz + 1) * (ysz + 1);
  Arrays& a = m->arrays;
  a.H = BenchGrid(cells, 0.0);
  a.max_depth = BenchGrid(cells, 0.0);
  a.wet_duration = BenchGrid(cells, 0.0);
  a.Qx = BenchGrid(faces, 0.0);
  a.Qy = BenchGrid(faces, 0.0);
  // The grids the program allocates for these switches (core/model_grids.h).
  if (KeepsOldDischarges(&m->states)) {
    a.Qx_old = BenchGrid(faces, 0.0);
    a.Qy_old = BenchGrid(faces, 0.0);
  }
  a.max_depth_time = BenchGrid(cells, kNoData);
  a.first_wet_time = BenchGrid(cells, kNoData);
  a.channel_mask = memory_allocate_int_legacy(cells);
  a.DEM = BenchGrid(cells, 0.0);
  if (f == Formulation::Roe) AllocateRoeArrays(&m->pars, &a);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) {
      const int64_t c = i + static_cast<int64_t>(j) * xsz;
      const double across = std::fabs(i - 0.5 * xsz) / xsz;
      a.DEM[c] = 0.001 * (ysz - j) + 1.0 * across + 0.2 * std::sin(0.05 * i) * std::cos(0.07 * j);
      // Depth is 0.9 m in the middle column and 0.3 m at the left edge, give or take 0.1, so every
      // cell starts wet.
      a.H[c] = 0.3 + 1.2 * (0.5 - across) + 0.1 * std::cos(0.11 * i + 0.13 * j);
      a.channel_mask[c] = -1;
    }
}

void FreeModel(ModelRecords* m) {
  // Lists the grids of all formulations; one newly allocated in BuildModel must be added here too.
  Arrays& a = m->arrays;
  for (double** g : {&a.H, &a.max_depth, &a.wet_duration, &a.Qx, &a.Qy, &a.Qx_old, &a.Qy_old,
                     &a.max_depth_time, &a.first_wet_time, &a.face_tstep_x, &a.face_tstep_y,
                     &a.limited_qx, &a.limited_qy, &a.DEM, &a.roe_hu, &a.roe_hv, &a.roe_x1,
                     &a.roe_x2, &a.roe_x3, &a.roe_x4, &a.roe_y1, &a.roe_y2, &a.roe_y3, &a.roe_y4,
                     &a.roe_fx1, &a.roe_fx2, &a.roe_fx3, &a.roe_fy1, &a.roe_fy2, &a.roe_fy3})
    memory_free_legacy(g);
  memory_free_legacy(&a.channel_mask);
  memory_free_legacy(&a.face_kind_x);
  memory_free_legacy(&a.face_kind_y);
}

// Works on bytes in order, so even 0.0 and -0.0 hash differently; the product wraps at 64 bits.
uint64_t GridHash(const std::vector<double>& grid) {
  uint64_t h = 1469598103934665603ull;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(grid.data());
  for (size_t k = 0; k < grid.size() * sizeof(double); k++) h = (h ^ bytes[k]) * 1099511628211ull;
  return h;
}
