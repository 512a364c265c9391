/*
 * Each function builds its list once, on the first call, and returns a reference to that one
 * constant copy, so later calls cost no allocation and concurrent first calls are safe under C++'s
 * rules for local statics.
 */
#include "Rules/SettingGrids.h"

namespace qx::setting_grid {

const std::vector<double>& durations() {
  static const std::vector<double> values = {
      30,      60,      120,     180,     300,     600,     900,     1'200,   1'800,     2'700,     3'600,
      7'200,   10'800,  14'400,  21'600,  28'800,  43'200,  86'400,  172'800, 259'200,   432'000,   604'800,
      864'000, 1'209'600, 1'814'400, 2'592'000, 3'888'000, 5'184'000, 7'776'000, 15'552'000, 31'536'000,
  };
  return values;
}

const std::vector<double>& shares() {
  // Steps widen with size: 0.01 up to 0.05, but 0.1 between 0.3 and 0.6.
  static const std::vector<double> values = {0.01, 0.02, 0.03, 0.04, 0.05, 0.075, 0.1, 0.15,
                                             0.2,  0.25, 0.3,  0.4,  0.5,  0.6,   0.75};
  return values;
}

const std::vector<double>& tokenAges() {
  // A coarser pick from the values in `durations`.
  static const std::vector<double> values = {3'600, 21'600, 86'400, 259'200, 604'800, 2'592'000};
  return values;
}

const std::vector<double>& marketCaps() {
  // Each value is 3 to 3.33 times the one before.
  static const std::vector<double> values = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};
  return values;
}

const std::vector<double>& placesInLine() {
  static const std::vector<double> values = {50, 100, 300, 1'000, 3'000};
  return values;
}

}  // namespace qx::setting_grid
