// The sound ranges of values that reach the solvers, shared by the
// parameter checks and the input readers.
#pragma once

#include <cmath>

// Depths, water levels and discharges (per metre of edge, or at a point) of
// this magnitude or more occur in no flood; a run given one would only
// crawl on with ever shorter steps.
constexpr double kAbsurdMagnitude = 1e6;
// True for a value of kAbsurdMagnitude or more in magnitude, or not a number.
inline bool Absurd(double v) { return !(std::fabs(v) < kAbsurdMagnitude); }

// No flood model steps for 1e6 s (11.6 days) at a time; a first step that
// long pours a boundary's inflow of days into one step.
constexpr double kLongestStep = 1e6;

// A largest step below this share of the simulated time needs more than
// 1e9 steps to reach the end time, or cannot move the clock at all.
constexpr double kShortestStepShare = 1e-9;

// cfl and the sub-grid meander coefficient scale every step; below this
// they only make the run endless.
constexpr double kSmallestStepFactor = 1e-3;

// A Manning's n this large blocks flow as surely as a wall; beyond it its
// square overflows the friction terms.
constexpr double kLargestManningsN = 1e6;

// No one-dimensional river channel is narrower than 1 cm; narrower ones
// give channel depths of kilometres and steps without end.
constexpr double kNarrowestRiver = 0.01;
