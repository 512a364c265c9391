#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qx {

/// Whether the money a proposed rule keeps also shows at the settings around the fitted
/// one, or only at that exact value.
struct Sensitivity {
  /// What the rule keeps at one nearby setting.
  struct Point {
    std::string label{};  ///< the setting as the trader sees it; also the point's id
    double keeps{};       ///< USD the rule at this setting adds to the trips' total (0 without a replay)
    bool isFitted = false;

    const std::string& id() const { return label; }
    bool operator==(const Point&) const = default;
  };

  std::vector<Point> points{};  ///< in the order of the settings, the fitted one among them
  /// Some setting on one side of the fitted one keeps at least half of what it keeps.
  bool isRobust = false;
  std::string note{};  ///< one sentence, in the trader's language

  bool operator==(const Sensitivity&) const = default;
};

}  // namespace qx
