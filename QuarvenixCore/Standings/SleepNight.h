#pragma once

#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/DateInterval.h"

/// The night before a day and the hours slept in it, from raw asleep intervals such as a
/// health store reports. Pure functions.
namespace qx::SleepNight {

/// Seconds before the start of the day at which its night begins (18:00 the evening
/// before), and after it at which the night ends (noon).
inline constexpr double windowBefore = 21'600;
inline constexpr double windowAfter = 43'200;

/// The night of the local day that holds `day`: from 6 hours before the day's start to 12
/// hours after it, counted in elapsed seconds, so it spans 18 hours also on a day whose
/// clocks change.
DateInterval window(Date day, const Calendar& calendar);

/// The hours of sleep inside `window`, each moment counted once however many intervals
/// cover it; none when no interval covers any of the window (as distinct from 0 hours).
std::optional<double> hours(const std::vector<DateInterval>& intervals, const DateInterval& window);

}  // namespace qx::SleepNight
