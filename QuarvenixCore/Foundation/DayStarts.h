#pragma once

#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

/// The start of every local day from the day of `from` through the day of `through`, both
/// included, each found one calendar day after the previous; empty when `through` lies on
/// an earlier day.
std::vector<Date> dayStarts(Date from, Date through, const Calendar& calendar);

}  // namespace qx
