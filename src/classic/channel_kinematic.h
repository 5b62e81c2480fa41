// Kinematic wave river channels: Manning discharge with the bed slope as
// friction slope, each cell's new flow area found from upstream to
// downstream by a safeguarded Newton solve of its continuity.
#pragma once

#include "classic/channels.h"

// The area x >= 0 that solves a x^(5/3) + c S(x) = K (a, c > 0; S the cell
// storage, increasing from S(0) = 0): Newton from x0, kept inside a bracket,
// until |f / K| <= tol; bisection when Newton has not converged after its
// iteration cap.  A known side K <= 0 gives 0.
double SolveKinematicArea(double a, double c, const CellStorage& store, double K, double x0, double tol);

// What a cell of new area *x passes on downstream so that its balance
// c S(x) + Q = K holds exactly: K - c S(x), never below 0 (where it would
// be, *x becomes the area that stores all of K).
double PassedOn(double c, const CellStorage& store, double K, double* x);

// Advances the segments of one river by one channel step of data.dt.
void KinematicRiver(const ChannelStepData& data, RiverRange river, RiverResult* result);
