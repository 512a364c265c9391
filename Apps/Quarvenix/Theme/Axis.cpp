/*
 * Chooses where a chart's marks fall and what they say. Each function first picks a step large
 * enough for the wanted count, then moves to the first multiple of that step in the range and
 * walks on to the end. Time marks advance through the calendar, not by adding seconds, because
 * local days and hours shift when the clocks change. The loops carry caps of their own, so odd
 * input cannot make them run on.
 */
#include "Theme/Axis.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Foundation/CalendarMonths.h"
#include "Foundation/Fmt.h"
#include "Theme/Display.h"

namespace qx::app::Axis {
namespace {

// In seconds, the unit of the dates here. Used only to estimate how long a span is, not to place
// marks.
constexpr double kDay = 86'400;
constexpr double kHour = 3'600;

// The tolerance accepts ticks that adding up steps has moved slightly off a whole number.
bool whole(double value) { return std::isfinite(value) && std::abs(value - std::round(value)) < 1e-9; }

/// The first of `steps` that keeps `span` ÷ step at or under `count`; the last one otherwise.
template <std::size_t N>
int firstStep(double span, int count, const int (&steps)[N]) {
  for (const int step : steps)
    if (span / step <= count) return step;
  return steps[N - 1];
}

}  // namespace

std::vector<double> ticks(double low, double high, int count) {
  if (!std::isfinite(low) || !std::isfinite(high) || count < 1) return {};
  if (high < low) std::swap(low, high);
  // An empty range has to leave here, as the logarithm below needs a width above zero.
  if (high - low <= 0) return {low};
  const double rough = (high - low) / count;
  // Example: -2,300 to 4,100 with a count of 4 gives a rough step of 1,600 and a power of 1,000.
  // The factor 2 is the first to reach it, so the step is 2,000 and the ticks are -2,000, 0, 2,000
  // and 4,000.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (rough <= step) break;
  }
  std::vector<double> values;
  // The small allowance keeps a last tick that rounding has pushed just past the upper end.
  for (double value = std::ceil(low / step) * step; value <= high + step * 1e-9; value += step) {
    // Turns a rounding remainder or a negative zero into plain zero, so its label gets no sign.
    values.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    if (values.size() > 50) break;  // a guard against a step lost to rounding
  }
  return values;
}

std::vector<std::string> usdLabels(const std::vector<double>& values, bool withSign, std::string_view locale) {
  // Decided for the whole run: 0, 0.5 and 1 all show cents because one of them needs them.
  const bool dollars = std::all_of(values.begin(), values.end(), whole);
  std::vector<std::string> labels;
  labels.reserve(values.size());
  for (const double value : values) {
    if (dollars) {
      const std::string text = Fmt::wholeUSD(value, locale);
      labels.push_back(withSign && value > 0 ? "+" + std::string(Display::kWordJoiner) + text : text);
    } else {
      labels.push_back(Display::usd(value, withSign, locale));
    }
  }
  return labels;
}

std::vector<DayMark> dayMarks(Date from, Date to, const Calendar& calendar, int count, std::string_view locale) {
  if (!std::isfinite(from) || !std::isfinite(to) || to < from) return {};
  count = std::max(count, 1);
  std::vector<DayMark> marks;
  const double days = (to - from) / kDay;
  static constexpr int kDaySteps[] = {1, 2, 3, 7, 14, 28};
  // 28 is the largest day step, so firstStep always finds one that fits in this branch. Twenty
  // days with a count of 6 give step 7, as 20 / 3 is still above 6.
  if (days / 28 <= count) {
    const int step = firstStep(days, count, kDaySteps);
    const auto first = calendar.dayParts(from);
    const auto last = calendar.dayParts(to);
    const bool years = first && last && first->year != last->year;
    std::optional<Date> at = calendar.startOfDay(from);
    // The day that holds the start began before it, unless the span starts exactly at midnight, so
    // the first mark moves to the next day.
    if (*at < from) at = calendar.addingDays(*at, 1);
    while (at && *at <= to && marks.size() <= static_cast<std::size_t>(count) + 1) {
      // Taken back to the day's start after each addition, so a mark stays there even if the
      // addition lands later in the day.
      const Date day = calendar.startOfDay(*at);
      marks.push_back({day, years ? Fmt::date(day, calendar, locale) : Fmt::day(day, calendar, locale)});
      at = calendar.addingDays(day, step);
    }
    if (marks.empty()) marks.push_back({from, Fmt::day(from, calendar, locale)});
    return marks;
  }
  static constexpr int kMonthSteps[] = {1, 2, 3, 6, 12, 24, 60, 120};
  // 30.44 is the average length of a month in days. A span of 400 days with a count of 5 is about
  // 13.1 months, which gives quarters.
  const int step = firstStep(days / 30.44, count, kMonthSteps);
  // Marks fall on the months a step of that size counts from: quarters on January, April, …,
  // years on January of a year the step divides.
  const auto aligned = [&calendar, step](Date month) {
    const auto parts = calendar.dayParts(month);
    if (!parts) return false;
    // Step 3 accepts months 1, 4, 7 and 10. From 12 up the step is turned into years, so 24
    // accepts January of even years.
    if (step < 12) return (parts->month - 1) % step == 0;
    return parts->month == 1 && parts->year % (step / 12) == 0;
  };
  std::optional<Date> at = Months::start(from, calendar);
  if (at && *at < from) at = Months::adding(*at, 1, calendar);
  // The widest step, 120 months, needs at most 119 moves to reach its January, so the guard does
  // not cut the search short.
  for (int guard = 0; at && !aligned(*at) && guard < 120; ++guard) at = Months::adding(*at, 1, calendar);
  while (at && *at <= to && marks.size() <= static_cast<std::size_t>(count) + 1) {
    marks.push_back({*at, Fmt::shortMonthYear(*at, calendar, locale)});
    at = Months::adding(*at, step, calendar);
  }
  return marks;
}

std::vector<DayMark> hourMarks(Date from, Date to, const Calendar& calendar, int count, std::string_view locale) {
  if (!std::isfinite(from) || !std::isfinite(to) || to < from) return {};
  count = std::max(count, 1);
  static constexpr int kHourSteps[] = {1, 2, 3, 4, 6, 12};
  // From 9:30 to 16:00 with a count of 4, the 6.5 hours give step 2 and marks at 10, 12, 14 and
  // 16.
  const int step = firstStep((to - from) / kHour, count, kHourSteps);
  std::vector<DayMark> marks;
  std::optional<Date> at = calendar.endOfHour(from - 1e-6);  // `from` itself when it starts an hour
  // Visits every hour and keeps those the step divides, so marks stay on the local clock. The walk
  // ends after 48 hours at the latest.
  for (int guard = 0; at && *at <= to && guard < 48; ++guard) {
    const auto time = calendar.timeParts(*at);
    if (time && time->hour % step == 0) marks.push_back({*at, Fmt::time(*at, calendar, locale)});
    at = calendar.endOfHour(*at);
  }
  return marks;
}

}  // namespace qx::app::Axis
