#include "Trades/TradePeriod.h"

#include <algorithm>
#include <map>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/DayStarts.h"

namespace qx {

int firstWeekday(std::string_view locale) {
  std::string id(locale.empty() ? Fmt::currentLocale() : std::string(locale));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(id.c_str()), status));
  if (U_FAILURE(status) || !calendar) return 1;
  int day = static_cast<int>(calendar->getFirstDayOfWeek(status));
  return U_FAILURE(status) || day < 1 || day > 7 ? 1 : day;
}

const std::vector<TradePeriod>& allTradePeriods() {
  static const std::vector<TradePeriod> all{TradePeriod::today, TradePeriod::thisWeek, TradePeriod::last7Days,
                                            TradePeriod::last30Days, TradePeriod::last90Days};
  return all;
}

std::string_view rawValue(TradePeriod period) {
  switch (period) {
    case TradePeriod::today: return "today";
    case TradePeriod::thisWeek: return "thisWeek";
    case TradePeriod::last7Days: return "last7Days";
    case TradePeriod::last30Days: return "last30Days";
    case TradePeriod::last90Days: return "last90Days";
  }
  return "today";
}

std::optional<TradePeriod> tradePeriodFromRawValue(std::string_view text) {
  for (auto period : allTradePeriods())
    if (rawValue(period) == text) return period;
  return std::nullopt;
}

std::string title(TradePeriod period) {
  // Translator note for each: "A period of trades to show."
  switch (period) {
    case TradePeriod::today: return L10n("Today");
    case TradePeriod::thisWeek: return L10n("This week");
    case TradePeriod::last7Days: return L10n("Last 7 days");
    case TradePeriod::last30Days: return L10n("Last 30 days");
    case TradePeriod::last90Days: return L10n("Last 90 days");
  }
  return {};
}

std::string previousTitle(TradePeriod period) {
  switch (period) {
    // The period before today, after a figure: "was 38% yesterday".
    case TradePeriod::today: return L10n("yesterday");
    // The period before this week, after a figure: "was 38% last week".
    case TradePeriod::thisWeek: return L10n("last week");
    // The period before the last 7 days, after a figure: "was 38% the 7 days before".
    case TradePeriod::last7Days: return L10n("the 7 days before");
    // The period before the last 30 days, after a figure: "was 38% the 30 days before".
    case TradePeriod::last30Days: return L10n("the 30 days before");
    // The period before the last 90 days, after a figure: "was 38% the 90 days before".
    case TradePeriod::last90Days: return L10n("the 90 days before");
  }
  return {};
}

namespace {

/// The start of the local day a number of days away from the day that holds `date`; the
/// day itself when the calendar cannot move the date.
Date periodDayStart(Date date, int days, const Calendar& calendar) {
  auto moved = calendar.addingDays(calendar.startOfDay(date), days);
  return calendar.startOfDay(moved.value_or(date));
}

/// The start of the local week that holds `date`, weeks starting on `weekStart`.
Date periodWeekStart(Date date, const Calendar& calendar, int weekStart) {
  const Date day = calendar.startOfDay(date);
  const int weekday = calendar.weekday(day).value_or(weekStart);
  const int back = ((weekday - weekStart) % 7 + 7) % 7;
  return back == 0 ? day : periodDayStart(day, -back, calendar);
}

}  // namespace

PeriodWindows windows(TradePeriod period, Date now, const Calendar& calendar, int weekStart) {
  auto rolling = [&](double days) {
    const double length = days * 86'400;
    const Date from = now - length;
    return PeriodWindows{{from, kDistantFuture}, {from - length, from}};
  };
  switch (period) {
    case TradePeriod::today: {
      // The day before is found from the instant one second earlier, so it is whole
      // whatever its length in hours.
      const Date start = calendar.startOfDay(now);
      return {{start, kDistantFuture}, {calendar.startOfDay(start - 1), start}};
    }
    case TradePeriod::thisWeek: {
      const Date start = periodWeekStart(now, calendar, weekStart);
      return {{start, kDistantFuture}, {periodWeekStart(start - 1, calendar, weekStart), start}};
    }
    case TradePeriod::last7Days: return rolling(7);
    case TradePeriod::last30Days: return rolling(30);
    case TradePeriod::last90Days: return rolling(90);
  }
  return rolling(7);
}

DayRange DayRange::make(Date a, Date b, const Calendar& calendar) {
  return DayRange{calendar.startOfDay(std::min(a, b)), calendar.startOfDay(std::max(a, b))};
}

std::int64_t DayRange::count(const Calendar& calendar) const {
  return static_cast<std::int64_t>(calendar.daysBetween(first, last).value_or(0)) + 1;
}

PeriodWindows DayRange::windows(Date now, const Calendar& calendar) const {
  const Date end = periodDayStart(last, 1, calendar);
  const std::int64_t days = count(calendar);
  const Date before = periodDayStart(first, -static_cast<int>(std::clamp<std::int64_t>(days, 0, 1'000'000)), calendar);
  return {{first, now >= end ? end : kDistantFuture}, {before, first}};
}

std::string DayRange::previousTitle(const Calendar& calendar) const {
  // The days just before the days picked, after a figure: "was 38% the 5 days before".
  return Inflection::inflected("the ^[%lld day](inflect: true) before", {count(calendar)});
}

PeriodWindows TradeSpan::windows(Date now, const Calendar& calendar, int weekStart) const {
  if (const auto* period = std::get_if<TradePeriod>(&value)) return qx::windows(*period, now, calendar, weekStart);
  return std::get<DayRange>(value).windows(now, calendar);
}

std::string TradeSpan::previousTitle(const Calendar& calendar) const {
  if (const auto* period = std::get_if<TradePeriod>(&value)) return qx::previousTitle(*period);
  return std::get<DayRange>(value).previousTitle(calendar);
}

namespace DayPnL {

std::vector<Day> days(const std::vector<RoundTrip>& trips, Date from, Date through, const Calendar& calendar) {
  std::map<Date, Day> closedOn;
  for (const auto& trip : trips) {
    if (!trip.closedAt) continue;
    Day& day = closedOn[calendar.startOfDay(*trip.closedAt)];
    day.pnl += trip.realizedPnL();
    ++day.trades;
  }
  std::vector<Day> out;
  for (Date start : dayStarts(from, through, calendar)) {
    auto found = closedOn.find(start);
    out.push_back(found == closedOn.end() ? Day{start, 0, 0} : Day{start, found->second.pnl, found->second.trades});
  }
  return out;
}

}  // namespace DayPnL
}  // namespace qx

std::size_t std::hash<qx::TradeSpan>::operator()(const qx::TradeSpan& span) const noexcept {
  std::size_t h = std::hash<std::size_t>{}(span.value.index());
  auto mix = [&](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  if (const auto* period = std::get_if<qx::TradePeriod>(&span.value)) {
    mix(std::hash<std::string_view>{}(qx::rawValue(*period)));
  } else {
    const auto& days = std::get<qx::DayRange>(span.value);
    mix(std::hash<double>{}(days.first));
    mix(std::hash<double>{}(days.last));
  }
  return h;
}
