#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/DateInterval.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/RoundTrip.h"

/// The weeks of the weekly summary, Monday to Monday in the calendar's zone, and the summary
/// of the trades made in them against the adopted rules. Pure functions of their arguments.
namespace qx::Weekly {

/// The hour of Sunday from which a week's summary is due.
inline constexpr int hour = 18;
/// The most weeks one summary covers.
inline constexpr std::int64_t maxWeeks = 4;

/// The week that holds `date`.
DateInterval week(Date date, const Calendar& calendar);
/// The start of the week whose summary is due at `now`: this week from its Sunday 18:00,
/// else the one before; none when `posted` falls on that week's first day.
std::optional<Date> due(Date now, std::optional<Date> posted, const Calendar& calendar);

/// The weeks the next review covers: those since the last reviewed one, 1 to 4, ending with
/// the latest week whose Sunday 18:00 has passed.
struct Stretch {
  Date start{};
  std::int64_t weeks{1};
  bool operator==(const Stretch&) const = default;
};
Stretch stretch(Date now, std::optional<Date> reviewed, const Calendar& calendar);

/// The scored trips opened in the weeks, in the order given.
std::vector<RoundTrip> trades(const std::vector<RoundTrip>& trips, Date weekStarting, std::int64_t weeks,
                              const Calendar& calendar);

/// The summary of the weeks: their trades, and each rule adopted before their end with the
/// trades it judged, its breaks and what they cost. The side figures are left empty.
WeekSummary summary(Date weekStarting, std::int64_t weeks, const std::vector<RoundTrip>& trips,
                    const std::vector<AdoptedRule>& adopted, const Calendar& calendar, Date now);

/// The notification of the summary: "week||" and the week's first day (YYYY-MM-DD) as its
/// id, actions only when the week had trades.
Alert alert(const WeekSummary& summary, const Calendar& calendar);

}  // namespace qx::Weekly
