#include "Standings/DayStandings.h"

#include <cstdint>
#include <optional>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Rules/TripSets.h"
#include "Standings/Session.h"
#include "Standings/Standing.h"

namespace qx::Standings {

namespace {
namespace day_standings {

/// The close at which the day's running result first reached `threshold` (at or below a
/// negative one, at or above one of 0 or more), summed in close order: the moment the
/// realised total actually crossed it.
std::optional<Date> crossing(const std::vector<RoundTrip>& dayTrips, const Calendar& calendar, double threshold) {
  const auto hits = TripSets::byDay(dayTrips, calendar, threshold);
  if (hits.empty()) return std::nullopt;
  return hits.begin()->second;
}

/// The first sentence of a day kind that has not stopped: the day's line, or that no trade
/// closed today.
std::string firstSentence(const DayResult& day) {
  return day.trips.empty() ? L10n("No trades closed today.") : day.line;
}

/// The next moment strictly after `now` at `hour`:00:00 on the wall clock: today's when it
/// is still ahead, else the next day's. A time a change of clocks skips becomes the next
/// time that exists, a repeated time its first occurrence.
std::optional<Date> nextHour(const Calendar& calendar, Date now, int hour) {
  if (auto today = calendar.settingTime(now, hour, 0); today && *today > now) return today;
  const auto nextDay = calendar.addingDays(now, 1);
  if (!nextDay) return std::nullopt;
  auto next = calendar.settingTime(*nextDay, hour, 0);
  if (next && *next > now) return next;
  return std::nullopt;
}

KindStanding dailyStop(const StandingContext& context, double limit) {
  const DayResult day = dayResult(context.closedByNow, context.calendar, context.now);
  const auto hit = crossing(day.trips, context.calendar, -limit);
  const Gauge gauge{day.result <= 0 ? -day.result : 0, limit, Gauge::Unit::usd, hit.has_value()};
  if (hit)
    return {Standing::Stop{context.tomorrow},
            L10n("Your loss hit your %@ stop at %@. %@",
                 {Fmt::usd(limit), timeOfDay(*hit, context.calendar), day.line}),
            {},
            gauge};
  return {Standing::Clear{}, firstSentence(day) + " " + L10n("Your stop is %@.", {Fmt::usd(limit)}), {}, gauge};
}

KindStanding profitLock(const StandingContext& context, double after) {
  const DayResult day = dayResult(context.closedByNow, context.calendar, context.now);
  const std::string lock = "+" + Fmt::usd(after);
  const auto hit = crossing(day.trips, context.calendar, after);
  const Gauge gauge{day.result >= 0 ? day.result : 0, after, Gauge::Unit::usd, hit.has_value()};
  if (hit)
    return {Standing::Stop{context.tomorrow},
            L10n("Your profit hit your %@ lock at %@. %@", {lock, timeOfDay(*hit, context.calendar), day.line}),
            {},
            gauge};
  return {Standing::Clear{}, firstSentence(day) + " " + L10n("Your lock is %@.", {lock}), {}, gauge};
}

KindStanding tradingHours(const StandingContext& context, std::int64_t block) {
  // A block outside the day's six has no hours to match, and 4 × block would not fit an
  // hour: the rule stands as its reminder.
  const auto hour = context.calendar.hour(context.now);
  if (block < 0 || block > 5 || !hour) return reminderOf(context.rule);
  const int first = static_cast<int>(block) * 4;
  if (*hour / 4 == block) {
    if (const auto end = nextHour(context.calendar, context.now, (first + 4) % 24))
      return {Standing::Stop{*end}, L10n("Your bad hours stop at %@.", {timeOfDay(*end, context.calendar)}), {}, {}};
    return reminderOf(context.rule);
  }
  if (const auto start = nextHour(context.calendar, context.now, first))
    return {Standing::Clear{}, L10n("Your bad hours start at %@.", {timeOfDay(*start, context.calendar)}), {}, {}};
  return reminderOf(context.rule);
}

KindStanding weekday(const StandingContext& context, std::int64_t day) {
  // Only the seven days of the calendar's week have a name; any other number stands as the
  // rule's reminder rather than wrapping onto a day the trader did not pick.
  const auto today = context.calendar.weekday(context.now);
  if (day < 1 || day > 7 || !today) return reminderOf(context.rule);
  const std::string name = Calendar::weekdayName(day - 1);
  if (*today == day)
    return {Standing::Stop{context.tomorrow},
            L10n("You're at %@, your daily stop. You can trade tomorrow.", {name}),
            {},
            {}};
  return {Standing::Clear{}, L10n("Your bad day is %@.", {name}), {}, {}};
}

KindStanding sessionTrades(const StandingContext& context, std::int64_t max, double gap) {
  const auto session = currentSession(context.scoped, context.now, gap);
  const double limit = static_cast<double>(max);
  if (!session)
    return {Standing::Clear{}, Inflection::inflected("No session is open. Your limit is ^[%lld trade](inflect: true).", {max}), {},
            Gauge{0, limit, Gauge::Unit::trades, false}};
  const auto count = static_cast<long long>(session->trades.size());
  const Gauge gauge{static_cast<double>(count), limit, Gauge::Unit::trades, count >= max};
  if (count < max)
    return {Standing::Clear{}, Inflection::inflected("You used %lld of your ^[%lld trade](inflect: true) this session.", {count, max}), {}, gauge};
  return {Standing::Stop{session->end},
          Inflection::inflected("You made ^[%lld trade](inflect: true) this session. Your limit is %lld.", {count, max}) + " " +
              L10n("You can trade at %@, %@ after your last trade.",
                   {timeOfDay(session->end, context.calendar), Fmt::duration(gap)}),
          {},
          gauge};
}

KindStanding sessionLength(const StandingContext& context, double limit, double gap) {
  const auto session = currentSession(context.scoped, context.now, gap);
  if (!session)
    return {Standing::Clear{}, L10n("No session is open. Your limit is %@.", {Fmt::duration(limit)}), {}, {}};
  const double elapsed = context.now - session->start;
  const bool over = elapsed >= limit;
  const Gauge gauge{elapsed, limit, Gauge::Unit::seconds, over};
  if (!over)
    return {Standing::Clear{},
            L10n("Session started at %@. Don't open trades after %@.",
                 {timeOfDay(session->start, context.calendar), timeOfDay(session->start + limit, context.calendar)}),
            {},
            gauge};
  return {Standing::Stop{session->end},
          L10n("Your session started at %@. Your limit is %@.",
               {timeOfDay(session->start, context.calendar), Fmt::duration(limit)}),
          {},
          gauge};
}

}  // namespace day_standings
}  // namespace

DayResult dayResult(const std::vector<RoundTrip>& closed, const Calendar& calendar, Date now) {
  DayResult day;
  TripSets::DayStarts dayOf(calendar);
  const Date start = dayOf(now);
  for (const RoundTrip& trip : closed)
    if (trip.closedAt && dayOf(*trip.closedAt) == start) {
      day.trips.push_back(trip);
      day.result += trip.realizedPnL();
    }
  // Half a cent either way reads as breakeven.
  if (!day.trips.empty() && day.result <= -0.005)
    day.line = L10n("You're down %@ today.", {Fmt::usd(-day.result)});
  else if (!day.trips.empty() && day.result >= 0.005)
    day.line = L10n("You're up %@ today.", {Fmt::usd(day.result)});
  else
    day.line = L10n("You're at breakeven today.");
  return day;
}

std::optional<KindStanding> dayKinds(const StandingContext& context) {
  using namespace day_standings;
  const RuleSpec& spec = context.rule.spec;
  if (const auto* rule = spec.as<RuleSpec::DailyStop>()) return dailyStop(context, rule->limit);
  if (const auto* rule = spec.as<RuleSpec::ProfitLock>()) return profitLock(context, rule->after);
  if (const auto* rule = spec.as<RuleSpec::TradingHours>()) return tradingHours(context, rule->block);
  if (const auto* rule = spec.as<RuleSpec::Weekday>()) return weekday(context, rule->day);
  if (const auto* rule = spec.as<RuleSpec::SessionTrades>()) return sessionTrades(context, rule->max, rule->gap);
  if (const auto* rule = spec.as<RuleSpec::SessionLength>()) return sessionLength(context, rule->limit, rule->gap);
  return std::nullopt;
}

}  // namespace qx::Standings
