#pragma once

// The one-page summary of a calendar year of trading that the year card shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/Insight.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx {

/// A year's counted trades (scored, opened in the year) summed up. Immutable; rebuilt each
/// time it is asked for and never stored.
struct YearInReview {
  /// Fewer counted trades than this give no summary.
  static constexpr std::int64_t minimumTrades = 10;
  /// The trades an hour of the day needs to be the best hour.
  static constexpr std::int64_t hourTrades = 5;

  /// Something the summary names, with the amount attached to it and the trades it concerns.
  struct Named {
    std::string name{};
    double value{};
    std::int64_t trades{};
    bool operator==(const Named&) const = default;
  };

  int year{};
  /// The year is over (earlier than the year of `now`).
  bool complete{};
  std::int64_t trades{};
  /// Distinct trading days (starts of day of the trades' openings).
  std::int64_t days{};
  double pnl{};
  /// Wins (result before fees above the fee) over `trades`.
  double winRate{};
  /// Seconds.
  std::optional<double> medianHold{};
  std::optional<Named> bestHour{};
  std::optional<Named> mostTraded{};
  std::optional<Named> costliestHabit{};
  std::optional<Named> bestRule{};
  /// Trading days.
  std::optional<std::int64_t> longestKept{};
  std::optional<Named> topTag{};

  bool operator==(const YearInReview&) const = default;

  /// The summary of `year` in `calendar`: none with fewer than `minimumTrades` counted
  /// trades. Pure; `now` decides `complete` and the adopted rules' follow-up.
  static std::optional<YearInReview> make(int year, const RuleBook& book, const std::vector<Insight>& insights,
                                          const std::vector<AdoptedRule>& adopted, const TripNotes& notes,
                                          const Calendar& calendar, Date now);
};

}  // namespace qx
