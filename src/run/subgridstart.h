// Start of the sub-grid path: mode report, first step from the classic
// step rule, sub-grid step.
#pragma once

#include "core/model.h"
#include "core/records.h"

void Fast_MainStart(const Model* m, DamData* DamDataptr, int verbose);
