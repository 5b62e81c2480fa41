// The run schedule and the mass balance, on the records alone: volumes and
// totals given as numbers, as either time loop hands them over.
#include "core/schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/model_fixture.h"

namespace {

using testutil::ModelFixture;

// A mass interval of 10 s: 1000 m3 at its start, 50 m3 in and 20 m3 out
// through the boundaries, 30 m3 of rain, 5 m3 infiltrated and 3 m3
// evaporated.  All values are whole numbers, so every sum is exact.
struct Interval : ModelFixture {
  Interval() {
    pars.massint = 10.0;
    pars.next_mass = 20.0;
    solver.t = 20.5;
    solver.previous_volume = 1000.0;
    bcs.vol_in = 50.0;
    bcs.vol_out = 20.0;
    bcs.Qin = 5.0;
    bcs.Qout = 2.0;
    pars.rain_last = 100.0;
    pars.rain_total = 130.0;
    pars.infiltration_last = 10.0;
    pars.infiltration_total = 15.0;
    pars.evaporation_last = 5.0;
    pars.evaporation_total = 8.0;
  }
};

TEST(MassBalance, ErrorIsTheWaterTheVolumeDoesNotAccountFor) {
  // 1000 + 50 - 20 + 30 - 5 - 3 = 1052 m3 conserve the water; any other
  // volume is water created (negative error) or lost (positive error).
  struct Case {
    double volume;
    double verror;
  };
  for (const Case& c : std::vector<Case>{{1052.0, 0.0}, {1042.0, 10.0}, {1060.0, -8.0}}) {
    Interval m;
    const MassLine line = CloseMassBalance(c.volume, 400.0, &m.pars, &m.solver, &m.bcs);
    EXPECT_EQ(m.solver.Verror, c.verror) << c.volume;
    EXPECT_EQ(m.solver.Qerror, c.verror / 10.0) << c.volume;
    EXPECT_EQ(line.Verror, c.verror);
    EXPECT_EQ(line.volume, c.volume);
    EXPECT_EQ(line.area, 400.0);
    EXPECT_EQ(line.Qin, 5.0);
    EXPECT_EQ(line.Qout, 2.0);
    EXPECT_EQ(line.t, 20.5);
    // Rain less losses since the start of the run, not of the interval.
    EXPECT_EQ(line.net_rain, 130.0 - 15.0 - 8.0);
  }
}

TEST(MassBalance, NextIntervalStartsFromThisOne) {
  Interval m;
  CloseMassBalance(1052.0, 400.0, &m.pars, &m.solver, &m.bcs);
  EXPECT_EQ(m.bcs.vol_in, 0.0);
  EXPECT_EQ(m.bcs.vol_out, 0.0);
  EXPECT_EQ(m.solver.previous_volume, 1052.0);
  EXPECT_EQ(m.pars.rain_last, 130.0);
  EXPECT_EQ(m.pars.infiltration_last, 15.0);
  EXPECT_EQ(m.pars.evaporation_last, 8.0);
  EXPECT_EQ(m.pars.next_mass, 30.0);
  // A second interval with 7 m3 of rain and nothing else keeps the balance
  // at 1059 m3.
  m.pars.rain_total = 137.0;
  m.solver.t = 31.0;
  ASSERT_TRUE(MassTimeDue(&m.pars, m.solver.t));
  CloseMassBalance(1059.0, 400.0, &m.pars, &m.solver, &m.bcs);
  EXPECT_EQ(m.solver.Verror, 0.0);
}

TEST(MassBalance, MassTimeMovesOneIntervalPerStep) {
  // A step far past several mass times closes one interval only.
  Interval m;
  m.solver.t = 75.0;
  CloseMassBalance(1052.0, 0.0, &m.pars, &m.solver, &m.bcs);
  EXPECT_EQ(m.pars.next_mass, 30.0);
  EXPECT_TRUE(MassTimeDue(&m.pars, 75.0));
  EXPECT_FALSE(MassTimeDue(&m.pars, 29.0));
}

TEST(MassBalance, FreshRunBooksAgainstItsStartVolume) {
  ModelFixture m;
  m.solver.t = 12.0;
  OpenMassBalance(250.0, &m.solver);
  EXPECT_EQ(m.solver.previous_volume, 250.0);
  EXPECT_EQ(m.solver.timing_update_t, 12.0);
}

TEST(Schedule, StepClockBeforeTheFirstStep) {
  struct Case {
    double t, tstep, min_tstep;
    double want_tstep, want_min;
  };
  const Case cases[] = {
      {0.0, 3.0, 0.5, 10.0, 10.0},  // time 0: both start from the initial step
      {60.0, 3.0, 0.5, 3.0, 0.5},   // a restored run keeps its steps
      {60.0, 3.0, 0.0, 3.0, 10.0},  // a later start without a smaller step known
  };
  for (const Case& c : cases) {
    ModelFixture m;
    m.solver.initial_tstep = 10.0;
    m.solver.t = c.t;
    m.solver.Tstep = c.tstep;
    m.solver.MinTstep = c.min_tstep;
    StartStepClock(&m.solver);
    EXPECT_EQ(m.solver.Tstep, c.want_tstep) << c.t << " " << c.min_tstep;
    EXPECT_EQ(m.solver.MinTstep, c.want_min) << c.t << " " << c.min_tstep;
  }
}

TEST(Schedule, SavesAdvanceOneIntervalAndNumberAtATime) {
  ModelFixture m;
  m.pars.saveint = 100.0;
  m.pars.next_save = 100.0;
  m.pars.save_number = 0;
  EXPECT_FALSE(SaveDue(&m.pars, 99.9));
  EXPECT_TRUE(SaveDue(&m.pars, 250.0));
  AdvanceSave(&m.pars);
  EXPECT_EQ(m.pars.save_number, 1);
  EXPECT_EQ(m.pars.next_save, 200.0);
  EXPECT_TRUE(SaveDue(&m.pars, 250.0));
}

TEST(Schedule, InundationResetHappensOnce) {
  ModelFixture m;
  m.states.resettimeinit = 1;
  m.pars.reset_time = 50.0;
  EXPECT_FALSE(TakeInundationReset(&m.states, &m.pars, 50.0));
  EXPECT_TRUE(TakeInundationReset(&m.states, &m.pars, 50.5));
  EXPECT_FALSE(TakeInundationReset(&m.states, &m.pars, 60.0));
  EXPECT_EQ(m.states.resettimeinit, 0);
}

TEST(Schedule, EveryPassedOverpassIsDueOnceInListOrder) {
  ModelFixture m;
  std::vector<double> times = {30.0, 10.0, 90.0, 20.0};
  std::vector<int32_t> written = {0, 0, 0, 1};
  m.states.overpass = 1;
  m.pars.op = 25.0;
  m.states.overpassfile = 1;
  m.pars.overpass_count = 4;
  m.pars.overpass_times = times.data();
  m.pars.overpass_written = written.data();
  EXPECT_TRUE(TakeDueOverpasses(&m.states, &m.pars, 5.0).empty());
  // At 40 s the single overpass and list entries 0 and 1 have passed; entry
  // 3 was written before.
  const std::vector<OverpassDue> due = TakeDueOverpasses(&m.states, &m.pars, 40.0);
  ASSERT_EQ(due.size(), 3u);
  EXPECT_EQ(due[0].number, -1);
  EXPECT_EQ(due[0].time, 40.0);
  EXPECT_EQ(due[1].number, 0);
  EXPECT_EQ(due[1].time, 30.0);
  EXPECT_EQ(due[2].number, 1);
  EXPECT_EQ(due[2].time, 10.0);
  EXPECT_EQ(m.states.overpass, 0);
  EXPECT_EQ(written, (std::vector<int32_t>{1, 1, 0, 1}));
  EXPECT_TRUE(TakeDueOverpasses(&m.states, &m.pars, 50.0).empty());
  const std::vector<OverpassDue> last = TakeDueOverpasses(&m.states, &m.pars, 90.0);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].number, 2);
}

