// One step of the sub-grid path: every thread of the loop's parallel region
// calls Do_Update, whose phases share the rows out by blocks with barriers
// between them.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Totals of one step.  The phase sums are kept per row (SubGridModel's row
// partials) and added here in row order, so they do not depend on the
// number of threads.
struct SubGridAccumulators {
  double reduce_Hmax;                 // largest depth for the step (StepDepth in channel cells)
  double reduce_evap_loss;            // evaporation minus rain volume
  double reduce_rain_total;           // always 0: rain is booked in reduce_evap_loss
  double reduce_Qpoint_timestep_pos;  // point inflow volume (>= 0)
  double reduce_Qpoint_timestep_neg;  // point outflow volume (<= 0)
  double reduce_flood_area;           // at mass times only, else 0
  double reduce_domain_volume;        // at mass times only, else 0
  double evap_deltaH_step;            // evaporation depth of the step
  double rain_deltaH_step;            // rain depth of the step
};

// The run records the step reads.
struct SubGridRun {
  States* states;
  Pars* pars;
  Solver* solver;
  SGCprams* sgc;
  Files* files;
  Stage* stage;
  DamData* dams;
};

// State shared by the threads of the loop's region besides the model.
struct SubGridStepShared {
  SubGridAccumulators acc;
  bool reset_inundation;  // decided once per step in the boundary section
  double** sink_rows;     // [thread_count] pitch doubles: point outflows of a row
  int32_t* drain_count;   // [ysz] cells of each row that may lose more than they hold
  int32_t* drain_cols;    // [ysz * pitch] their columns
};

// Allocates the work rows and lists of the step (each thread touches its own
// sink row).
void AllocateStepShared(const SubGridModel* model, SubGridStepShared* shared);

// Advances the model by step from time t.  Must be called by every thread of
// the enclosing parallel region.
void Do_Update(SubGridModel* model, SubGridStepShared* shared, const SubGridRun* run, double step,
               double t, double thr, double g, int verbose);

// Scales the outgoing face discharges of every cell that would lose more
// than its volume in the step (also to edge faces), visiting the cells of
// drain_cols in row order until no cell loses more than it holds.
void LimitOutflows(SubGridModel* model, SubGridStepShared* shared, double step);

// Allocates and clears the row partials of the model (budgets, maxima,
// volumes, flooded areas).
void AllocateRowPartials(SubGridModel* model);

// Between two steps: the flow ranges go back to the wet ranges.
void ResetFlowBounds(SubGridModel* model);

// Gathers the row partials of the step into shared->acc in row order.
void SumStepTotals(const SubGridModel* model, bool mass_time, SubGridAccumulators* acc);

// The evaporation rate (m/s) at time t: the first sample after t, 0 after
// the last one.  Not interpolated.
double EvaporationRate(const TimeSeries* series, double t);

// Next time step: smallest_cell / sqrt(max(hmax, depth_bound) g) sgcm cfl,
// no longer than initial (the initial step when both depths are 0).  NaN
// when hmax is not a number.
double NextSubGridStep(double smallest_cell, double hmax, double depth_bound, double g, double sgcm,
                       double cfl, double initial);
// A step the loop can take: finite and above 0.
bool IsUsableStep(double step);
