#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Fact.h"
#include "Records/RoundTrip.h"
#include "Regimes/PopulationFile.h"

namespace qx {

class FactBook;

/// How a trader traded during one 60-day habit window: fifteen habit measures (holding
/// times, pace, sessions, sizes, trades after a loss, re-entries, open positions, token age
/// and launch curves, spread over the day, share on Solana), with the trader's age bucket,
/// chain family, trade count and median size. Taken of the trader to find similar public
/// wallets, and of every window of every public wallet when a population is built.
struct Fingerprint {
  /// The measures in `names()` order; none where a measure has no data.
  std::vector<std::optional<double>> values{};
  /// 3 from 365 days of history before the window start, 2 from 120, 1 from 30, else 0.
  std::int64_t bucket{};
  /// 0 mostly Solana (share ≥ 0.9), 1 mostly other networks (≤ 0.1), 2 mixed.
  std::int64_t family{};
  std::int64_t trades{};
  /// Median `invested` of the window's trips above 0; 0 when there is none.
  double medianSize{};

  bool operator==(const Fingerprint&) const = default;

  /// The 15 measure names; a population file lists exactly these, in this order.
  static const std::vector<std::string>& names() {
    static const std::vector<std::string> list = {
        "hold_p25",      "hold_p50",  "hold_p75",    "pace",         "session_trades",
        "session_length", "size",     "size_spread", "after_loss",   "reentry",
        "open_at_entry", "token_age", "curve_share", "hour_entropy", "solana_share",
    };
    return list;
  }
  /// The habit window, in seconds (60 days).
  static constexpr double window = 5'184'000;
  /// The fewest trips a window needs.
  static constexpr std::size_t minTrades = 20;

  /// The fingerprint of the window of 60 days before `end` (excluded) over `trips`; none
  /// with fewer than 20 trips in the window. `book`, when given, is a fact book over the
  /// same trips; without one a book with no stop starts and no day logs is built.
  static std::optional<Fingerprint> of(const std::vector<RoundTrip>& trips, Date end, const Calendar& calendar,
                                       std::shared_ptr<const FactBook> book = nullptr);

  /// The values as z-scores against a population header: NaN where a value is none, the
  /// header has no centre or scale for it, or its scale is not above 0.
  std::vector<float> z(const Population::Header& header) const;

  /// The p-quantile by linear interpolation between order statistics; none for no numbers.
  static std::optional<double> quantile(std::span<const double> numbers, double p);
  /// A fact's column taken at `positions` of the book's trades, in that order.
  static std::vector<std::optional<double>> columnAt(const Fact& fact, const FactBook& book,
                                                     std::span<const std::size_t> positions);
};

}  // namespace qx
