#include "Foundation/Moment.h"

#include <string_view>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"

namespace qx::Standings {

std::string timeOfDay(Date date, const Calendar& calendar) { return Fmt::time(date, calendar); }

std::string moment(Date date, Date now, const Calendar& calendar) {
  auto time = timeOfDay(date, calendar);
  auto day = calendar.startOfDay(date);
  auto today = calendar.startOfDay(now);
  if (day == today) return time;
  if (auto next = calendar.addingDays(today, 1); next && calendar.startOfDay(*next) == day) {
    // TRANSLATORS: A time of day tomorrow: "15:12 tomorrow".
    return L10n("%@ tomorrow", {time});
  }
  // TRANSLATORS: A time of day on a later date: "15:12 on Nov 20".
  static constexpr std::string_view key = "time-on-day";
  auto dayText = Fmt::day(date, calendar);
  auto text = L10n(key, {time, dayText});
  // The key is no sentence: without a translation the English value is used.
  return text == key ? l10n::format("%@ on %@", {time, dayText}) : text;
}

}  // namespace qx::Standings
