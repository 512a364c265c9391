#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Foundation/Date.h"
#include "Records/PricePath.h"
#include "Records/Regime.h"

namespace qx {

/// A closed range of hour numbers (both ends inside).
struct HourRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;

  bool contains(std::int64_t hour) const { return lower <= hour && hour <= upper; }
  friend bool operator==(const HourRange&, const HourRange&) = default;
};

/// The hourly regime inputs of one market family. Slot i of every series stands for hour
/// number `first` + i; all five series have the same length.
struct MarketHours {
  /// Hour number of slot 0 (0 without slots).
  std::int64_t first = 0;
  /// The coin's USD price in the hour.
  std::vector<std::optional<double>> prices{};
  /// Launches counted in the hour; none where the counts do not cover the hour.
  std::vector<std::optional<double>> launches{};
  /// The 72-hour return at the hour.
  std::vector<std::optional<double>> returns{};
  /// The 24-hour realised volatility at the hour, on a daily scale.
  std::vector<std::optional<double>> volatility{};
  /// Launches in the 24 hours ending with the hour.
  std::vector<std::optional<double>> launchDays{};

  MarketHours() = default;
  /// The series from price samples in any order (the last positive price of an hour wins),
  /// launch counts by hour number and the hour ranges whose counts are complete: a covered
  /// hour without a count had no launch.
  MarketHours(const std::vector<PricePath::Sample>& prices, const std::map<std::int64_t, double>& launches,
              const std::vector<HourRange>& covered);

  std::size_t size() const { return prices.size(); }

  /// The market of the hour that holds `date`, ranked against up to 180 days before it;
  /// none outside the slots, without a 72-hour return or with under 30 days of earlier
  /// returns.
  std::optional<RegimeMarket> market(Date date) const;
  /// `market` of every slot in order, worked out in one pass over the hours: for a caller
  /// that asks of many hours.
  std::vector<std::optional<RegimeMarket>> markets() const;
  /// `classify` of that market with the given tail.
  std::optional<Regime> regime(Date date, std::optional<double> tail) const;

  friend bool operator==(const MarketHours&, const MarketHours&) = default;
};

}  // namespace qx
