// Result files must not overwrite the run's own inputs.
#pragma once

#include "core/records.h"

// Ends the run (status -1) when an input file has the name of a file the
// run writes without a number (a stage file called <root>.stage, say): the
// run would destroy its own input.  Call once the result root is known.
void CheckResultsSpareInputs(const Fnames* Fnameptr);
