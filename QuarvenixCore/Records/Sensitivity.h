#pragma once
// layer: shared record

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Insight.h"

namespace qx {

struct RoundTrip;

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

  /// Each finding's sensitivity, by insight id: every nearby setting of its rule replayed
  /// over the trips on its network. Findings without a rule, a replay or nearby settings,
  /// and those whose fitted setting keeps less than half a cent, have no entry; a later
  /// finding with the same id replaces an earlier one.
  static std::map<std::string, Sensitivity> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                                const Calendar& calendar, Date now);
  /// The sensitivity of these points, judged around the first fitted one; none when no
  /// point is fitted.
  static std::optional<Sensitivity> make(std::vector<Point> points);

  bool operator==(const Sensitivity&) const = default;
};

}  // namespace qx
