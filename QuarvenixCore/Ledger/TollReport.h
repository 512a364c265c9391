#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"
#include "Records/Toll.h"

namespace qx {

/// One measured fill of a scored trip, the row every toll sum is made from. A review has a
/// row for nearly every fill it holds: a row reads the trip's id, the router and the toll
/// where they are kept (the report's list of ids, the fill's own toll) instead of copying
/// them, so the rows of 30,000 trips take a few megabytes rather than tens.
struct TollRow {
  std::string_view trip{};                   ///< the trip's id
  Date day{};                                ///< the start of the fill's day
  std::optional<std::string_view> router{};  ///< the order's router, when the toll has one
  double usd{};                              ///< the fill's value
  double cost{};                             ///< sandwich, impact and network fee
  const Toll* toll{};                        ///< the fill's toll

  bool operator==(const TollRow&) const = default;
};

/// What one trading app (router) cost the trader.
struct AppToll {
  /// One day's cost and swapped value through the app.
  struct Day {
    double cost{};
    double usd{};
    bool operator==(const Day&) const = default;
  };

  std::string id{};    ///< the router id
  std::string name{};  ///< the name shown for it
  std::int64_t fills{};
  double volume{};
  double cost{};
  /// The resampled range of cost ÷ volume over days; none with fewer than five days.
  std::optional<Estimate> range{};
  std::vector<std::string> trips{};  ///< ids of the trips, each once, ascending

  /// Cost as a share of what was swapped; 0 without volume.
  double share() const { return volume > 0 ? cost / volume : 0; }

  /// The app's entry from its rows; the range is seeded by the router id, over its days in
  /// date order.
  static AppToll make(const std::string& router, const std::vector<const TollRow*>& rows);
  /// The bootstrap of total cost over total value, resampling whole days; none with fewer
  /// than five days, no value, or no draw with value.
  static std::optional<Estimate> costRange(const std::vector<Day>& days, std::uint64_t seed, std::int64_t draws);

  bool operator==(const AppToll&) const = default;
};

/// The hidden costs of a review's swaps: impact, sandwiches, the slippage the trader
/// allowed, and what each trading app cost per swap.
struct TollReport {
  std::int64_t fills{};   ///< buys and sales of scored trips that carry a toll
  double volume{};        ///< their value
  double impact{};        ///< their tolls' impact
  std::int64_t sandwiched{};
  std::vector<std::string> sandwichedTrips{};  ///< ids, each once, ascending
  double sandwich{};
  std::optional<double> tolerance{};  ///< the median known slippage tolerance
  std::int64_t tolerances{};
  std::vector<AppToll> apps{};  ///< most fills first, then id descending

  /// The report of the scored trips' tolls with days in `calendar`; none when no fill of a
  /// scored trip carries a toll.
  static std::optional<TollReport> make(const std::vector<RoundTrip>& trips, const Calendar& calendar);

  /// The cheapest and dearest app of those with at least 10 fills and a range, when their
  /// ranges do not overlap.
  std::optional<std::pair<AppToll, AppToll>> apart() const;
  /// Up to two findings: the sandwiches, and the app that costs clearly more.
  std::vector<Insight> insights() const;

  bool operator==(const TollReport&) const = default;
};

}  // namespace qx
