/*
 * Builds the figures of one calendar year from the rule book, insights, adopted rules and trip
 * notes. The scored trips opened in the year are gathered first, and too few of them end the work
 * with no result. Most figures are then tallied from that one list, while the costliest habit and
 * the rule breaks are looked up over the whole book. The habit has to be settled before the best
 * rule, which passes over it, and the run of kept days walks the sorted trading days collected
 * near the start.
 */
#include "Coaching/YearInReview.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "Foundation/Stats.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/CostliestHabit.h"
#include "RuleBooks/ReplayResults.h"

namespace qx {

namespace {
namespace year_in_review {

// None never equals a year, so a trip whose date the calendar can't split is left out of the year.
std::optional<int> yearOf(const Calendar& calendar, Date date) {
  const auto parts = calendar.dayParts(date);
  if (!parts) return std::nullopt;
  return parts->year;
}

/// "09:00" for hour 9.
std::string hourName(int hour) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:00", hour);
  return text;
}

/// What one replay would have changed on the year's trades, and on how many of them.
std::pair<double, std::int64_t> replayed(const Replay& replay, const std::vector<RoundTrip>& trades) {
  const std::vector<Replay> one{replay};
  return {ReplayResults::delta(one, trades), static_cast<std::int64_t>(ReplayResults::apply(one, trades).size())};
}

}  // namespace year_in_review
}  // namespace

