#pragma once

#include <vector>

/// The usual values of rule settings, each list ascending. Nearby settings of a written rule
/// and of the built-in kinds are taken from the same lists, so that a written rule and the
/// built-in rule it spells out try the same values.
namespace qx::setting_grid {

/// Seconds: 30 s; 1, 2, 3, 5, 10, 15, 20, 30, 45 min; 1, 2, 3, 4, 6, 8, 12 h; 1, 2, 3, 5,
/// 7, 10, 14, 21, 30, 45, 60, 90, 180, 365 days.
const std::vector<double>& durations();
/// Fractions from 1 % to 75 %.
const std::vector<double>& shares();
/// Seconds: 1 h, 6 h, 1, 3, 7 and 30 days.
const std::vector<double>& tokenAges();
/// US dollars from 30,000 to 10,000,000.
const std::vector<double>& marketCaps();
/// Places in a token's line of buyers.
const std::vector<double>& placesInLine();

}  // namespace qx::setting_grid
