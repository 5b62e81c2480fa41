// The structure arrays of a weir file with one structure, for the weir tests.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

namespace weirtest {

struct OneStructure {
  std::vector<double> crest, cd, modular, width;
  std::vector<int32_t> direction{DIR_NONE}, kind{WT_WEIR};
  std::vector<int32_t> id_x, id_y;

  // A weir of the given crest, Cd, modular limit and width on no face yet,
  // for a grid of xsz by ysz cells.
  OneStructure(double crest_level, double coefficient, double modular_limit, double crest_width, int xsz, int ysz)
      : crest{crest_level},
        cd{coefficient},
        modular{modular_limit},
        width{crest_width},
        id_x(static_cast<size_t>(xsz + 1) * (ysz + 1), -1),
        id_y(static_cast<size_t>(xsz + 1) * (ysz + 1), -1) {}

  // Points the weir fields of arrays at these vectors.
  void Attach(Arrays* arrays) {
    arrays->weir_count = static_cast<int32_t>(kind.size());
    arrays->weir_crest = crest.data();
    arrays->weir_cd = cd.data();
    arrays->weir_modular_limit = modular.data();
    arrays->weir_width = width.data();
    arrays->weir_direction = direction.data();
    arrays->weir_kind = kind.data();
    arrays->weir_id_x = id_x.data();
    arrays->weir_id_y = id_y.data();
  }
};

}  // namespace weirtest
