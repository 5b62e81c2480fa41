#include "subgrid/volume.h"

void SGC2_InitHBounds(SubGridModel* model, double thr) {}
