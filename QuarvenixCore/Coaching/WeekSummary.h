#pragma once

// The weekly summary's figures on the gate: how many overrides a week saw and what the
// trades made right after them earned or lost.

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/DateInterval.h"
#include "Records/GateEvent.h"
#include "Records/RoundTrip.h"

namespace qx {

struct WeekSummary {
  /// How long after an override a buy of its token counts as made on it.
  static constexpr double overrideFollow = 900;

  struct Overrides {
    /// The week's overrides (cancels never count).
    std::int64_t used{};
    /// The realised result of the scored trips opened on the overrides' tokens within
    /// `overrideFollow` seconds after one, each trip once; none when there is no such trip.
    std::optional<double> pnl{};
    bool operator==(const Overrides&) const = default;
  };

  /// The overrides among `events` within `week` (both ends included) and the trips that
  /// followed them. Pure.
  static Overrides overrides(const std::vector<GateEvent>& events, const std::vector<RoundTrip>& trips,
                             const DateInterval& week);
};

}  // namespace qx
