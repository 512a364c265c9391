/*
 * Places the summary's weeks on the calendar and reduces trips and adopted rules to one summary.
 * due() and stretch() both start from the latest due week: one sets it against the week already
 * posted, the other counts back from it to the last reviewed one. The start and number of weeks
 * that stretch() gives are what trades() and summary() take. alert() words the summary as it
 * stands, so side figures have to be filled in before it. Nothing is kept between calls.
 */
#include "Coaching/Weekly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "RuleBooks/Adoption.h"
#include "RuleBooks/ReplayResults.h"

namespace qx::Weekly {

namespace {

constexpr double kSecondsPerWeek = 604'800;

Date weekStartOf(Date date, const Calendar& calendar) { return weekStart(date, calendar).value_or(date); }

Date daysAfter(Date date, int days, const Calendar& calendar) {
  return calendar.addingDays(date, days).value_or(date + 86'400.0 * days);
}

// Compares days, not instants, so a stored date at any time of that Monday still matches.
bool sameDay(Date a, Date b, const Calendar& calendar) { return calendar.startOfDay(a) == calendar.startOfDay(b); }

/// The start of the latest week whose Sunday 18:00 has passed at `now`.
Date lastDueWeek(Date now, const Calendar& calendar) {
  const Date start = weekStartOf(now, calendar);
  // Hours are added as elapsed time, so a week with a clock change is due at 18:00 of its
  // zone's old offset.
  const Date dueAt = start + (6 * 24 + hour) * 3'600.0;
  // The due moment is 6 × 24 + 18 = 162 hours after the week's start, and that exact moment
  // already counts as due. On a Saturday the result is still the Monday of the week before.
  return now >= dueAt ? start : daysAfter(start, -7, calendar);
}

}  // namespace

DateInterval week(Date date, const Calendar& calendar) {
  const Date start = weekStartOf(date, calendar);
  return {start, daysAfter(start, 7, calendar)};
}

std::optional<Date> due(Date now, std::optional<Date> posted, const Calendar& calendar) {
  const Date candidate = lastDueWeek(now, calendar);
  // Only the latest due week is checked, so the same week is returned on each call until the
  // caller passes it as `posted`.
  if (posted && sameDay(*posted, candidate, calendar)) return std::nullopt;
  return candidate;
}

Stretch stretch(Date now, std::optional<Date> reviewed, const Calendar& calendar) {
  const Date last = lastDueWeek(now, calendar);
  // With no earlier review, or one on or after the latest due week, only that week is covered.
  if (!reviewed || !(*reviewed < last) || sameDay(*reviewed, last, calendar)) return {last, 1};
  // Rounding absorbs a clock change: two weeks that are an hour short give 1.994, which becomes 2
  // where truncation would give 1.
  const auto w = static_cast<std::int64_t>(std::round((last - *reviewed) / kSecondsPerWeek));
  // A review date 3 days before `last` rounds to 0 and is raised to 1; a gap of 7 weeks is cut to
  // 4, and the oldest weeks are left out.
  const std::int64_t n = std::clamp<std::int64_t>(w, 1, maxWeeks);
  // The reviewed week itself isn't covered again: reviewed 3 weeks before `last`, the stretch
  // starts 14 days before it.
  return {daysAfter(last, static_cast<int>(-7 * (n - 1)), calendar), n};
}

std::vector<RoundTrip> trades(const std::vector<RoundTrip>& trips, Date weekStarting, std::int64_t weeks,
                              const Calendar& calendar) {
  // The end is excluded, so a trip opened at that instant falls to the following week and no trip
  // is in two adjoining stretches.
  const Date end = daysAfter(weekStarting, static_cast<int>(7 * weeks), calendar);
  std::vector<RoundTrip> out;
  for (const RoundTrip& trip : trips)
    if (trip.isScored() && trip.openedAt >= weekStarting && trip.openedAt < end) out.push_back(trip);
  return out;
}

WeekSummary summary(Date weekStarting, std::int64_t weeks, const std::vector<RoundTrip>& trips,
                    const std::vector<AdoptedRule>& adopted, const Calendar& calendar, Date now) {
  WeekSummary out;
  out.start = weekStarting;
  out.weeks = weeks;
  const Date end = daysAfter(weekStarting, static_cast<int>(7 * weeks), calendar);
  // Ids are gathered over all rules, so a trade counts once here however many rules judged it. If
  // one rule judges trades 1 to 3 and another 2 to 4, their rows hold 3 each while `judged` is 4.
  std::set<std::string> judged;
  std::set<std::string> broken;
  for (const AdoptedRule& rule : adopted) {
    if (!(rule.adoptedAt < end)) {
      out.followedLater = true;
      continue;
    }
    // A rule adopted midweek answers only for the time since its adoption.
    const Date from = std::max(rule.adoptedAt, weekStarting);
    const auto compared = Adoption::compare(rule, trips, calendar, std::min(end, now), Adoption::Range{from, end});
    WeekSummary::RuleWeek entry{rule.id, rule.name, static_cast<std::int64_t>(compared.trades.size()),
                                static_cast<std::int64_t>(compared.breaks.size()), 0};
    for (const RoundTrip& trip : compared.trades) judged.insert(trip.id());
    for (const auto& [trip, effect] : compared.breaks) {
      broken.insert(trip.id());
      // Had the rule turned a result of -30 into 10, the break cost 10 - (-30) = 40. A break that
      // paid off lowers the cost, and one without an effect is counted but adds nothing.
      if (effect) entry.cost += ReplayResults::outcome(trip, {*effect}) - trip.realizedPnL();
    }
    out.rules.push_back(std::move(entry));
  }
  for (const RoundTrip& trip : trades(trips, weekStarting, weeks, calendar)) {
    out.pnl += trip.realizedPnL();
    ++out.trades;
  }
  // On equal costs the rule adopted earlier in the list stays.
  for (const WeekSummary::RuleWeek& rule : out.rules)
    if (rule.cost > 0.5 && (!out.costliest || rule.cost > out.costliest->cost)) out.costliest = rule;
  out.judged = static_cast<std::int64_t>(judged.size());
  // Counting only ids that were also judged keeps `broke` from exceeding `judged`, so the share in
  // fewerBreaks() stays within 0 to 1.
  out.broke = static_cast<std::int64_t>(std::count_if(broken.begin(), broken.end(),
                                                      [&](const std::string& id) { return judged.contains(id); }));
  return out;
}

Alert alert(const WeekSummary& summary, const Calendar& calendar) {
  // Stands in when the calendar can't split the date, so the id keeps its form.
  std::string day = "0000-00-00";
  if (const auto parts = calendar.dayParts(summary.start)) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(parts->year), static_cast<int>(parts->month),
                  static_cast<int>(parts->day));
    day = text;
  }
  Alert out("week||" + day, Alert::Kind::week, summary.title(), summary.body());
  out.actions = summary.trades > 0;
  return out;
}

}  // namespace qx::Weekly
