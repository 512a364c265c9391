#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"

namespace qx {

/// 1 January 4001 00:00 UTC: the end of a window that has no practical end, so trips closed
/// after the moment a window was made still fall into it.
inline constexpr Date kDistantFuture = 64092211200.0;

/// A half-open stretch of time: `lower` included, `upper` excluded.
struct DateWindow {
  Date lower{};
  Date upper{};
  bool contains(Date date) const { return date >= lower && date < upper; }
  bool operator==(const DateWindow&) const = default;
};

/// The weekday weeks start on in a locale (an ICU locale id; empty for the user's current
/// locale), 1 for Sunday to 7 for Saturday.
int firstWeekday(std::string_view locale = {});

/// The five preset periods of the trade list, in menu order.
enum class TradePeriod { today, thisWeek, last7Days, last30Days, last90Days };

/// A span's own window and the window of the same kind just before it.
struct PeriodWindows {
  DateWindow current{};
  DateWindow previous{};
  bool operator==(const PeriodWindows&) const = default;
};

const std::vector<TradePeriod>& allTradePeriods();
/// "today", "thisWeek", "last7Days", "last30Days", "last90Days".
std::string_view rawValue(TradePeriod period);
std::optional<TradePeriod> tradePeriodFromRawValue(std::string_view text);
/// "Today", "This week", …, in the trader's language.
std::string title(TradePeriod period);
/// The words for the period before, after a figure: "yesterday", "last week", …
std::string previousTitle(TradePeriod period);
/// Today and this week are calendar days and weeks (weeks starting on `weekStart`, 1 for
/// Sunday); the rolling periods count exact seconds back from `now`. Every current window
/// runs to the far future.
PeriodWindows windows(TradePeriod period, Date now, const Calendar& calendar, int weekStart = firstWeekday());

/// A span of whole calendar days, both ends included: each bound is the start of its day.
struct DayRange {
  Date first{};
  Date last{};

  /// The range between the days of two dates given in either order.
  static DayRange make(Date a, Date b, const Calendar& calendar);

  /// The calendar days covered, both ends counted.
  std::int64_t count(const Calendar& calendar) const;
  /// The range itself (to the far future while it holds today or a later day) and the
  /// same number of days just before it.
  PeriodWindows windows(Date now, const Calendar& calendar) const;
  /// "the 5 days before".
  std::string previousTitle(const Calendar& calendar) const;

  bool operator==(const DayRange&) const = default;
};

/// A preset period or a range of picked days.
struct TradeSpan {
  std::variant<TradePeriod, DayRange> value{TradePeriod::today};

  TradeSpan() = default;
  TradeSpan(TradePeriod period) : value(period) {}
  TradeSpan(DayRange days) : value(days) {}

  PeriodWindows windows(Date now, const Calendar& calendar, int weekStart = firstWeekday()) const;
  std::string previousTitle(const Calendar& calendar) const;

  bool operator==(const TradeSpan&) const = default;
};

/// The realised results per calendar day.
namespace DayPnL {

struct Day {
  Date start{};
  double pnl{};
  std::int64_t trades{};
  Date id() const { return start; }
  bool operator==(const Day&) const = default;
};

/// One entry per calendar day from the day of `from` through the day of `through`, oldest
/// first, days without a closed trip included with 0; empty when `from` lies on a later day.
/// A trip counts on the day it closed; open trips count nowhere.
std::vector<Day> days(const std::vector<RoundTrip>& trips, Date from, Date through, const Calendar& calendar);

}  // namespace DayPnL

}  // namespace qx

template <>
struct std::hash<qx::TradeSpan> {
  std::size_t operator()(const qx::TradeSpan& span) const noexcept;
};
