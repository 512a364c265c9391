#pragma once

#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/RoundTrip.h"

namespace qx {

/// The typical loss of a losing day: the counted trips are summed by the calendar day of
/// their close, and the median loss of the days below zero is rounded to two significant
/// digits. None with fewer than 3 losing days.
std::optional<double> typicalBadDay(const std::vector<RoundTrip>& counted, const Calendar& calendar);

}  // namespace qx