TEST(Schedule, SteadyStateNeedsTenConsecutivePassedChecks) {
  ModelFixture m;
  m.states.steady = 1;
  m.pars.steadytol = 0.5;
  m.pars.steady_interval = 10.0;
  m.pars.next_steady_check = 10.0;
  m.pars.steady_passes = 0;
  m.bcs.Qin = 4.0;
  double t = 10.0;
  // Nine passes, then a failing check starts the count again.
  m.bcs.Qout = 3.75;
  for (int k = 0; k < 9; k++, t += 10.0) EXPECT_FALSE(SteadyStateReached(&m.states, &m.pars, &m.bcs, t));
  m.bcs.Qout = 3.0;
  EXPECT_FALSE(SteadyStateReached(&m.states, &m.pars, &m.bcs, t));
  EXPECT_EQ(m.pars.steady_qdiff, 1.0);
  EXPECT_EQ(m.pars.steady_passes, 0);
  t += 10.0;
  // Between check times nothing is checked.
  EXPECT_FALSE(SteadyStateReached(&m.states, &m.pars, &m.bcs, t - 5.0));
  m.bcs.Qout = 4.25;
  for (int k = 0; k < 9; k++, t += 10.0) EXPECT_FALSE(SteadyStateReached(&m.states, &m.pars, &m.bcs, t));
  const double next = m.pars.next_steady_check;
  EXPECT_TRUE(SteadyStateReached(&m.states, &m.pars, &m.bcs, t));
  EXPECT_EQ(m.pars.next_steady_check, next);
  EXPECT_EQ(m.pars.steady_qdiff, -0.25);
}

