#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

/// The marks along a chart's axes, apart from any painting: round values and their money
/// labels up the side, whole days or months and their dates along the bottom. Every chart
/// that draws an axis takes its marks from here, so one kind of axis reads the same on every
/// page.
namespace qx::app::Axis {

/// About `count` round tick values from `low` to `high` (steps of 1, 2 or 5 times a power of
/// ten), all inside the range; a range without width gives its one value.
std::vector<double> ticks(double low, double high, int count);

/// The money labels of a run of ticks, all in one style: whole dollars when every tick is a
/// whole number of dollars ("−$2,000", "$0", "+$2,000"), cents otherwise. Gains carry "+"
/// when `withSign`; zero never carries a sign.
std::vector<std::string> usdLabels(const std::vector<double>& values, bool withSign, std::string_view locale = {});

/// A mark along a time axis: its moment (the start of a local day or month) and its label.
struct DayMark {
  Date at = 0;
  std::string label;
  bool operator==(const DayMark&) const = default;
};

/// At most about `count` marks over `from` … `to`, each at the start of a local day of
/// `calendar`, never two on one day, and none outside the span:
/// - while marks every 4 weeks are few enough, every 1, 2, 3 or 7 days or every 2 or 4
///   weeks, labelled with the month and the day ("Dec 29"), and with the year too ("Dec 29,
///   2025") when the span runs into another year;
/// - longer spans at the start of every 1, 2, 3 or 6 months or of every 1, 2, 5 or 10 years,
///   labelled with the month and the year ("Mar 2022").
/// A span that holds no start of a day gives one mark at `from`, labelled with its day; a
/// span that is not finite, or runs backwards, none.
std::vector<DayMark> dayMarks(Date from, Date to, const Calendar& calendar, int count, std::string_view locale = {});

/// At most about `count` marks over `from` … `to` at whole local hours (every 1, 2, 3, 4, 6
/// or 12 hours, counted from midnight), each labelled with its time of day in the locale's
/// hour cycle ("3:00 PM"). A span shorter than its first step gives the marks inside it,
/// possibly none.
std::vector<DayMark> hourMarks(Date from, Date to, const Calendar& calendar, int count, std::string_view locale = {});

}  // namespace qx::app::Axis
