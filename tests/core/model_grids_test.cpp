// Allocation of the model grids.
#include "core/model_grids.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"

namespace {

struct Model {
  States s{};
  Pars p{};
  Arrays a{};
  Model(int32_t xsz, int32_t ysz) {
    p.xsz = xsz;
    p.ysz = ysz;
  }
};

TEST(ModelGrids, EveryRunGridStartsEmpty) {
  Model m(3, 2);  // 6 cells, (3 + 1) x (2 + 1) = 12 faces
  AllocateModelGrids(&m.s, &m.p, &m.a);
  const double* zero_cells[] = {m.a.H, m.a.max_depth, m.a.wet_duration};
  for (const double* g : zero_cells) {
    ASSERT_NE(g, nullptr);
    for (int k = 0; k < 6; k++) EXPECT_EQ(g[k], 0.0);
  }
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(m.a.max_depth_time[k], kNoData);
    EXPECT_EQ(m.a.first_wet_time[k], kNoData);
    EXPECT_EQ(m.a.channel_mask[k], -1);
  }
  for (int k = 0; k < 12; k++) {
    EXPECT_EQ(m.a.Qx[k], 0.0);
    EXPECT_EQ(m.a.Qy[k], 0.0);
  }
  // Grids that no part of a default run reads stay absent, as do the
  // optional grids without their switches; the terrain is the loader's.
  const void* absent[] = {m.a.Qx_old,     m.a.Qy_old,     m.a.face_tstep_x, m.a.face_tstep_y,
                          m.a.limited_qx, m.a.limited_qy, m.a.segment_mask, m.a.cell_dx,
                          m.a.cell_dy,    m.a.cell_areas, m.a.DEM,          m.a.roe_hu,
                          m.a.roe_fy3,    m.a.Vx,         m.a.maxVy,        m.a.maxVc,
                          m.a.maxHaz,     m.a.SGCwidth,   m.a.sgc_group,    m.a.Fwidth,
                          m.a.Qcx,        m.a.route_target, m.a.manning,    m.a.porosity};
  for (const void* g : absent) EXPECT_EQ(g, nullptr);
}

// Each switch brings the grids that its part of the run reads, with their
// start values, and no others.
TEST(ModelGrids, GridsComeWithTheSwitchesThatReadThem) {
  enum Brings { OLD_Q = 1, LIMITED = 2, CELL_SIZES = 4 };
  struct Case {
    const char* name;
    int32_t States::*on;
    int32_t States::*also;
    int brings;
  } cases[] = {
      {"acceleration", &States::acceleration, nullptr, OLD_Q},
      {"Roe", &States::Roe, nullptr, OLD_Q},
      {"adaptoff", &States::adaptoff, nullptr, 0},
      {"qloutput", &States::qloutput, nullptr, LIMITED},
      {"latlong", &States::latlong, nullptr, CELL_SIZES},
      {"sub-grid", &States::SGC, nullptr, CELL_SIZES},
      // The sub-grid path has discharges of its own.
      {"sub-grid acceleration", &States::SGC, &States::acceleration, CELL_SIZES},
  };
  for (const Case& c : cases) {
    Model m(3, 2);
    m.s.*c.on = 1;
    if (c.also != nullptr) m.s.*c.also = 1;
    AllocateModelGrids(&m.s, &m.p, &m.a);
    const struct {
      int flag;
      std::vector<const double*> grids;
      int values;
      double start;
    } groups[] = {{OLD_Q, {m.a.Qx_old, m.a.Qy_old}, 12, 0.0},
                  {LIMITED, {m.a.limited_qx, m.a.limited_qy}, 12, kNoData},
                  {CELL_SIZES, {m.a.cell_dx, m.a.cell_dy, m.a.cell_areas}, 6, 0.0}};
    for (const auto& g : groups)
      for (const double* grid : g.grids) {
        if ((c.brings & g.flag) == 0) {
          EXPECT_EQ(grid, nullptr) << c.name << " group " << g.flag;
          continue;
        }
        ASSERT_NE(grid, nullptr) << c.name << " group " << g.flag;
        for (int k = 0; k < g.values; k++) EXPECT_EQ(grid[k], g.start) << c.name;
      }
    EXPECT_EQ(m.a.face_tstep_x, nullptr) << c.name;
    EXPECT_EQ(m.a.segment_mask, nullptr) << c.name;
  }
}

// The segment mask comes with a river file: -1 in every cell, and one that
// exists already keeps its values.
TEST(ModelGrids, RiversBringTheSegmentMask) {
  Model m(3, 2);
  AllocateRiverGrids(&m.p, &m.a);
  ASSERT_NE(m.a.segment_mask, nullptr);
  for (int k = 0; k < 6; k++) EXPECT_EQ(m.a.segment_mask[k], -1);
  int32_t* const first = m.a.segment_mask;
  first[4] = 2;
  AllocateRiverGrids(&m.p, &m.a);
  EXPECT_EQ(m.a.segment_mask, first);
  EXPECT_EQ(first[4], 2);
}

TEST(ModelGrids, SwitchesAllocateTheirGrids) {
  Model m(2, 2);  // 4 cells, 9 faces
  m.s.Roe = m.s.voutput = m.s.hazard = m.s.SGC = m.s.qoutput = m.s.routing = 1;
  AllocateModelGrids(&m.s, &m.p, &m.a);
  const double* face_grids[] = {m.a.roe_fx1, m.a.roe_fx3, m.a.roe_fy1, m.a.roe_fy3, m.a.Vx,
                                m.a.Vy,      m.a.maxVx,   m.a.maxVy,   m.a.Qcx,     m.a.Qcy};
  for (const double* g : face_grids) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[8], 0.0);  // last of 9 faces
  }
  const double* cell_grids[] = {m.a.roe_hu,   m.a.roe_hv,     m.a.roe_x1,     m.a.roe_x4,
                                m.a.roe_y1,   m.a.roe_y4,     m.a.maxVc,      m.a.maxVcd,
                                m.a.maxHaz,   m.a.SGCwidth,   m.a.sgc_bed,    m.a.sgc_volume,
                                m.a.sgc_bankfull, m.a.sgc_bankfull_volume, m.a.sgc_volume_coef,
                                m.a.Fwidth};
  for (const double* g : cell_grids) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[3], 0.0);  // last of 4 cells
  }
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(m.a.route_target[k], kNoRouteTarget);
    EXPECT_EQ(m.a.sgc_group[k], 0);
  }
}

// A grid that exists already (restored, or made by a test) keeps its values.
TEST(ModelGrids, RoeGridsAlreadyThereAreKept) {
  Model m(2, 1);
  double hu[2] = {1.5, -2.5};
  double fy2[6] = {1.0, 2.0, 0.0, 1.0, 2.0, 0.0};
  m.a.roe_hu = hu;
  m.a.roe_fy2 = fy2;
  AllocateRoeArrays(&m.p, &m.a);
  EXPECT_EQ(m.a.roe_hu, hu);
  EXPECT_EQ(hu[1], -2.5);
  EXPECT_EQ(m.a.roe_fy2, fy2);
  EXPECT_EQ(fy2[1], 2.0);
  ASSERT_NE(m.a.roe_hv, nullptr);
  ASSERT_NE(m.a.roe_fy3, nullptr);
  EXPECT_EQ(m.a.roe_hv[1], 0.0);
  EXPECT_EQ(m.a.roe_fy3[5], 0.0);
}

}  // namespace
