// Small dam scenarios for the sub-grid path run through the built program:
// the dam parameter file and mask, and a reader of the .dam lines.
#pragma once

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "e2e/subgrid_scenario.h"

namespace dame2e {

constexpr double kGravity = 9.80655;  // the program's default gravity

// One line of the dam parameter file.
struct Dam {
  double Vol = 1000.0, Area = 100.0, Initial_H = 95.0, Dam_H = 10.0;
  double Spill_Width = 0.0, Spill_Cd = 1.7, Spill_Height = 100.0;
  int rule = 0;
  double Dam_Op_Q = 0.0, Output_X = 5.0, Output_Y = 5.0;

  double Bottom() const { return Spill_Height - Dam_H; }
  // The prism between the bottom and the level.
  double VolumeAt(double level) const { return Vol * (level - Bottom()) / Dam_H; }
  double LevelOf(double volume) const { return volume / Vol * Dam_H + Bottom(); }
  double Spill(double level) const {
    const double head = level - Spill_Height;
    return head > 0.0 ? Spill_Cd * Spill_Width * std::sqrt(kGravity) * std::pow(head, 1.5) : 0.0;
  }
};

inline std::string DamFile(const std::vector<Dam>& dams) {
  std::ostringstream s;
  s.precision(17);
  s << dams.size() << "\n";
  for (size_t k = 0; k < dams.size(); k++) {
    const Dam& d = dams[k];
    s << k + 1 << " " << d.Vol << " " << d.Area << " " << d.Initial_H << " " << d.Dam_H << " "
      << d.Spill_Width << " " << d.Spill_Cd << " " << d.Spill_Height << " " << d.rule << " "
      << d.Dam_Op_Q << " " << d.Output_X << " " << d.Output_Y << "\n";
  }
  return s.str();
}

// The eight values a .dam line holds for one dam.
struct DamValues {
  double area, volume, vin, level, vout, qspill, qoperation, rain_evap;
};

// One mass time of the .dam file: time, step and the values of every dam.
struct DamTime {
  double t, step;
  std::vector<DamValues> dams;
};

// The .dam file of a run with dam_count dams, header left out.
inline std::vector<DamTime> ReadDam(const std::string& path, int dam_count) {
  std::istringstream in(testutil::ReadFile(path));
  std::string header;
  std::getline(in, header);
  std::vector<DamTime> times;
  DamTime t{};
  while (in >> t.t >> t.step) {
    t.dams.assign(static_cast<size_t>(dam_count), DamValues{});
    for (DamValues& v : t.dams)
      in >> v.area >> v.volume >> v.vin >> v.level >> v.vout >> v.qspill >> v.qoperation >>
          v.rain_evap;
    if (!in) break;
    times.push_back(t);
  }
  return times;
}

// Centre of cell (i, j) of a grid of nrows rows of size dx with its
// south-west corner at (0, 0).
inline double CellX(int i, double dx) { return (i + 0.5) * dx; }
inline double CellY(int j, int nrows, double dx) { return (nrows - 1 - j + 0.5) * dx; }

}  // namespace dame2e
