// The records of one model with their defaults stored and the one empty
// channel segment of a run without rivers, as the driver holds them before
// reading any keyword.  Fixtures add their grids on top.
#pragma once

#include "core/model.h"
#include "core/records.h"

namespace testutil {

struct ModelFixture : ModelRecords {
  ModelFixture() {
    SetDefaults(&fnames, &states, &pars, &solver);
    channels.assign(1, ChannelSegmentType{});
  }
  // The bundle the loop and the step take, pointing at these records.
  Model Bundle() { return ModelOf(this); }
};

}  // namespace testutil
