// The small classic model of the kernel tests, plus the edge ring, routing
// grids and local-step grids that the boundary and source functions use.
#pragma once

#include <vector>

#include "classic/grid_fixture.h"

namespace bctest {

// A series over vectors.
struct Series {
  // Both vectors must have the same length, since the count is taken from the times alone.
  std::vector<double> time;
  std::vector<double> value;
  TimeSeries ts{};
  Series(std::vector<double> t, std::vector<double> v) : time(std::move(t)), value(std::move(v)) {
    ts.time = time.data();
    ts.value = value.data();
    ts.count = static_cast<int32_t>(time.size());
  }
  // ts points into this object's own vectors, so a copy would still refer to the source's buffers.
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;
};

struct Grid : classictest::Grid {
  int xsz;
  int ysz;
  std::vector<double> face_tstep_x, face_tstep_y, route_time, route_buffer;
  std::vector<int32_t> route_target, edge_type;
  std::vector<double> edge_value;
  std::vector<TimeSeries*> edge_series;

  Grid(int nx, int ny, double dx = 10.0) : classictest::Grid(nx, ny, dx), xsz(nx), ysz(ny) {
    // the run's default linearisation threshold
    Fnames f{};
    States s{};
    Pars p{};
    Solver defaults{};
    // Fills throwaway structs so that only dhlin is taken over and the rest of the base grid's
    // set-up stays as it was.
    SetDefaults(&f, &s, &p, &defaults);
    solver.dhlin = defaults.dhlin;
    const size_t cells = static_cast<size_t>(nx) * ny;
    // One size serves x and y faces alike: a 3 x 3 grid gets 16 entries in each array.
    const size_t faces = static_cast<size_t>(nx + 1) * (ny + 1);
    face_tstep_x.assign(faces, -9999.0);
    face_tstep_y.assign(faces, -9999.0);
    route_time.assign(cells, 0.0);
    route_buffer.assign(cells, 0.0);
    route_target.resize(cells);
    // Every cell starts as its own routing target.
    for (size_t c = 0; c < cells; c++) route_target[c] = static_cast<int32_t>(c);
    // One entry per outer cell side, so a corner cell has two: 3 x 3 cells give 12, clockwise from
    // the top left.
    const size_t edges = 2 * static_cast<size_t>(nx + ny);
    edge_type.assign(edges, BC_NONE);
    edge_value.assign(edges, -1.0);
    edge_series.assign(edges, nullptr);
    arrays.face_tstep_x = face_tstep_x.data();
    arrays.face_tstep_y = face_tstep_y.data();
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

  // k must lie below edge_count; a BC_QVAR or BC_HVAR edge also needs its edge_series[k] set by
  // the caller.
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
