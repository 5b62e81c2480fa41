#include "output/sgcresults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/geometry.h"
#include "output/sgcwrite.h"

namespace {

// Which grid shape a raster has; decides its size and corner.
enum GridShape { CELLS, XFACES, YFACES };

// Writes one grid of a shape with the run's geometry; stride is its row
// stride (pitch for the row arrays, the column count for packed grids).
struct Writer {
  const char* root;
  int32_t number;
  const SubGridRasterGrids* g;
  const States* s;
  const Pars* p;

  void Write(const char* suffix, const double* grid, GridShape shape, int32_t stride) const {
    const int32_t ncols = shape == XFACES ? g->xsz + 1 : g->xsz;
    const int32_t nrows = shape == YFACES ? g->ysz + 1 : g->ysz;
    const double xll = shape == XFACES ? p->xllcorner - 0.5 * p->dx : p->xllcorner;
    const double yll = shape == YFACES ? p->yllcorner - 0.5 * p->dy : p->yllcorner;
    write_grid(root, number, suffix, grid, ncols, nrows, xll, yll, p->dx, stride, &s->output);
  }
  // A row array as it is.
  void Direct(const char* suffix, const double* grid, GridShape shape) const {
    if (grid != nullptr) Write(suffix, grid, shape, g->pitch);
  }
  // A packed grid built in scratch.
  void Packed(const char* suffix, const double* grid, GridShape shape) const {
    Write(suffix, grid, shape, shape == XFACES ? g->xsz + 1 : g->xsz);
  }
};

// Packs a cell grid: out[col + xsz * row] = value(padded index).
template <typename F>
void PackCells(const SubGridRasterGrids* g, double* out, F value) {
  for (int32_t r = 0; r < g->ysz; r++) {
    const int64_t row = static_cast<int64_t>(r) * g->pitch;
    double* o = out + static_cast<int64_t>(r) * g->xsz;
    for (int32_t c = 0; c < g->xsz; c++) o[c] = value(row + c);
  }
}

// Packs columns ncols of nrows rows of a row array.
void PackRows(const double* grid, int32_t ncols, int32_t nrows, int32_t pitch, double* out) {
  for (int32_t r = 0; r < nrows; r++)
    std::copy(grid + static_cast<int64_t>(r) * pitch, grid + static_cast<int64_t>(r) * pitch + ncols,
              out + static_cast<int64_t>(r) * ncols);
}

bool Wet(double v, double threshold) { return v > threshold; }

// Column and row of a padded cell index.
struct CellPos {
  int32_t col, row;
};
CellPos PosOf(int32_t index, int32_t pitch) { return {index % pitch, index / pitch}; }

// Calls f(first, second) for every flow: the padded indices of its two cells.
template <typename F>
void ForEachFlow(const SubGridRasterGrids* g, const SubGridChannelArrays* ch, F f) {
  for (int32_t r = 0; r < g->ysz; r++)
    for (int32_t k = 0; k < ch->flow_count[r]; k++) {
      const int64_t s = static_cast<int64_t>(r) * ch->row_stride + k;
      f(s, ch->flow_cell_index[2 * s], ch->flow_cell_index[2 * s + 1]);
    }
}

// Calls f(slot, position) for every sub-grid cell.
template <typename F>
void ForEachCell(const SubGridRasterGrids* g, const SubGridChannelArrays* ch, F f) {
  for (int32_t r = 0; r < g->ysz; r++)
    for (int32_t k = 0; k < ch->cell_count[r]; k++) {
      const int64_t s = static_cast<int64_t>(r) * ch->row_stride + k;
      f(s, PosOf(ch->cell_index[s], g->pitch));
    }
}

// Packed channel face grids of one flow value: an x flow (second cell east
// of the first) on the x face of the second cell, any other on the y face
// of the second cell.  Both grids are cleared first.
void ChannelFaces(const SubGridRasterGrids* g, const SubGridChannelArrays* ch, const double* value, double* xf,
                  double* yf) {
  std::fill(xf, xf + static_cast<int64_t>(g->xsz + 1) * g->ysz, 0.0);
  std::fill(yf, yf + static_cast<int64_t>(g->xsz) * (g->ysz + 1), 0.0);
  ForEachFlow(g, ch, [&](int64_t s, int32_t first, int32_t second) {
    const CellPos b = PosOf(second, g->pitch);
    if (second == first + 1)
      xf[static_cast<int64_t>(b.row) * (g->xsz + 1) + b.col] = value[s];
    else
      yf[static_cast<int64_t>(b.row) * g->xsz + b.col] = value[s];
  });
}

// Adds the channel discharge of the edge slots onto the domain-edge faces.
void AddEdgeChannelFlows(const SubGridRasterGrids* g, const SubGridChannelArrays* ch, const Pars* p, double* xf,
                         double* yf) {
  const int64_t ring = EdgeRingSize(p);
  for (int64_t k = 0; k < ring; k++) {
    int col = 0, row = 0;
    const Direction side = EdgeCell(p, static_cast<int>(k), &col, &row);
    const double q = ch->edge_channel_q[k];
    switch (side) {
      case DIR_N: yf[col] += q; break;
      case DIR_S: yf[static_cast<int64_t>(g->ysz) * g->xsz + col] += q; break;
      case DIR_W: xf[static_cast<int64_t>(row) * (g->xsz + 1)] += q; break;
      case DIR_E: xf[static_cast<int64_t>(row) * (g->xsz + 1) + g->xsz] += q; break;
      default: break;
    }
  }
}

void WriteDepths(const Writer& w, double* out) {
  const SubGridRasterGrids* g = w.g;
  const double thr = g->depth_threshold;
  PackCells(g, out, [&](int64_t i) { const double d = g->h[i] + g->bank_depth[i]; return Wet(d, thr) ? d : 0.0; });
  w.Packed(".wd", out, CELLS);
  PackCells(g, out, [&](int64_t i) { return Wet(g->h[i], thr) ? g->h[i] : 0.0; });
  w.Packed(".wdfp", out, CELLS);
  if (w.s->saveint_max != 1) return;
  // max_h holds the total depth in channel cells; the floodplain part lies
  // bank_depth below it.
  PackCells(g, out, [&](int64_t i) { return Wet(g->max_h[i], thr) ? g->max_h[i] : 0.0; });
  w.Packed(".wd_max", out, CELLS);
  PackCells(g, out, [&](int64_t i) { const double d = g->max_h[i] - g->bank_depth[i]; return Wet(d, thr) ? d : 0.0; });
  w.Packed(".wdfp_max", out, CELLS);
}

void WriteChannelDischarge(const Writer& w, const SubGridChannelArrays* ch, double* const scratch[3]) {
  const SubGridRasterGrids* g = w.g;
  double* out = scratch[0];
  PackCells(g, out, [](int64_t) { return 0.0; });
  ForEachCell(g, ch, [&](int64_t s, CellPos c) {
    const int64_t i = static_cast<int64_t>(c.row) * g->pitch + c.col;
    if (g->h[i] + ch->cell_bankfull[s] > 0.0) out[static_cast<int64_t>(c.row) * g->xsz + c.col] = ch->cell_width[s];
  });
  w.Packed(".Fwidth", out, CELLS);
  ChannelFaces(g, ch, ch->flow_q, scratch[1], scratch[2]);
  AddEdgeChannelFlows(g, ch, w.p, scratch[1], scratch[2]);
  w.Packed(".Qcx", scratch[1], XFACES);
  w.Packed(".Qcy", scratch[2], YFACES);
}

// Face velocities; the west and north faces of wide channel cells show 0.
void WriteVelocities(const Writer& w, const SubGridChannelArrays* ch, double* out) {
  const SubGridRasterGrids* g = w.g;
  const bool cells = ch != nullptr && ch->row_stride > 0;
  PackRows(g->vx, g->xsz + 1, g->ysz, g->pitch, out);
  if (cells)
    ForEachCell(g, ch, [&](int64_t s, CellPos c) {
      if (ch->cell_wide[s] == 1) out[static_cast<int64_t>(c.row) * (g->xsz + 1) + c.col] = 0.0;
    });
  w.Packed(".Vx", out, XFACES);
  PackRows(g->vy, g->xsz, g->ysz + 1, g->pitch, out);
  if (cells)
    ForEachCell(g, ch, [&](int64_t s, CellPos c) {
      if (ch->cell_wide[s] == 1) out[static_cast<int64_t>(c.row) * g->xsz + c.col] = 0.0;
    });
  w.Packed(".Vy", out, YFACES);
}

// Channel velocities on faces, and in each wide channel cell the largest
// speed on its four faces.
void WriteChannelVelocities(const Writer& w, const SubGridChannelArrays* ch, double* const scratch[3]) {
  const SubGridRasterGrids* g = w.g;
  double* xf = scratch[0];
  double* yf = scratch[1];
  double* cell = scratch[2];
  ChannelFaces(g, ch, ch->flow_v, xf, yf);
  w.Packed(".SGCVx", xf, XFACES);
  w.Packed(".SGCVy", yf, YFACES);
  PackCells(g, cell, [](int64_t) { return 0.0; });
  ForEachCell(g, ch, [&](int64_t s, CellPos c) {
    if (ch->cell_wide[s] != 1) return;
    const int64_t x = static_cast<int64_t>(c.row) * (g->xsz + 1) + c.col;
    const int64_t y = static_cast<int64_t>(c.row) * g->xsz + c.col;
    const double speed = std::max(std::max(std::fabs(xf[x]), std::fabs(xf[x + 1])),
                                  std::max(std::fabs(yf[y]), std::fabs(yf[y + g->xsz])));
    cell[y] = speed;
  });
  w.Packed(".SGCVc", cell, CELLS);
}

}  // namespace

