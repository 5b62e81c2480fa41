#include "subgrid_bench.h"

#include "bench_model.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/memory.h"
#include "core/model.h"
#include "core/model_grids.h"
#include "core/records.h"
#include "subgrid/geometry.h"
#include "subgrid/setup.h"
#include "subgrid/step.h"
#include "subgrid/volume.h"
#include "subgrid/structures.h"

namespace {

// Channels 8 m wide along every 50th row and 5 m wide down every 80th
// column, crossing in junctions.
double ChannelWidth(int i, int j) {
  if (j % 50 == 25) return 8.0;
  if (i % 80 == 40) return 5.0;
  return 0.0;
}

// The classic valley of the classic benchmark, 10 m cells, 0.3 to 1.5 m of
// water on the floodplain and channels full to their banks and above;
// then the sub-grid set-up builds its row grids from it.
void BuildSubGridModel(ModelRecords* m, SubGridModel* model, int xsz, int ysz) {
  InitBenchRecords(m, xsz, ysz);
  m->states.SGC = 1;
  m->states.acceleration = 1;
  Pars& p = m->pars;
  p.smallest_cell = 10.0;
  p.next_mass = p.next_save = 1e30;
  AllocateModelGrids(&m->states, &p, &m->arrays);
  Arrays& a = m->arrays;
  const int64_t cells = static_cast<int64_t>(xsz) * ysz;
  a.DEM = memory_allocate_numeric_legacy(static_cast<uint64_t>(cells));
  for (int j = 0; j < ysz; j++)
    for (int i = 0; i < xsz; i++) {
      const int64_t c = i + static_cast<int64_t>(j) * xsz;
      const double across = std::fabs(i - 0.5 * xsz) / xsz;
      a.DEM[c] = 0.001 * (ysz - j) + 1.0 * across + 0.2 * std::sin(0.05 * i) * std::cos(0.07 * j);
      a.H[c] = 0.3 + 1.2 * (0.5 - across) + 0.1 * std::cos(0.11 * i + 0.13 * j);
      a.cell_dx[c] = a.cell_dy[c] = 10.0;
      a.cell_areas[c] = 100.0;
      a.SGCwidth[c] = ChannelWidth(i, j);
      a.sgc_bed[c] = a.DEM[c];  // bank at the ground surface
    }
  const SGCOptionalRasters none{nullptr, nullptr, kNoData};
  CalcSGCz(&m->fnames, &m->states, &p, &a, &m->sgc, &none, 0);
  // Channel cells hold their depth from the bed.
  for (int64_t c = 0; c < cells; c++)
    if (a.SGCwidth[c] > 0.0) a.H[c] += a.sgc_bankfull[c];
  SubGridStartVolumes(&m->states, &p, &a, &m->sgc);
  SubGridSetUp(model, &m->states, &p, &m->solver, &m->bcs, &a, &m->sgc, 0);
}

}  // namespace

SubGridBenchResult RunSubGridSteps(int xsz, int ysz, int steps, int threads) {
  omp_set_num_threads(threads);
  ModelRecords m;
  SubGridModel model{};
  BuildSubGridModel(&m, &model, xsz, ysz);
  AllocateRowPartials(&model);
  SubGridStepShared shared{};
  AllocateStepShared(&model, &shared);
  const double thr = m.solver.depththresh, g = m.solver.g;
  SGC2_InitHBounds(&model, thr);
  // The step of the deepest water (3 m) at the Courant number of the runs.
  const double step = m.pars.smallest_cell / std::sqrt(3.0 * g) * m.solver.cfl;
  SubGridRun run{&m.states, &m.pars, &m.solver, &m.sgc, &m.files, &m.stage, nullptr};
  DamData dams{};
  run.dams = &dams;
  double t = 0.0;
  auto advance = [&](int count) {
#pragma omp parallel num_threads(model.thread_count)
    for (int s = 0; s < count; s++) {
      Do_Update(&model, &shared, &run, step, t + s * step, thr, g, 0);
#pragma omp single
      {
        ResetFlowBounds(&model);
        SumStepTotals(&model, false, &shared.acc);
      }
    }
    t += count * step;
  };
  advance(1);
  double best = 0.0;
  for (int round = 0; round < 3; round++) {
    const double start = omp_get_wtime();
    advance(steps);
    best = std::max(best, static_cast<double>(xsz) * ysz * steps / (omp_get_wtime() - start));
  }
  SubGridBenchResult r;
  r.updates_per_second = best;
  for (int j = 0; j < ysz; j++) {
    const double* h = model.grid.h + static_cast<int64_t>(j) * model.grid.pitch;
    r.depth.insert(r.depth.end(), h, h + xsz);
  }
  return r;
}
