#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

/// Whole local months of a calendar: where one starts, how many days it has, and the month a
/// number of months away. The calendar's time zone decides every boundary.
namespace qx::Months {

/// The first moment of the local month that holds `date`; none for a time that is not finite.
std::optional<Date> start(Date date, const Calendar& calendar);

/// The number of days of the local month that holds `date` (28 to 31); none for a time that
/// is not finite.
std::optional<int> dayCount(Date date, const Calendar& calendar);

/// The start of the local month `months` after the one that holds `date` (before it when
/// negative); none when the result cannot be formed.
std::optional<Date> adding(Date date, int months, const Calendar& calendar);

/// The seven weekdays' narrowest stand-alone symbols in a locale (an ICU locale id; empty for
/// the user's current locale), from Sunday: "S", "M", "T", … in English.
std::array<std::string, 7> narrowWeekdays(std::string_view locale = {});

}  // namespace qx::Months