void write_regular_output(const char* root, const SubGridRasterGrids* grids, const SubGridChannelArrays* channels,
                          double* scratch[3], const States* Statesptr, const Pars* Parptr) {
  if (Statesptr->maxdepthonly == 1) return;
  if (Statesptr->output.netcdf == 1) printf("WARNING: NetCDF selected but not enabled in this build\n");
  const Writer w{root, Parptr->save_number, grids, Statesptr, Parptr};
  const SubGridRasterGrids* g = grids;
  const bool has_cells = channels != nullptr && channels->row_stride > 0;
  if (Statesptr->depthoff == 1) WriteDepths(w, scratch[0]);
  if (Statesptr->elevoff == 1) {
    PackCells(g, scratch[0], [&](int64_t i) {
      return Wet(g->h[i] + g->bank_depth[i], g->depth_threshold) ? g->h[i] + g->dem[i] : kNoData;
    });
    w.Packed(".elev", scratch[0], CELLS);
  }
  if (Statesptr->qoutput == 1) {
    w.Direct(".Qx", g->qx, XFACES);
    w.Direct(".Qy", g->qy, YFACES);
    if (has_cells) WriteChannelDischarge(w, channels, scratch);
  }
  if (Statesptr->voutput == 1) WriteVelocities(w, channels, scratch[0]);
  if (Statesptr->SGCvoutput == 1 && has_cells) WriteChannelVelocities(w, channels, scratch);
}

