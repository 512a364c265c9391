#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Alert.h"
#include "Records/RoundTrip.h"

namespace qx {

/// The opening of one calendar day: the trips opened within a window after its first trade.
struct DayOpening {
  /// The start of the calendar day.
  Date day{};
  /// Trips opened within the window.
  std::int64_t trades{};
  /// Mean `invested` of those trips (USD); 0 without any.
  double averageSize{};
  /// `trades` over the window length in hours.
  double perHour{};
  /// Trips in the window on a token an earlier trip of the window had already bought.
  std::int64_t again{};

  bool operator==(const DayOpening&) const = default;
};

/// Today starts the way the trader's worst days started, and what such days cost them.
struct DayShapeWarning {
  DayOpening today{};
  /// The opening window in seconds, the same for today and every past day.
  double window{};
  /// How many of the 5 worst days today's opening matches (3 to 5).
  std::int64_t matched{};
  /// Past days the match test flags when each is tested against the others (at least 5).
  std::int64_t flaggedDays{};
  /// Mean result of the flagged days and of the others (USD).
  double flaggedAverage{};
  double otherAverage{};

  /// "Today is starting like your worst days".
  std::string title() const;
  /// "In the first 30 minutes: 4 trades, $120 average size, 2 re-buys. 3 of your 5 worst days
  /// started the same way. On 6 days that started the same way, you averaged …, vs. … on
  /// other days." (the window as `Fmt::duration` writes it, the amounts as `Fmt::usd`).
  std::string body() const;
  /// The `dayShape` alert, id "shape||" and today's day as an ISO calendar date in UTC. The
  /// calendar does not enter the result.
  Alert alert(const Calendar& calendar) const;

  bool operator==(const DayShapeWarning&) const = default;
};

/// The early warning that today is starting like the trader's worst days. Pure; any thread.
namespace DayShape {

/// The shortest and longest opening windows.
inline constexpr double minWindow = 1'800;
inline constexpr double maxWindow = 10'800;

/// One past day: its opening and its result (the realised result of its scored trips).
using DayRecord = std::pair<DayOpening, double>;

/// The warning for today over the trips of one review, or none (see the failure cases: too
/// few past or losing days, too few matches, or no clear difference in results).
std::optional<DayShapeWarning> check(const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now);

/// The opening of one day's trips starting at `day`, cut at `until` when that comes before
/// the window's end; none without trips.
std::optional<DayOpening> opening(const std::vector<RoundTrip>& trips, Date day, std::optional<Date> until,
                                  double window);
/// How many of the 5 worst of `records` the opening matches (3 to 5), or none.
std::optional<std::int64_t> matchCount(const DayOpening& opening, const std::vector<DayRecord>& records);

}  // namespace DayShape

}  // namespace qx
