// A small in-memory classic model: the run records with their defaults (the
// shared model fixture) and every grid the floodplain kernels touch, held in
// vectors.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "common/model_fixture.h"
#include "core/records.h"

namespace classictest {

struct Grid : testutil::ModelFixture {
  std::vector<double> H, DEM, Qx, Qy, Qx_old, Qy_old, limited_qx, limited_qy;
  std::vector<double> Vx, Vy, maxVx, maxVy, maxVc, maxVcd, maxHaz;
  std::vector<double> max_depth, max_depth_time, first_wet_time, wet_duration;
  std::vector<int32_t> channel_mask;

  Grid(int xsz, int ysz, double dx = 10.0) {
    pars.xsz = xsz;
    pars.ysz = ysz;
    pars.dx = pars.dy = dx;
    pars.sqrt_dx = std::sqrt(dx);
    pars.cell_area = dx * dx;
    solver.dhlin = 0.0002 * dx;
    solver.Tstep = solver.initial_tstep;
    const size_t cells = static_cast<size_t>(xsz) * ysz;
    const size_t faces = static_cast<size_t>(xsz + 1) * (ysz + 1);
    for (auto* v : {&H, &DEM, &max_depth, &wet_duration, &maxVc, &maxVcd, &maxHaz})
      v->assign(cells, 0.0);
    max_depth_time.assign(cells, -9999.0);
    first_wet_time.assign(cells, -9999.0);
    for (auto* v : {&Qx, &Qy, &Qx_old, &Qy_old, &Vx, &Vy, &maxVx, &maxVy}) v->assign(faces, 0.0);
    limited_qx.assign(faces, -9999.0);
    limited_qy.assign(faces, -9999.0);
    channel_mask.assign(cells, -1);
    Bind();
  }

  // Points the Arrays record at the vectors (velocity grids only with voutput).
  void Bind() {
    arrays.H = H.data();
    arrays.DEM = DEM.data();
    arrays.Qx = Qx.data();
    arrays.Qy = Qy.data();
    arrays.Qx_old = Qx_old.data();
    arrays.Qy_old = Qy_old.data();
    arrays.limited_qx = limited_qx.data();
    arrays.limited_qy = limited_qy.data();
    arrays.channel_mask = channel_mask.data();
    arrays.max_depth = max_depth.data();
    arrays.max_depth_time = max_depth_time.data();
    arrays.first_wet_time = first_wet_time.data();
    arrays.wet_duration = wet_duration.data();
    arrays.Vx = Vx.data();
    arrays.Vy = Vy.data();
    arrays.maxVx = maxVx.data();
    arrays.maxVy = maxVy.data();
    arrays.maxVc = maxVc.data();
    arrays.maxVcd = maxVcd.data();
    arrays.maxHaz = maxHaz.data();
  }

  int Cell(int i, int j) const { return i + j * pars.xsz; }
  int XFace(int i, int j) const { return i + j * (pars.xsz + 1); }  // west face of (i, j)
  int YFace(int i, int j) const { return i + j * (pars.xsz + 1); }  // north face of (i, j)

  void UseAcceleration() {
    states.adaptive = 0;
    states.acceleration = 1;
  }
  void UseAdaptOff() {
    states.adaptive = 0;
    states.adaptoff = 1;
  }
};

}  // namespace classictest