void WriteOutput(const char* root, const SubGridRasterGrids* grids, double* scratch, const States* Statesptr,
                 const Pars* Parptr) {
  const Writer w{root, -1, grids, Statesptr, Parptr};
  const SubGridRasterGrids* g = grids;
  if (Statesptr->maxdepthonly == 1) {
    w.Direct(".max", g->max_h, CELLS);
    return;
  }
  w.Direct(".inittm", g->first_wet_time, CELLS);
  w.Direct(".totaltm", g->wet_duration, CELLS);
  w.Direct(".max", g->max_h, CELLS);
  // Highest water surface: max_h is the total depth in channel cells.
  PackCells(g, scratch, [&](int64_t i) {
    return Wet(g->max_h[i], g->depth_threshold) ? g->max_h[i] + g->dem[i] - g->bank_depth[i] : kNoData;
  });
  w.Packed(".mxe", scratch, CELLS);
  w.Direct(".maxtm", g->max_h_time, CELLS);
  if (Statesptr->voutput == 1) {
    w.Direct(".maxVx", g->max_vx, XFACES);
    w.Direct(".maxVy", g->max_vy, YFACES);
  }
  if (Statesptr->hazard == 1) {
    w.Direct(".maxVc", g->max_vc, CELLS);
    w.Direct(".maxVcd", g->max_vcd, CELLS);
    w.Direct(".maxHaz", g->max_hazard, CELLS);
  }
}
