#include "classic/rain.h"

#include <cstdio>
#include <cstdlib>

static void NotYet() {
  printf("ERROR: rainfall and routing is not available yet\n");
  exit(-1);
}

void Rainfall(Pars*, const Solver*, Arrays*) { NotYet(); }
void Routing(const States*, Pars*, const Solver*, Arrays*) { NotYet(); }
void Infiltration(Pars*, const Solver*, Arrays*) { NotYet(); }
void Evaporation(Pars*, const Solver*, Arrays*) { NotYet(); }
