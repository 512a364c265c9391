/*
 * Counts how many recent scored trades a proposed rule touches and on how many days, then words
 * the result for the trader. make fills the counts from the trips on the rule's network, and line
 * and often read only those counts, so they need no trips.
 */
#include "RuleBooks/Frequency.h"

#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

std::string daysPhrase(std::int64_t count) { return Inflection::inflected("^[%lld day](inflect: true)", {count}); }

}  // namespace

std::optional<Frequency> Frequency::make(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed,
                                         const Calendar& calendar, Date now) {
  if (rule.insight.spec && rule.insight.spec->kind() == RuleSpec::Case::reviewOld) return std::nullopt;
  Frequency out;
  out.reminder = !rule.insight.replay;
  // If the calendar cannot step back, the start becomes `now` and the window is empty, so all
  // counts stay 0.
  const Date start = calendar.addingDays(now, -days).value_or(now);
  std::set<Date> tradeDays;
  std::set<Date> actedDays;
  for (const auto& trip : tripsOn(closed, rule.network())) {
    if (!trip.isScored()) continue;
    const Date time = trip.closedAt.value_or(trip.openedAt);
    const bool acts = rule.trips.contains(trip.id());
    // Set before the window check, so `last` can be older than 30 days and line can name it even
    // when no recent trade was counted.
    if (acts && time <= now && (!out.last || time > *out.last)) out.last = time;
    // A trade exactly at the start is left out, one exactly at `now` is counted.
    if (time <= start || time > now) continue;
    ++out.trades;
    tradeDays.insert(calendar.startOfDay(time));
    if (acts) {
      ++out.acted;
      actedDays.insert(calendar.startOfDay(time));
    }
  }
  out.tradeDays = static_cast<std::int64_t>(tradeDays.size());
  out.actedDays = static_cast<std::int64_t>(actedDays.size());
  return out;
}

std::string Frequency::line(const Calendar& calendar) const {
  std::string text;
  if (trades == 0) {
    text = L10n("No trades hit this rule in the last 30 days.");
  } else if (reminder) {
    // Translator: How often a reminder rule was not followed
    text = L10n("In the last 30 days, %lld of your %@ broke it, on %lld of %@ you traded.",
                {acted, Fmt::trades(trades), actedDays, daysPhrase(tradeDays)});
  } else {
    // Translator: How often a rule acts on the trader's trades
    text = L10n("In the last 30 days, it affects %lld of your %@, on %lld of %@ you traded.",
                {acted, Fmt::trades(trades), actedDays, daysPhrase(tradeDays)});
  }
  if (last)
    // Translator: The day of the last trade that a rule acts on
    text += " " + L10n("The last one: %@.", {Fmt::day(*last, calendar)});
  return text;
}

std::optional<std::string> Frequency::often(bool tray) const {
  // Warns only with at least 3 trading days and the rule acting on more than half of them: 5 of 10
  // gives 10 >= 10 and no warning, 6 of 10 gives one.
  if (tradeDays <= 2 || tradeDays >= 2 * actedDays) return std::nullopt;
  if (reminder) return L10n("On most trading days, at least one trade breaks it.");
  if (!tray) return L10n("It triggers on most trading days. If you follow it, expect it in the standing panel most days.");
  return L10n("It triggers on most trading days. If you follow it, expect it in your tray most days.");
}

}  // namespace qx
