// Volume and depth update of the sub-grid path.
#pragma once

#include "subgrid/structures.h"

// Depths and wet ranges of all rows from the volumes, once before the loop.
void SGC2_InitHBounds(SubGridModel* model, double thr);
