// A small grid of classic arrays for the sub-grid geometry: terrain, bank,
// width, group, cell sizes, start depths, and the grids the geometry fills.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory.h"
#include "core/records.h"
#include "input/sgcfiles.h"

namespace sgtest {

struct GeometryGrid {
  Fnames f{};
  States s{};
  Pars p{};
  Solver v{};
  Arrays a{};
  SGCprams sgc{};
  int32_t xsz, ysz;
  std::vector<double> dem, bed, width, bankfull, coef, bankfull_volume, volume, H, dx, dy, area;
  std::vector<int32_t> group;
  SGCOptionalRasters optional{nullptr, nullptr, -9999.0};

  // xsz x ysz cells of size cell, flat terrain at z, banks at z, no channel.
  GeometryGrid(int32_t nx, int32_t ny, double cell, double z) : xsz(nx), ysz(ny) {
    SetDefaults(&f, &s, &p, &v);
    s.SGC = 1;
    p.xsz = nx;
    p.ysz = ny;
    p.dx = p.dy = cell;
    const size_t n = static_cast<size_t>(nx) * ny;
    dem.assign(n, z);
    bed.assign(n, z);
    width.assign(n, 0.0);
    for (auto* g : {&bankfull, &coef, &bankfull_volume, &volume, &H}) g->assign(n, 0.0);
    dx.assign(n, cell);
    dy.assign(n, cell);
    area.assign(n, cell * cell);
    group.assign(n, 0);
    a.DEM = dem.data();
    a.sgc_bed = bed.data();
    a.SGCwidth = width.data();
    a.sgc_bankfull = bankfull.data();
    a.sgc_volume_coef = coef.data();
    a.sgc_bankfull_volume = bankfull_volume.data();
    a.sgc_volume = volume.data();
    a.H = H.data();
    a.cell_dx = dx.data();
    a.cell_dy = dy.data();
    a.cell_areas = area.data();
    a.sgc_group = group.data();
  }
  ~GeometryGrid() {
    memory_free_legacy(&sgc.type);
    for (double** g : {&sgc.p, &sgc.r, &sgc.sl, &sgc.n, &sgc.m, &sgc.a}) memory_free_legacy(g);
  }
  GeometryGrid(const GeometryGrid&) = delete;
  GeometryGrid& operator=(const GeometryGrid&) = delete;
  size_t At(int32_t i, int32_t j) const { return static_cast<size_t>(j) * xsz + i; }
  // Classes as the channel parameter file gives them: type, p, r, sl, n, m, a.
  struct Class {
    int32_t type;
    double p, r, sl, n, m, a;
  };
  void SetClasses(const std::vector<Class>& classes) {
    s.SGCchangroup = 1;
    s.SGCchanprams = 1;
    const uint64_t n = classes.size();
    sgc.count = static_cast<int32_t>(n);
    sgc.type = memory_allocate_int_legacy(n);
    double** fields[] = {&sgc.p, &sgc.r, &sgc.sl, &sgc.n, &sgc.m, &sgc.a};
    for (double** g : fields) *g = memory_allocate_numeric_legacy(n);
    for (size_t k = 0; k < n; k++) {
      const Class& c = classes[k];
      sgc.type[k] = c.type;
      sgc.p[k] = c.p;
      sgc.r[k] = c.r;
      sgc.sl[k] = c.sl;
      sgc.n[k] = c.n;
      sgc.m[k] = c.m;
      sgc.a[k] = c.a;
    }
  }
};

}  // namespace sgtest
