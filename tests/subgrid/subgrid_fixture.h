// A small sub-grid model in memory: the run records with their defaults, the
// classic grids the sub-grid set-up reads (allocated as the loaders allocate
// them, since the set-up releases them), channel classes and channel cells
// drawn by hand.
#pragma once

#include <vector>

#include "common/model_fixture.h"
#include "core/memory.h"
#include "core/model_grids.h"
#include "core/records.h"

namespace subgridtest {

struct ChannelClass {
  int32_t type;
  double n;  // Manning's n (stored squared, as after the geometry set-up)
  double m;  // meander coefficient
  double sl;
};

struct SubGridFixture : testutil::ModelFixture {
  std::vector<int32_t> class_type;
  std::vector<double> class_p, class_r, class_sl, class_m, class_a, class_n;

  // xsz x ysz cells of size dx (dy = dx), flat terrain at 0, no channel, one class
  // (rectangular, n 0.03, m 1).
  SubGridFixture(int32_t xsz, int32_t ysz, double dx = 10.0) {
    pars.xsz = xsz;
    pars.ysz = ysz;
    pars.dx = pars.dy = dx;
    pars.cell_area = dx * dx;
    states.SGC = 1;
    states.acceleration = 1;
    states.adaptive = 0;
    AllocateModelGrids(&states, &pars, &arrays);
    arrays.DEM = memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(xsz) * ysz);
    for (int64_t k = 0; k < Cells(); k++) {
      arrays.cell_dx[k] = arrays.cell_dy[k] = dx;
      arrays.cell_areas[k] = dx * dx;
    }
    SetClasses({{1, 0.03, 1.0, 2.0}});
  }

  int64_t Cells() const { return static_cast<int64_t>(pars.xsz) * pars.ysz; }
  int64_t Cell(int32_t i, int32_t j) const { return i + static_cast<int64_t>(j) * pars.xsz; }

  void SetClasses(const std::vector<ChannelClass>& classes) {
    class_type.clear();
    class_p.clear(), class_r.clear(), class_sl.clear(), class_m.clear(), class_a.clear(),
        class_n.clear();
    for (const ChannelClass& c : classes) {
      class_type.push_back(c.type);
      class_p.push_back(0.78);
      class_r.push_back(0.12);
      class_sl.push_back(c.sl);
      class_m.push_back(c.m);
      class_a.push_back(-1.0);
      class_n.push_back(c.n * c.n);
    }
    sgc.count = static_cast<int32_t>(classes.size());
    sgc.type = class_type.data();
    sgc.p = class_p.data();
    sgc.r = class_r.data();
    sgc.sl = class_sl.data();
    sgc.m = class_m.data();
    sgc.a = class_a.data();
    sgc.n = class_n.data();
  }

  // Cell sizes of row j (as on a geographic grid, where they change from row to row).
  void RowSizes(int32_t j, double dx, double dy) {
    for (int32_t i = 0; i < pars.xsz; i++) {
      arrays.cell_dx[Cell(i, j)] = dx;
      arrays.cell_dy[Cell(i, j)] = dy;
      arrays.cell_areas[Cell(i, j)] = dx * dy;
    }
  }

  void Wall(int32_t i, int32_t j) { arrays.DEM[Cell(i, j)] = kWallElevation; }

  // A rectangular channel of width w and bank-full depth d in cell (i, j) of class group,
  // with the volume law the geometry set-up gives it (V = w L y, L the cell size).
  void Channel(int32_t i, int32_t j, double w, double d, int32_t group = 0) {
    const int64_t c = Cell(i, j);
    arrays.SGCwidth[c] = w;
    arrays.sgc_bankfull[c] = d;
    arrays.sgc_bed[c] = arrays.DEM[c] - d;
    arrays.sgc_volume_coef[c] = w * arrays.cell_dx[c];
    arrays.sgc_bankfull_volume[c] = w * arrays.cell_dx[c] * d;
    arrays.sgc_group[c] = group;
  }
};

}  // namespace subgridtest