TEST(Schedule, KillTimeAndCheckpointsCountComputationSecondsAcrossRestarts) {
  ModelFixture m;
  m.solver.wall_start = time(nullptr);
  m.solver.prior_compute_seconds = 7200.0;  // two hours in earlier runs
  m.states.kill = 0;
  m.pars.kill = 3600.0;
  EXPECT_FALSE(KillTimeReached(&m.states, &m.pars, &m.solver));
  m.states.kill = 1;
  EXPECT_TRUE(KillTimeReached(&m.states, &m.pars, &m.solver));
  EXPECT_GE(m.solver.compute_seconds, 7200.0);

  m.states.checkpoint = 1;
  m.pars.checkpoint_hours = 1.5;
  m.pars.next_checkpoint = 0.0;
  EXPECT_FALSE(CheckpointDue(false, &m.states, &m.pars, &m.solver));
  EXPECT_TRUE(CheckpointDue(true, &m.states, &m.pars, &m.solver));
  CheckpointWritten(&m.pars, &m.solver);
  EXPECT_EQ(m.pars.next_checkpoint, 5400.0 + m.solver.compute_seconds);
  EXPECT_FALSE(CheckpointDue(true, &m.states, &m.pars, &m.solver));
  m.states.checkpoint = 0;
  m.pars.next_checkpoint = 0.0;
  EXPECT_FALSE(CheckpointDue(true, &m.states, &m.pars, &m.solver));
}

TEST(StepCollapse, StepsBelowTheFloorOrThatCannotMoveTheClockCollapse) {
  // initial_tstep 10 s puts the floor at 1e-8 s.
  const struct {
    double t0, step;
    bool collapsed;
  } cases[] = {
      {100.0, 10.0, false},     {100.0, 1e-8, false},  // the floor itself is a step
      {100.0, 0.99e-8, true},   {100.0, 0.0, true},
      {100.0, NAN, true},       {0.0, 1e-8, false},
      {1e17, 1.0, true},  // t + 1 s rounds back to t: the clock stands still
      {1e8, 1e-3, false},
  };
  for (const auto& c : cases) {
    ModelFixture m;
    m.solver.initial_tstep = 10.0;
    m.solver.Tstep = c.step;
    m.solver.t = c.t0 + c.step;
    EXPECT_EQ(StepCollapsed(&m.solver, c.t0), c.collapsed) << c.t0 << " + " << c.step;
  }
}

