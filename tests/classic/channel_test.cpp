// River channel kernels: the band solver of the diffusive scheme against a
// dense LU solve, the kinematic area solve, the standard-step start depth,
// and the start states (discharges accumulated from the inflows, uniform
// depths, normal depths and the backwater start profile).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "classic/channel_diffusive.h"
#include "classic/channel_kinematic.h"
#include "classic/channel_start.h"
#include "classic/channel_step.h"
#include "common/test_util.h"
#include "core/records.h"
#include "input/rivers.h"

namespace {

// Solves the dense system M x = b by Gaussian elimination with partial
// pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> M, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t k = 0; k < n; k++) {
    size_t p = k;
    for (size_t i = k + 1; i < n; i++)
      if (std::fabs(M[i][k]) > std::fabs(M[p][k])) p = i;
    std::swap(M[k], M[p]);
    std::swap(b[k], b[p]);
    for (size_t i = k + 1; i < n; i++) {
      const double m = M[i][k] / M[k][k];
      for (size_t j = k; j < n; j++) M[i][j] -= m * M[k][j];
      b[i] -= m * b[k];
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t j = i + 1; j < n; j++) s -= M[i][j] * x[j];
    x[i] = s / M[i][i];
  }
  return x;
}

// Random systems with two sub- and two super-diagonals, some rows with a
// small diagonal so that rows are interchanged.
TEST(ChannelBandSolver, EqualsADenseSolve) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const int N : {2, 3, 4, 5, 8, 13, 40}) {
    for (int trial = 0; trial < 5; trial++) {
      SCOPED_TRACE(N);
      std::vector<BandRow> band(static_cast<size_t>(N));
      std::vector<std::vector<double>> dense(static_cast<size_t>(N), std::vector<double>(static_cast<size_t>(N), 0.0));
      for (int r = 0; r < N; r++) {
        for (int k = 0; k < 5; k++) {
          const int c = r - 2 + k;
          band[r][k] = 0.0;
          if (c < 0 || c >= N) continue;
          double v = u(rng);
          if (k == 2 && trial % 2 == 0) v *= 1e-3;  // weak diagonal: pivoting needed
          band[r][k] = v;
          dense[r][c] = v;
        }
      }
      std::vector<double> b(static_cast<size_t>(N));
      for (double& v : b) v = u(rng);
      const std::vector<double> expected = DenseSolve(dense, b);
      std::vector<BandMultipliers> al(static_cast<size_t>(N));
      std::vector<int> indx(static_cast<size_t>(N));
      bandec(&band, &al, &indx);
      std::vector<double> x = b;
      banbks(band, al, indx, &x);
      for (int i = 0; i < N; i++) EXPECT_NEAR(x[i], expected[i], 1e-9 * (1.0 + std::fabs(expected[i]))) << i;
    }
  }
}

// A zero pivot is replaced by 1e-20 instead of dividing by zero.
TEST(ChannelBandSolver, ZeroPivotStaysFinite) {
  std::vector<BandRow> band(3, BandRow{0.0, 0.0, 0.0, 0.0, 0.0});
  band[0][2] = 0.0;  // a column of zeros
  band[1][3] = 1.0;
  band[2][2] = 2.0;
  std::vector<BandMultipliers> al(3);
  std::vector<int> indx(3);
  bandec(&band, &al, &indx);
  std::vector<double> x = {0.0, 1.0, 4.0};
  banbks(band, al, indx, &x);
  for (double v : x) EXPECT_TRUE(std::isfinite(v));
  EXPECT_DOUBLE_EQ(x[2], 2.0);
}

