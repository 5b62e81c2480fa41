#include "input/stages.h"

#include "input/textfile.h"

void LoadStages(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                Stage* Locptr, int verbose) {
  LoaderFail("stage output is not available yet\n");
}

void LoadGauges(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Stage* Locptr,
                int verbose) {
  LoaderFail("gauge output is not available yet\n");
}