TEST(StepCollapse, ReportNamesTheCellAndMarksTheRun) {
  ModelFixture m;
  m.solver.Tstep = 2.5e-12;
  m.solver.t = 42.0;
  const LimitingCell cell{3, 1, 35.0, 85.0, 2.0, 7.5};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportStepCollapse(&m.solver, &cell);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.solver.step_collapsed, 1);
  EXPECT_EQ(out.rfind("ERROR: time step collapsed to 2.5e-12 s at t = 42 s", 0), 0u) << out;
  EXPECT_NE(out.find("column 4, row 2"), std::string::npos) << out;  // counted from 1
  EXPECT_NE(out.find("x 35, y 85"), std::string::npos) << out;
  EXPECT_EQ(err, out);

  const LimitingCell none{-1, -1, 0.0, 0.0, 0.0, 0.0};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportStepCollapse(&m.solver, &none);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no wet cell"), std::string::npos);
  testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

// Rows of 3 cells padded to a stride of 8, as the sub-grid path holds
// them: y faces have a row more than cells.
struct PaddedRows {
  static constexpr int kStride = 8;
  std::vector<double> h = std::vector<double>(2 * kStride, 0.0);
  std::vector<double> bank = std::vector<double>(2 * kStride, 0.0);
  std::vector<double> qx = std::vector<double>(2 * kStride, 0.0);
  std::vector<double> qy = std::vector<double>(3 * kStride, 0.0);
  FlowGridView View() const {
    return {h.data(), bank.data(), kStride, qx.data(), qy.data(), kStride, 3, 2, 10.0, 1000.0, 2020.0};
  }
};

}  // namespace

TEST(FastestCell, PaddedRowsCountTheChannelDepthAndNeverThePadding) {
  constexpr double kG = 9.80655;
  PaddedRows g;
  // Pad columns hold anything; they are no cells.
  for (int j = 0; j < 2; j++) g.h[j * PaddedRows::kStride + 5] = NAN;
  // A channel 2 m deep with its water 0.5 m below the bank: 1.5 m of water
  // from its bed, a wave of sqrt(1.5 g); a floodplain cell 1 m deep.
  g.h[1 * PaddedRows::kStride + 1] = -0.5;
  g.bank[1 * PaddedRows::kStride + 1] = 2.0;
  g.h[0] = 1.0;
  FlowGridView view = g.View();
  LimitingCell c = FindFastestCell(&view, 0.001, kG);
  EXPECT_EQ(c.col, 1);
  EXPECT_EQ(c.row, 1);
  EXPECT_DOUBLE_EQ(c.depth, 1.5);
  EXPECT_DOUBLE_EQ(c.speed, std::sqrt(1.5 * kG));
  EXPECT_DOUBLE_EQ(c.x, 1015.0);
  EXPECT_DOUBLE_EQ(c.y, 2005.0);
  // 30 m3/s across the east face of the floodplain cell: 3 m/s over its
  // 10 m face and 1 m depth, outrunning the still channel.
  g.qx[1] = 30.0;
  c = FindFastestCell(&view, 0.001, kG);
  EXPECT_EQ(c.col, 0);
  EXPECT_EQ(c.row, 0);
  EXPECT_DOUBLE_EQ(c.speed, 3.0 + std::sqrt(kG));
  // The south face of the last row lies in the extra face row.
  g.qy[2 * PaddedRows::kStride + 2] = INFINITY;
  c = FindFastestCell(&view, 0.001, kG);
  EXPECT_EQ(c.col, 2);
  EXPECT_EQ(c.row, 1);
  EXPECT_TRUE(std::isnan(c.speed));
}
