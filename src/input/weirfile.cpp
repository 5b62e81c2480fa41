#include "input/weirfile.h"

#include "input/textfile.h"

void LoadWeir(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
              int verbose) {
  if (Fnameptr->weirfile[0] == '\0') return;
  LoaderFail("weirs are not available yet\n");
}
