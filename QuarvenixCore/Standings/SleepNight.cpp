/*
 * Finds the night belonging to a day and adds up the sleep inside it, by clipping the intervals to
 * the night and merging those that overlap.
 */
#include "Standings/SleepNight.h"

#include <algorithm>

namespace qx::SleepNight {

DateInterval window(Date day, const Calendar& calendar) {
  const Date start = calendar.startOfDay(day);
  return {start - windowBefore, start + windowAfter};
}

std::optional<double> hours(const std::vector<DateInterval>& intervals, const DateInterval& window) {
  std::vector<DateInterval> parts;
  for (const DateInterval& interval : intervals) {
    const DateInterval part{std::max(interval.start, window.start), std::min(interval.end, window.end)};
    // Touching the window's edge, or a span that is not a number, counts for nothing.
    if (part.duration() > 0) parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  // The merge below compares a part only with the run before it, so it needs them in order of
  // start. 22:00–02:00 and 01:00–06:00 become one run of 8 hours, not 9.
  std::stable_sort(parts.begin(), parts.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });

  double total = 0;
  DateInterval current = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].start <= current.end) {
      current.end = std::max(current.end, parts[i].end);
    } else {
      total += current.duration();
      current = parts[i];
    }
  }
  // The loop adds a run only when a gap follows it, so the last one is still open here.
  total += current.duration();
  return total / 3600;
}

}  // namespace qx::SleepNight
