#pragma once

#include <string>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

// The standings' words for a time. They sit with the formats because the rule lines below
// the standings (the pre-trade lines, the written rules' verdicts) word times the same way.
namespace qx::Standings {

/// A later time in words: "15:12", "15:12 tomorrow" or "15:12 on Nov 20".
std::string moment(Date date, Date now, const Calendar& calendar);
/// A time of day, date omitted and time shortened, in the calendar's locale and time zone.
std::string timeOfDay(Date date, const Calendar& calendar);

}  // namespace qx::Standings