// The Jacobian rows are the derivatives of the residual rows: central
// differences of calcF agree with every band entry, for a downstream level,
// a free outfall and a rating, with overbank storage on some cells.
TEST(DiffusiveJacobian, MatchesTheDerivativesOfTheResidual) {
  const int n = 5;
  const std::vector<double> width = {8, 9, 10, 9.5, 7}, manning = {0.03, 0.035, 0.04, 0.03, 0.05};
  const std::vector<double> slope_root = {0.03, 0.04, -0.02, 0.035, 0.03}, spacing = {20, 28.3, 20, 25, 25};
  const std::vector<CellStorage> storage = {{0, 0}, {1.5, 30}, {0, 0}, {1.2, 2}, {0, 0}};
  const std::vector<double> inflow = {0.5, -0.2, 0.1, 0, 0.3};
  const std::vector<double> old = {10, 3, 11, 3.2, 12, 3.5, 11.5, 3.4, 10.5, 3.3};
  const std::vector<double> cur = {9, 3.3, 12, 2.9, 13.5, 3.1, 10, 3.8, 9.5, 2.7};
  // A rating of level against discharge: 20 m at 0 m3/s, 22 m at 5 m3/s.
  std::vector<double> rating_q = {0.0, 5.0}, rating_level = {20.0, 22.0};
  const TimeSeries rating{rating_q.data(), rating_level.data(), 2};
  for (const int32_t type : {DS_LEVEL, DS_FREE, DS_RATING}) {
    SCOPED_TRACE(type);
    const DiffusiveSegment d{n,       width.data(), manning.data(), slope_root.data(), spacing.data(), storage.data(),
                             5.0,     3.0,          inflow.data(),  type,              1.2,            &rating,
                             19.0,    0.0012,       std::sqrt(0.0012)};
    std::vector<BandRow> J(2 * n);
    calcJ(cur, &J, d);
    for (int r = 0; r < 2 * n; r++) {
      for (int k = 0; k < 5; k++) {
        const int c = r - 2 + k;
        if (c < 0 || c >= 2 * n) continue;
        const double h = 1e-6 * std::max(1.0, std::fabs(cur[c]));
        std::vector<double> up = cur, down = cur, Fu(2 * n), Fd(2 * n);
        up[c] += h;
        down[c] -= h;
        calcF(old, up, &Fu, d);
        calcF(old, down, &Fd, d);
        const double numeric = (Fu[r] - Fd[r]) / (2 * h);
        EXPECT_NEAR(J[r][k], numeric, 1e-6 * (1.0 + std::fabs(numeric))) << "row " << r << " variable " << c;
      }
    }
  }
}

// The root of a x^(5/3) + c S(x) = K by bisection alone.
double BisectedArea(double a, double c, const CellStorage& s, double K) {
  double lo = 0.0, hi = K / c;
  for (int k = 0; k < 200; k++) {
    const double m = 0.5 * (lo + hi);
    (a * std::pow(m, 5.0 / 3.0) + c * Storage(s, m) - K > 0.0 ? hi : lo) = m;
  }
  return 0.5 * (lo + hi);
}

