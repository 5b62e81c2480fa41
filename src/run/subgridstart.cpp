#include "run/subgridstart.h"

void Fast_MainStart(const Model* m, DamData* DamDataptr, int verbose) {}
