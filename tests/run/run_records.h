// The four configuration records of a run, value-initialised with their
// defaults stored, as the driver holds them before reading any keyword.
#pragma once

#include <gtest/gtest.h>

#include "run/params.h"
#include "core/records.h"

struct RunRecords {
  Fnames f{};
  States s{};
  Pars p{};
  Solver v{};
  RunRecords() { SetDefaults(&f, &s, &p, &v); }
  // Applies one keyword as a parameter-file line would, output discarded.
  void Set(const char* keyword, const char* value = "") {
    testing::internal::CaptureStdout();
    CheckParam(keyword, value, 1, &f, &s, &p, &v, 0, kFromParamFile);
    testing::internal::GetCapturedStdout();
  }
};
