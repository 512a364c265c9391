#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/Stats.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"

namespace qx {

/// How the trader's closed trades fared in the weeks the coin of one network went up
/// against the weeks it went down: an observation about the past, never a forecast. Weeks
/// run Monday to Monday in the calendar's time zone.
struct MarketContext {
  /// One side of the split: the weeks counted and their mean weekly result in USD.
  struct Side {
    std::int64_t weeks = 0;
    double average = 0;
    friend bool operator==(const Side&, const Side&) = default;
  };
  /// The coin's USD price at a moment, or none.
  using PriceAt = std::function<std::optional<double>(Date)>;

  /// Fewest up and down weeks together, and on each side.
  static constexpr std::int64_t minWeeks = 8;
  static constexpr std::int64_t minEachSide = 3;

  Network network{};
  Side up{};
  Side down{};
  /// The middle 90 % of the resampled (up mean − down mean), USD per week.
  std::optional<Stats::Range> difference{};

  /// The coin prices `make` will ask: per network of the scored trips (not a dollar
  /// network), its coin at every week start from the week of the first opening through the
  /// end of the week of the last close, in date order.
  static std::vector<std::pair<AssetID, Date>> wants(const std::vector<RoundTrip>& trips, const Calendar& calendar);

  /// The context of one network from its scored trips in tokens other than its coin, with
  /// `price` answering the coin's price at week boundaries; none for a dollar network or
  /// under `minWeeks` counted weeks or under `minEachSide` on a side.
  static std::optional<MarketContext> make(const std::vector<RoundTrip>& trips, const Network& network,
                                           const PriceAt& price, const Calendar& calendar);

  /// The note that shows the context; `scoped` narrows it to the context's network.
  Insight insight(bool scoped) const;

  /// Networks compare by id.
  friend bool operator==(const MarketContext& a, const MarketContext& b) {
    return a.network.id() == b.network.id() && a.up == b.up && a.down == b.down && a.difference == b.difference;
  }
};

}  // namespace qx
