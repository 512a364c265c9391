/*
 * Matches the trip ids that follow-ups judged or list as breaks against the closing days of the
 * trips. `yesterday` builds the mark of a single day, which `line` turns into a sentence, while
 * `byCloseDay` reduces the same inputs to one yes or no per day. Both join the two lists by
 * `RoundTrip::id()` and take days from the calendar passed in.
 */
#include "Trades/DayMark.h"

#include <algorithm>
#include <iterator>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

// `std::set_intersection` needs both inputs in the same sorted order, which the sets provide.
std::set<std::string> intersection(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
  return both;
}

std::set<std::string> brokenIDs(const CheckIn& checkIn) {
  std::set<std::string> ids;
  for (const CheckIn::Break& broken : checkIn.breaks) ids.insert(broken.trip.id());
  return ids;
}

}  // namespace

std::string DayMark::line() const {
  if (kept()) {
    if (trades == 1) return L10n("Yesterday: your trade followed your rules.");
    // Translator: In the tray panel. The number is 2 or more.
    return L10n("Yesterday: all %lld of your trades followed your rules.", {trades});
  }
  // One trade can break several rules, so there may be more names here than broken trades.
  const std::string names = Fmt::conjunction(rules);
  // Translator: The names of rules
  if (trades == 1) return L10n("Yesterday: your trade broke %@.", {names});
  // Translator: In the tray panel: counts of trades, then the names of rules
  return Inflection::inflected("Yesterday: %lld of your ^[%lld trade](inflect: true) broke %@.",
                               {static_cast<std::int64_t>(broke.size()), trades, names});
}

std::optional<DayMark> DayMark::yesterday(const std::vector<CheckIn>& checkIns, const std::vector<RoundTrip>& trips,
                                          const Calendar& calendar, Date now) {
  const std::optional<Date> back = calendar.addingDays(calendar.startOfDay(now), -1);
  if (!back) return std::nullopt;
  // Where a time change skips midnight the step lands after the day's first moment.
  const Date day = calendar.startOfDay(*back);

  std::set<std::string> closedThatDay;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt && calendar.startOfDay(*trip.closedAt) == day) closedThatDay.insert(trip.id());

  DayMark mark;
  mark.day = day;
  for (const CheckIn& checkIn : checkIns) {
    const std::set<std::string> seen = intersection(checkIn.judged, closedThatDay);
    if (seen.empty()) continue;
    mark.tripIDs.insert(seen.begin(), seen.end());
    // Starting from `seen` keeps breaks of other days out: with a, b, c judged, b, c, d closed
    // that day and a, c broken, `seen` is b, c and `hit` is c.
    const std::set<std::string> hit = intersection(seen, brokenIDs(checkIn));
    if (!hit.empty()) mark.rules.push_back(checkIn.rule.name);
    mark.broke.insert(hit.begin(), hit.end());
  }
  // `kept()` is true for an empty mark, so a day without judged trips must yield none rather than
  // praise.
  if (mark.tripIDs.empty()) return std::nullopt;
  // Counting the set counts a trip once, however many follow-ups judged it.
  mark.trades = static_cast<std::int64_t>(mark.tripIDs.size());
  return mark;
}

std::map<Date, bool> DayMark::byCloseDay(const std::vector<CheckIn>& checkIns, const std::vector<RoundTrip>& trips,
                                         const Calendar& calendar) {
  std::set<std::string> judged;
  std::set<std::string> broken;
  for (const CheckIn& checkIn : checkIns) {
    judged.insert(checkIn.judged.begin(), checkIn.judged.end());
    for (const CheckIn::Break& entry : checkIn.breaks) broken.insert(entry.trip.id());
  }

  std::map<Date, bool> days;
  for (const RoundTrip& trip : trips) {
    if (!trip.closedAt) continue;
    const std::string id = trip.id();
    if (!judged.contains(id)) continue;
    const bool kept = !broken.contains(id);
    auto [entry, added] = days.emplace(calendar.startOfDay(*trip.closedAt), kept);
    // `emplace` leaves an existing day untouched, so the results are combined here: true, false,
    // true ends as false.
    if (!added) entry->second = entry->second && kept;
  }
  return days;
}

}  // namespace qx
