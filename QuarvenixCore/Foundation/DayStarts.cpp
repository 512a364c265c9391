#include "Foundation/DayStarts.h"

namespace qx {

std::vector<Date> dayStarts(Date from, Date through, const Calendar& calendar) {
  std::vector<Date> days;
  const Date last = calendar.startOfDay(through);
  Date day = calendar.startOfDay(from);
  // Stepping by calendar days, then back to the day's start, keeps days right across time
  // changes (a 23- or 25-hour day).
  while (day <= last) {
    days.push_back(day);
    auto next = calendar.addingDays(day, 1);
    if (!next) break;
    Date start = calendar.startOfDay(*next);
    if (start <= day) break;
    day = start;
  }
  return days;
}

}  // namespace qx
