#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"

namespace qx {

/// What the trader's next 100 trades could bring, as traded and under the rules that are
/// on: whole trading days of the recent scored trips resampled into 1,000 paths of 100
/// trades each, read as percentile bands of the cumulative result and as the chances of a
/// drawdown to a line and of losing half the account. A pure computation over values.
struct Outlook {
  /// The 5th, 25th, 50th, 75th and 95th percentiles across the paths of the cumulative
  /// result (USD) after each trade: entry k is the value after trade k + 1.
  struct Band {
    std::vector<double> p5{};
    std::vector<double> p25{};
    std::vector<double> p50{};
    std::vector<double> p75{};
    std::vector<double> p95{};
    friend bool operator==(const Band&, const Band&) = default;
  };

  /// One figure for the trades as traded and one for their results under the rules.
  struct Pair {
    double actual{};
    double withRules{};
    friend bool operator==(const Pair&, const Pair&) = default;
  };

  Band actual{};
  Band withRules{};
  /// The drawdown line (USD) that `drawdownChance` measures against: a quarter of the
  /// account, or without one the window's own largest drawdown (at least 1).
  double drawdown{};
  /// Share of the paths, 0 to 1, whose largest drawdown reached the line.
  Pair drawdownChance{};
  /// Share of the paths whose lowest point reached minus half the account; none without an
  /// account size.
  std::optional<Pair> halfChance{};
  /// How many round trips the days were drawn from (the window, at most 300).
  std::int64_t basedOn{};

  static constexpr std::int64_t trades = 100;     ///< trades per simulated path
  static constexpr std::int64_t draws = 1000;     ///< simulated paths
  static constexpr std::int64_t window = 300;     ///< newest scored trips used
  static constexpr std::int64_t minTrades = 40;   ///< fewest trips in the window for an outlook

  /// The outlook of the newest scored trips among `trips` (any order), with `replays` the
  /// replays of the rules that are on, `accountSize` the account in USD, `calendar` where a
  /// day starts and `seed` fixing the draws. None under 40 scored trips. An account size
  /// that is not a positive finite amount counts as none: it sets no line to measure.
  static std::optional<Outlook> make(const std::vector<RoundTrip>& trips, const std::vector<Replay>& replays,
                                     std::optional<double> accountSize, const Calendar& calendar,
                                     std::string_view seed);

  /// Whether `make` gives an outlook of `trips`: at least `minTrades` of them scored.
  static bool exists(const std::vector<RoundTrip>& trips);

  friend bool operator==(const Outlook&, const Outlook&) = default;
};

}  // namespace qx