std::optional<YearInReview> YearInReview::make(int year, const RuleBook& book, const std::vector<Insight>& insights,
                                               const std::vector<AdoptedRule>& adopted, const TripNotes& notes,
                                               const Calendar& calendar, Date now) {
  using namespace year_in_review;
  // The opening date decides: a trip opened on 31 December and closed in January belongs to the
  // old year.
  std::vector<RoundTrip> counted;
  for (const RoundTrip& trip : book.closed)
    if (trip.isScored() && yearOf(calendar, trip.openedAt) == year) counted.push_back(trip);
  if (static_cast<std::int64_t>(counted.size()) < minimumTrades) return std::nullopt;

  YearInReview summary;
  summary.year = year;
  summary.trades = static_cast<std::int64_t>(counted.size());

  // The set drops repeated days and sorts them; the run of kept days further down needs that
  // ascending order.
  std::set<Date> daySet;
  for (const RoundTrip& trip : counted) daySet.insert(calendar.startOfDay(trip.openedAt));
  const std::vector<Date> tradingDays(daySet.begin(), daySet.end());
  summary.days = static_cast<std::int64_t>(tradingDays.size());

  // Hours are walked in ascending order, so of equal sums the earlier hour stays.
  std::map<int, Named> hours;
  for (const RoundTrip& trip : counted) {
    const auto hour = calendar.hour(trip.openedAt);
    // Such a trip is missing from the hours only; the other figures still include it.
    if (!hour) continue;
    Named& tally = hours[*hour];
    tally.value += trip.realizedPnL();
    ++tally.trades;
  }
  for (const auto& [hour, tally] : hours) {
    // Too few trades rule an hour out whatever it earned. Among the rest the highest sum wins even
    // if it is negative, so in a losing year the best hour is the one that lost least.
    if (tally.trades < hourTrades) continue;
    if (!summary.bestHour || tally.value > summary.bestHour->value)
      summary.bestHour = Named{hourName(hour), tally.value, tally.trades};
  }

  struct Group {
    AssetID asset;
    std::string key;
    Named named;
  };
  std::vector<Group> groups;
  for (const RoundTrip& trip : counted) {
    // Grouped by asset, not by symbol, so two tokens with the same symbol stay apart. The name
    // shown is the symbol of the group's first trip.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& group) { return group.asset == trip.asset; });
    if (it == groups.end()) {
      groups.push_back(Group{trip.asset, trip.asset.priceKey(), Named{trip.symbol, 0, 0}});
      // Adding to the vector may move its elements, so the iterator has to be taken again.
      it = groups.end() - 1;
    }
    it->named.value += trip.realizedPnL();
    ++it->named.trades;
  }
  // Equal counts go to the smaller key, which makes the choice independent of the order of the
  // trips. The pointer stays valid because `groups` no longer changes.
  const Group* most = nullptr;
  for (const Group& group : groups)
    if (!most || group.named.trades > most->named.trades ||
        (group.named.trades == most->named.trades && group.key < most->key))
      most = &group;
  if (most) summary.mostTraded = most->named;

  std::int64_t wins = 0;
  std::vector<double> holds;
  for (const RoundTrip& trip : counted) {
    summary.pnl += trip.realizedPnL();
    // The gain has to exceed the fee: proceeds of 105 on a cost of 100 with a fee of 6 are no win,
    // and breaking even isn't one either.
    if (trip.proceeds - trip.costOfSold > trip.feeUSD) ++wins;
    // A trip without a closing time has no hold, so the median covers the others only.
    if (trip.closedAt) holds.push_back(*trip.closedAt - trip.openedAt);
  }
  summary.winRate = static_cast<double>(wins) / static_cast<double>(summary.trades);
  summary.medianHold = Stats::quantileOne(holds, 0.5);

  // The costliest habit is the one every page names, at the cost they give it, so that the
  // card agrees with the habits and the overview; its count is of the year's trades its rule's
  // replay acts on.
  const auto costliest = ::qx::costliestHabit(insights, book);
  const Insight* habit = costliest ? &costliest->insight : nullptr;
  if (habit) {
    const std::int64_t touched = habit->replay ? replayed(*habit->replay, counted).second : 0;
    // The sign is turned to give a cost: an impact of -120 is stored as 120. Without a replay the
    // count of trades is 0.
    summary.costliestHabit = Named{habit->title, -*habit->impactUSD, touched};
  }

  for (const RuleBook::Rule& rule : book.rules) {
    if (!rule.trust || rule.trust->grade != Trust::Grade::solid) continue;
    // The rule behind the costliest habit is passed over, so the same finding doesn't fill both
    // places.
    if (habit && rule.insight.id == habit->id) continue;
    if (!rule.insight.replay) continue;
    const auto [delta, touched] = replayed(*rule.insight.replay, counted);
    // Written as a negation so that a value that isn't a number is refused along with zero and
    // losses.
    if (!(delta > 0)) continue;
    if (!summary.bestRule || delta > summary.bestRule->value) summary.bestRule = Named{rule.fullName(), delta, touched};
  }

  std::vector<const AdoptedRule*> kept;
  for (const AdoptedRule& rule : adopted) {
    const auto adoptedYear = yearOf(calendar, rule.adoptedAt);
    // Rules adopted in earlier years count too; those adopted after the year don't.
    if (adoptedYear && *adoptedYear <= year) kept.push_back(&rule);
  }
  if (!kept.empty()) {
    Date runStart = kept.front()->adoptedAt;
    for (const AdoptedRule* rule : kept) runStart = std::min(runStart, rule->adoptedAt);
    // Trading days are held as starts of day, so without this step a rule adopted at noon would
    // lose its first day.
    runStart = calendar.startOfDay(runStart);
    std::set<Date> breakDays;
    // A break of any kept rule marks the day. Breaks from other years do no harm, as only the
    // year's trading days are looked up.
    for (const AdoptedRule* rule : kept)
      for (const CheckIn::Break& broke : Adoption::checkIn(*rule, book.closed, calendar, now).breaks)
        breakDays.insert(calendar.startOfDay(broke.trip.openedAt));
    std::int64_t run = 0;
    std::int64_t longest = 0;
    // Days kept, kept, broken, kept give runs of 1, 2, 0, 1 and a longest of 2. Days without
    // trades aren't in the list, so they neither extend a run nor end it.
    for (Date day : tradingDays) {
      if (day < runStart) continue;
      run = breakDays.count(day) ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    // Zero means every day since adoption had a break, or no trading day followed it; with no kept
    // rule the field stays unset.
    summary.longestKept = longest;
  }

  std::map<std::string, std::int64_t> tags;
  for (const RoundTrip& trip : counted) {
    const auto note = notes.find(trip.id());
    if (note == notes.end()) continue;
    for (const std::string& tag : note->second.tags) ++tags[tag];
  }
  // The map runs in text order, so of equal counts the tag that sorts first stays.
  for (const auto& [tag, count] : tags)
    if (!summary.topTag || count > summary.topTag->trades) summary.topTag = Named{tag, 0, count};

  const auto nowYear = yearOf(calendar, now);
  // The running year is never complete, nor is any year when the calendar can't tell the current
  // one.
  summary.complete = nowYear && year < *nowYear;
  return summary;
}

}  // namespace qx