TEST(KinematicArea, SolvesContinuityWithoutNegativeAreas) {
  const CellStorage plain{0.0, 0.0};
  const CellStorage overbank{3.0, 8.0};  // a channel a quarter of its cell, banks at A = 8
  const struct {
    const char* what;
    double a, c, K, x0;
    CellStorage store;
  } cases[] = {
      {"near the old area", 0.6, 1.0, 30.0, 12.0, plain},
      {"from a dry cell", 0.6, 1.0, 30.0, 0.0, plain},
      {"from a huge old area", 0.6, 0.01, 5.0, 1e6, plain},
      {"a steep fast channel", 50.0, 0.02, 3.0, 40.0, plain},
      {"a tiny inflow", 0.6, 1.0, 1e-9, 10.0, plain},
      {"above the bank", 0.6, 2.0, 60.0, 4.0, overbank},
      {"at the bank", 0.6, 2.0, 8.0 * 2.0 + 0.6 * std::pow(8.0, 5.0 / 3.0), 20.0, overbank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double x = SolveKinematicArea(c.a, c.c, c.store, c.K, c.x0, 1e-4);
    EXPECT_GE(x, 0.0);
    const double expected = BisectedArea(c.a, c.c, c.store, c.K);
    EXPECT_NEAR(x, expected, 1e-6 * expected);
  }
  // No inflow at all, or a known side below zero: the cell empties.
  EXPECT_EQ(SolveKinematicArea(0.6, 1.0, plain, 0.0, 5.0, 1e-4), 0.0);
  EXPECT_EQ(SolveKinematicArea(0.6, 1.0, plain, -3.0, 5.0, 1e-4), 0.0);
}

// The standard step balances dx (r0^2 + r1^2) / 2 + E1 = z + h (+ V^2/2g).
TEST(StandardStep, BalancesTheEnergyHeads) {
  const double g2 = 1.0 / (2.0 * 9.80655);
  for (const double dyn : {0.0, 1.0}) {
    for (const double start : {0.3, 1.0, 6.0}) {
      SCOPED_TRACE(dyn);
      SCOPED_TRACE(start);
      const double Q = 12.0, n = 0.03, w = 8.0, dx = 25.0, z = 10.05;
      const double h1 = 1.2, z1 = 10.0;
      const double V1 = Q / (w * h1);
      const double E1 = z1 + h1 + dyn * V1 * V1 * g2;
      const double r1 = Q * n / (w * std::pow(h1, 5.0 / 3.0));
      double h = 0.0;
      ASSERT_TRUE(StandardStepDepth(E1, r1, dx, z, Q, n, w, dyn, g2, start, &h));
      const double r0 = Q * n / (w * std::pow(h, 5.0 / 3.0));
      const double V0 = Q / (w * h);
      EXPECT_NEAR(dx * (r0 * r0 + r1 * r1) / 2.0 + E1, z + h + dyn * V0 * V0 * g2, 1.5e-5);
      EXPECT_GT(h, 0.0);
    }
  }
}

// Channels loaded from river text on a grid of 10 m cells, 60 x 8, with
// flat terrain at 30 m.
struct ChannelModel {
  testutil::TempDir dir;
  Fnames names{};
  States states{};
  Pars pars{};
  Solver solver{};
  Arrays arrays{};
  std::vector<double> dem, H;
  std::vector<int32_t> chmask, segmask;
  std::vector<ChannelSegmentType> segments;
  std::vector<QID7_Store> tribs;
  std::vector<int> rivers;

  explicit ChannelModel(int diffusive = 0) {
    SetDefaults(&names, &states, &pars, &solver);
    states.diffusive = diffusive;
    pars.xsz = 60;
    pars.ysz = 8;
    pars.dx = pars.dy = 10.0;
    pars.top_y = 80.0;
    dem.assign(480, 30.0);
    H.assign(480, 0.0);
    chmask.assign(480, -1);
    segmask.assign(480, -1);
    arrays.DEM = dem.data();
    arrays.H = H.data();
    arrays.channel_mask = chmask.data();
    arrays.segment_mask = segmask.data();
  }
  void Load(const std::string& text) {
    testutil::WriteFile(dir.File("r.river"), text);
    snprintf(names.riverfile, sizeof(names.riverfile), "%s", dir.File("r.river").c_str());
    testing::internal::CaptureStdout();
    LoadRiverNetwork(&names, &states, &pars, &segments, &arrays, &tribs, &rivers, 0);
    UpdateChannelsVector(&states, &segments, &tribs, &rivers);
    PrepareChannels(&states, &pars, &segments, &rivers, 0);
    out = testing::internal::GetCapturedStdout();
  }
  std::string out;
  double Depth(int s, int k) const {
    const ChannelSegmentType& seg = segments[s];
    return H[seg.ChanX[k] + seg.ChanY[k] * pars.xsz];
  }
};

// QFIX 50 at the first cell and 10 at the tenth: 50 on cells 0..8, 60 on.
TEST(ChannelStart, DischargesAccumulateAlongTheSegment) {
  ChannelModel m;
  m.Load("3\n5 35 10 0.03 20 QFIX 50\n95 35 QFIX 10\n305 35 10 0.03 17\n");
  CalcChannelStartQ(&m.segments, &m.rivers);
  const ChannelSegmentType& s = m.segments[0];
  ASSERT_EQ(s.cell_count, 31);
  for (int k = 0; k < s.cell_count; k++) EXPECT_DOUBLE_EQ(s.Flow[k], k < 9 ? 50.0 : 60.0) << k;
}

// A tributary of 5 m3/s joining cell 20 of the main channel adds 5 from
// there down; its total becomes the junction's inflow.
TEST(ChannelStart, TributaryTotalJoinsTheMainChannel) {
  ChannelModel m;
  m.Load("Tribs 2\n3\n5 35 10 0.03 20 QFIX 8\n205 35 TRIB 1\n405 35 10 0.03 18\n"
         "2\n205 75 4 0.04 21 QFIX 5\n205 35 4 0.04 19\n");
  CalcChannelStartQ(&m.segments, &m.rivers);
  const ChannelSegmentType& main = m.segments[0];
  const ChannelSegmentType& trib = m.segments[1];
  ASSERT_EQ(trib.target_point, 20);
  for (int k = 0; k < main.cell_count; k++) EXPECT_DOUBLE_EQ(main.Flow[k], k < 20 ? 8.0 : 13.0) << k;
  for (int k = 0; k < trib.cell_count; k++) EXPECT_DOUBLE_EQ(trib.Flow[k], 5.0);
  EXPECT_DOUBLE_EQ(main.Q_Val[20], 5.0);
}

// Without startq every channel cell starts at ch_start_h; the last cell of
// a tributary keeps it in its junction depth, leaving the main channel's.
TEST(ChannelStart, UniformStartDepth) {
  ChannelModel m;
  m.Load("Tribs 2\n3\n5 35 10 0.03 20 QFIX 8\n205 35 TRIB 1\n405 35 10 0.03 18\n"
         "2\n205 75 4 0.04 21 QFIX 5\n205 35 4 0.04 19\n");
  m.pars.ch_start_h = 1.75;
  m.H[m.segments[0].ChanX[20] + m.segments[0].ChanY[20] * 60] = 0.0;
  SetChannelStartH(&m.pars, &m.arrays, &m.segments, &m.rivers);
  for (int s = 0; s < 2; s++)
    for (int k = 0; k < m.segments[s].cell_count; k++) EXPECT_DOUBLE_EQ(m.Depth(s, k), 1.75);
  EXPECT_DOUBLE_EQ(m.segments[1].junction_depth, 1.75);
}

// startq with the kinematic solver: each cell at the normal depth of its
// start discharge, (Q n / (w sqrt S))^0.6 for a wide channel.
TEST(ChannelStart, KinematicStartIsNormalDepth) {
  ChannelModel m;
  m.Load("3\n5 35 10 0.03 20 QFIX 10\n205 35 10 0.03 19.8 QFIX 6\n405 35 20 0.05 19.4\n");
  CalcChannelStartQ(&m.segments, &m.rivers);
  SetChannelStartHfromQ(&m.states, &m.pars, &m.arrays, &m.segments, &m.solver, &m.rivers);
  const ChannelSegmentType& s = m.segments[0];
  for (int k = 0; k < s.cell_count; k++) {
    const double S = std::pow(s.slope_root[k], 2);
    const double expected = std::pow(s.Flow[k] * s.Mannings[k] / (s.Width[k] * std::sqrt(S)), 0.6);
    EXPECT_NEAR(m.Depth(0, k), expected, 1e-9 * expected) << k;
  }
  // Reach 1 (slope 0.001, w 10, n 0.03, Q 10): 0.969 m.
  EXPECT_NEAR(m.Depth(0, 5), 0.9689, 1e-4);
}

// startq with the diffusive solver: the downstream boundary sets the last
// depth, and every cell upstream balances the energy heads with the cell
// below it within 1.5e-5 m.
TEST(ChannelStart, DiffusiveStartBalancesTheHeads) {
  const struct {
    const char* what;
    const char* end;
    double last_depth;  // 0: normal depth
  } cases[] = {
      {"HFIX above normal depth", "HFIX 21.6", 21.6 - 19.4},
      {"FREE with the end slope", "FREE -1", 0.0},
      {"no downstream code: FREE with the channel slope", "QFIX 2", 0.0},
  };
  for (const auto& c : cases) {
    for (const int dyn : {0, 1}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(dyn);
      ChannelModel m(1);
      m.solver.dynsw = dyn;
      m.Load(std::string("3\n5 35 10 0.03 20 QFIX 10\n205 35 10 0.03 19.8\n405 35 10 0.03 19.4 ") + c.end + "\n");
      CalcChannelStartQ(&m.segments, &m.rivers);
      SetChannelStartHfromQ(&m.states, &m.pars, &m.arrays, &m.segments, &m.solver, &m.rivers);
      const ChannelSegmentType& s = m.segments[0];
      const int l = s.cell_count - 1;
      const double normal = std::pow(s.Flow[l] * 0.03 / (10.0 * std::sqrt(0.002)), 0.6);
      EXPECT_NEAR(m.Depth(0, l), c.last_depth > 0.0 ? c.last_depth : normal, 1e-9);
      // A main channel without a downstream boundary is told once, at set-up.
      EXPECT_EQ(m.out.find("WARNING: Channel 0 has no d/s BC using FREE with channel slope") != std::string::npos,
                std::string(c.end).rfind("QFIX", 0) == 0)
          << m.out;
      auto head = [&](int k) {
        const double h = m.Depth(0, k), V = s.Flow[k] / (s.Width[k] * h);
        return m.dem[s.ChanX[k] + s.ChanY[k] * 60] + h + dyn * V * V * m.solver.inv_2g;
      };
      auto friction = [&](int k) {
        const double r = s.Flow[k] * s.Mannings[k] / (s.Width[k] * std::pow(m.Depth(0, k), 5.0 / 3.0));
        return r * r;
      };
      for (int k = l - 1; k >= 0; k--) {
        const double dx = s.Chainage[k + 1] - s.Chainage[k];
        EXPECT_NEAR(dx * (friction(k) + friction(k + 1)) / 2.0 + head(k + 1), head(k), 1.5e-5) << k;
      }
      if (c.last_depth > 0.0) {
        // Backwater: deeper than normal all the way up, deepest downstream.
        for (int k = 0; k < l; k++) EXPECT_LT(m.Depth(0, k), m.Depth(0, k + 1)) << k;
      }
    }
  }
}

// A channel 0.5 m wide between banks 2 m high cannot hold its start
// discharge of 10 m3/s (normal depth 5.8 m): with either solver every cell
// starts at most bank-full, with one warning per segment, while a foot
// held at a level above the banks keeps the boundary's depth.
TEST(ChannelStart, StartDepthsStayWithinTheBanks) {
  for (const int diffusive : {0, 1}) {
    SCOPED_TRACE(diffusive);
    ChannelModel m(diffusive);
    for (double& z : m.dem) z = 22.0;
    m.Load("2\n5 35 0.5 0.03 20 QFIX 10\n405 35 0.5 0.03 19.6 HFIX 23\n");
    CalcChannelStartQ(&m.segments, &m.rivers);
    testing::internal::CaptureStdout();
    SetChannelStartHfromQ(&m.states, &m.pars, &m.arrays, &m.segments, &m.solver, &m.rivers);
    const std::string out = testing::internal::GetCapturedStdout();
    const ChannelSegmentType& s = m.segments[0];
    const int l = s.cell_count - 1;
    for (int k = 0; k < l; k++) {
      const double bank = s.BankZ[k] - m.dem[s.ChanX[k] + s.ChanY[k] * 60];
      EXPECT_NEAR(m.Depth(0, k), bank, 1e-9) << k;
    }
    EXPECT_NEAR(m.Depth(0, l), diffusive ? 23.0 - 19.6 : s.BankZ[l] - 19.6, 1e-9);
    EXPECT_NE(out.find("WARNING: the start depth of " + std::to_string(diffusive ? l : l + 1) +
                       " cell(s) of channel segment 0 lies above the banks: those cells start bank-full.\n"),
              std::string::npos)
        << out;
  }
}

// Above its bank a channel a quarter as wide as its cell stores four times
// the area change per metre of channel; below the bank, the area change.
TEST(ChannelStorage, OverbankStorageSpreadsOverTheCell) {
  ChannelModel m;
  m.pars.dx = m.pars.dy = 10.0;
  m.Load("2\n5 35 2.5 0.03 28.5\n95 35 2.5 0.03 28.4\n");
  const ChannelSegmentType& s = m.segments[0];
  ASSERT_EQ(s.owner[3], 1);
  const CellStorage store = StorageOf(&m.states, &m.pars, &m.arrays, s, 3);
  const double bank_height = 30.0 - (28.5 - 0.1 * 3 / 9.0);
  EXPECT_NEAR(store.bank_area, 2.5 * bank_height, 1e-9);
  EXPECT_DOUBLE_EQ(StorageSlope(store, 0.5 * store.bank_area), 1.0);
  EXPECT_DOUBLE_EQ(StorageSlope(store, 2.0 * store.bank_area), 4.0);
  EXPECT_NEAR(Storage(store, store.bank_area + 1.0), store.bank_area + 4.0, 1e-9);
  m.states.overbank_storage = 0;
  EXPECT_DOUBLE_EQ(StorageSlope(StorageOf(&m.states, &m.pars, &m.arrays, s, 3), 2.0 * store.bank_area), 1.0);
}

// Each cell stores water over the spacing upstream of it (kinematic) or
// half of each interval it bounds (diffusive), so the channel volume is
// the sum of those lengths times the flow area.
TEST(ChannelVolume, StorageLengthsCoverTheSegment) {
  for (const int diffusive : {0, 1}) {
    ChannelModel m(diffusive);
    m.Load("2\n5 35 10 0.03 20 QFIX 10\n95 65 10 0.03 19\n");
    const ChannelSegmentType& s = m.segments[0];
    double length = 0.0;
    for (int k = 0; k < s.cell_count; k++) length += s.storage_length[k];
    const double expected = diffusive ? s.Chainage[s.cell_count - 1] : s.Chainage[s.cell_count - 1] + s.spacing[0];
    EXPECT_NEAR(length, expected, 1e-9);
    m.states.channels = 1;
    m.states.overbank_storage = 0;
    for (int k = 0; k < s.cell_count; k++) s.channel_depth[k] = s.shown_depth[k] = 1.5;
    for (int k = 0; k < s.cell_count; k++) m.H[s.ChanX[k] + s.ChanY[k] * 60] = 1.5;
    EXPECT_NEAR(ChannelVolume(&m.states, &m.pars, &m.arrays, &m.segments), 10.0 * 1.5 * expected, 1e-9);
  }
}

}  // namespace
