// Allocation of the model grids.
#include "core/model_grids.h"

#include <gtest/gtest.h>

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
  const double* zero_cells[] = {m.a.H, m.a.max_depth, m.a.wet_duration, m.a.cell_dx, m.a.cell_dy,
                                m.a.cell_areas};
  for (const double* g : zero_cells) {
    ASSERT_NE(g, nullptr);
    for (int k = 0; k < 6; k++) EXPECT_EQ(g[k], 0.0);
  }
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(m.a.max_depth_time[k], kNoData);
    EXPECT_EQ(m.a.first_wet_time[k], kNoData);
    EXPECT_EQ(m.a.channel_mask[k], -1);
    EXPECT_EQ(m.a.segment_mask[k], -1);
  }
  for (int k = 0; k < 12; k++) {
    EXPECT_EQ(m.a.Qx[k], 0.0);
    EXPECT_EQ(m.a.Qy[k], 0.0);
    EXPECT_EQ(m.a.Qx_old[k], 0.0);
    EXPECT_EQ(m.a.Qy_old[k], 0.0);
    EXPECT_EQ(m.a.face_tstep_x[k], kNoData);
    EXPECT_EQ(m.a.face_tstep_y[k], kNoData);
    EXPECT_EQ(m.a.limited_qx[k], kNoData);
    EXPECT_EQ(m.a.limited_qy[k], kNoData);
  }
  // Optional grids stay absent without their switches; the terrain is the loader's.
  const void* optional[] = {m.a.DEM,      m.a.roe_hu,       m.a.roe_fy3, m.a.Vx,
                            m.a.maxVy,    m.a.maxVc,        m.a.maxHaz,  m.a.SGCwidth,
                            m.a.sgc_group, m.a.Fwidth,      m.a.Qcx,     m.a.route_target,
                            m.a.manning,  m.a.porosity};
  for (const void* g : optional) EXPECT_EQ(g, nullptr);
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
