// A tiny classic grid with every record the boundary and source functions
// read, held in vectors so each test can set just the values it needs.
#pragma once

#include <cmath>
#include <vector>

#include "run/records.h"

namespace bctest {

struct Series {
  std::vector<double> time;
  std::vector<double> value;
  TimeSeries ts{};
  Series(std::vector<double> t, std::vector<double> v) : time(std::move(t)), value(std::move(v)) {
    ts.time = time.data();
    ts.value = value.data();
    ts.count = static_cast<int32_t>(time.size());
    ts.cached_index = -1;
    ts.cached_time = -1.0;
  }
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;
};

struct Grid {
  int xsz;
  int ysz;
  Fnames fnames{};
  States states{};
  Pars pars{};
  Solver solver{};
  BoundCs bcs{};
  Arrays arrays{};
  std::vector<double> H, DEM, Qx, Qy, Qx_old, Qy_old, face_tstep_x, face_tstep_y, limited_qx,
      limited_qy, route_time, route_buffer;
  std::vector<int32_t> channel_mask, route_target, edge_type;
  std::vector<double> edge_value;
  std::vector<TimeSeries*> edge_series;

  Grid(int nx, int ny, double dx = 10.0) : xsz(nx), ysz(ny) {
    SetDefaults(&fnames, &states, &pars, &solver);
    pars.xsz = nx;
    pars.ysz = ny;
    pars.dx = pars.dy = dx;
    pars.sqrt_dx = std::sqrt(dx);
    pars.cell_area = dx * dx;
    solver.Tstep = solver.initial_tstep;
    const size_t cells = static_cast<size_t>(nx) * ny;
    const size_t faces = static_cast<size_t>(nx + 1) * (ny + 1);
    H.assign(cells, 0.0);
    DEM.assign(cells, 0.0);
    for (auto* f : {&Qx, &Qy, &Qx_old, &Qy_old}) f->assign(faces, 0.0);
    for (auto* f : {&face_tstep_x, &face_tstep_y, &limited_qx, &limited_qy}) f->assign(faces, -9999.0);
    route_time.assign(cells, 0.0);
    route_buffer.assign(cells, 0.0);
    channel_mask.assign(cells, -1);
    route_target.resize(cells);
    for (size_t c = 0; c < cells; c++) route_target[c] = static_cast<int32_t>(c);
    const size_t edges = 2 * static_cast<size_t>(nx + ny);
    edge_type.assign(edges, BC_NONE);
    edge_value.assign(edges, -1.0);
    edge_series.assign(edges, nullptr);
    arrays.H = H.data();
    arrays.DEM = DEM.data();
    arrays.Qx = Qx.data();
    arrays.Qy = Qy.data();
    arrays.Qx_old = Qx_old.data();
    arrays.Qy_old = Qy_old.data();
    arrays.face_tstep_x = face_tstep_x.data();
    arrays.face_tstep_y = face_tstep_y.data();
    arrays.limited_qx = limited_qx.data();
    arrays.limited_qy = limited_qy.data();
    arrays.channel_mask = channel_mask.data();
    arrays.route_target = route_target.data();
    arrays.route_time = route_time.data();
    arrays.route_buffer = route_buffer.data();
    bcs.edge_type = edge_type.data();
    bcs.edge_value = edge_value.data();
    bcs.edge_series = edge_series.data();
    bcs.edge_count = static_cast<int32_t>(edges);
    bcs.point_count = -1;
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  int Cell(int i, int j) const { return i + j * xsz; }
  // x face between columns i-1 and i of row j; y face between rows j-1 and j of column i
  int XFace(int i, int j) const { return i + j * (xsz + 1); }
  int YFace(int i, int j) const { return i + j * (xsz + 1); }
  void SetEdge(int k, int type, double value) {
    edge_type[k] = type;
    edge_value[k] = value;
  }
  double Volume() const {
    double v = 0.0;
    for (double h : H) v += h * pars.cell_area;
    return v;
  }
};

}  // namespace bctest
