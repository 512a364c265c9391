/*
 * Judges, at `now`, the rules on opening a position or adding funds, and gives each a standing
 * with its line and, where they apply, the trips concerned and a gauge. `entryKinds` picks the
 * function for the rule's kind, and that function reads the context without changing it or keeping
 * state between calls. Trips pass through `latestPerToken` where a line names tokens that lost,
 * and the hit times of bad days pass through `reloadStart`, which weighs them against the trader's
 * own stop.
 */
#include "Standings/EntryStandings.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "Foundation/AssetID.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Rules/TripSets.h"
#include "Standings/SizeStandings.h"
#include "Standings/Standing.h"
#include "Standings/WrittenRuleStanding.h"

namespace qx::Standings {

namespace {
namespace entry_standings {

// One symbol per trip with repeats kept, so a caller first cuts its list to one trip per token.
std::vector<std::string> symbols(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  out.reserve(trips.size());
  for (const RoundTrip& trip : trips) out.push_back(trip.symbol);
  return out;
}

// The wait runs from the close up to, but not including, close + window: after a loss closed at
// 14:00, a window of 30 minutes still waits at 14:29 and is clear at 14:30.
KindStanding cooldown(const StandingContext& context, double window) {
  const RoundTrip* loss = context.lastLoss;
  if (!loss || !loss->closedAt || context.now >= *loss->closedAt + window)
    return {Standing::Clear{}, L10n("No loss in the last %@.", {Fmt::duration(window)}), {}, {}};
  const Date closed = *loss->closedAt;
  const Date until = closed + window;
  return {Standing::Wait{until},
          L10n("You lost on %@ at %@. Wait until %@.",
               {loss->symbol, timeOfDay(closed, context.calendar), timeOfDay(until, context.calendar)}),
          {},
          lossWindowGauge(loss, context.now, window)};
}

// Groups today's losing trips by token and cautions on each token with `losses` or more; a result
// of exactly 0 counts as a loss. With a limit of 2, tokens at 3 and 2 losses are both named with
// "2 or more losses", while two tokens at 3 each are told as 3.
KindStanding tokenLimit(const StandingContext& context, std::int64_t losses) {
  // The day of the buy decides: a token bought yesterday and sold at a loss today is
  // yesterday's loss.
  TripSets::DayStarts dayOf(context.calendar);
  const Date today = dayOf(context.now);
  // Ordered by asset, so tokens whose last losses closed at the same moment are named in a fixed
  // order.
  std::map<AssetID, std::vector<RoundTrip>> byToken;
  for (const RoundTrip& trip : context.closedByNow)
    if (trip.realizedPnL() <= 0 && dayOf(trip.openedAt) == today)
      byToken[trip.asset].push_back(trip);
  std::vector<RoundTrip> blocked;
  std::vector<long long> counts;
  for (const auto& [asset, trips] : byToken) {
    const auto count = static_cast<long long>(trips.size());
    if (count < losses) continue;
    blocked.insert(blocked.end(), trips.begin(), trips.end());
    counts.push_back(count);
  }
  if (counts.empty()) return {Standing::Clear{}, Inflection::inflected("No token has ^[%lld loss](inflect: true) today.", {losses}), {}, {}};
  // `blocked` holds several trips per token but `counts` one entry per token, so only the trips
  // are cut down; both then have the same length.
  std::vector<RoundTrip> trips = latestPerToken(blocked);
  std::string count;
  if (counts.size() == 1)
    count = Inflection::inflected("It has ^[%lld loss](inflect: true) today.", {counts.front()});
  else if (std::all_of(counts.begin(), counts.end(), [&](long long c) { return c == counts.front(); }))
    count = Inflection::inflected("Each has ^[%lld loss](inflect: true) today.", {counts.front()});
  else
    count = L10n("Each has %lld or more losses today.", {losses});
  std::string line = L10n("Don't buy %@ until tomorrow.", {names(symbols(trips))}) + " " + count;
  return {Standing::Caution{}, std::move(line), std::move(trips), {}};
}

// Each loss opens its own window, and the token's latest one ends last: with a window of 1 hour,
// losses at 10:00 and 10:20 hold the token until 11:20, the time the line gives for a single
// token.
KindStanding tokenWait(const StandingContext& context, double window) {
  std::vector<RoundTrip> recent;
  for (const RoundTrip& trip : context.closedByNow)
    if (trip.realizedPnL() <= 0 && trip.closedAt && context.now < *trip.closedAt + window) recent.push_back(trip);
  std::vector<RoundTrip> trips = latestPerToken(recent);
  if (trips.empty())
    return {Standing::Clear{}, L10n("No loss on a token in the last %@.", {Fmt::duration(window)}), {}, {}};
  if (trips.size() == 1) {
    // Trips without a close never got into `recent`, so `closedAt` is read without a test. `loss`
    // points into `trips`, so the line must be finished before `trips` is moved.
    const RoundTrip& loss = trips.front();
    std::string line = L10n("You lost on %@ at %@. Don't buy it until %@.",
                            {loss.symbol, timeOfDay(*loss.closedAt, context.calendar),
                             timeOfDay(*loss.closedAt + window, context.calendar)});
    return {Standing::Caution{}, std::move(line), std::move(trips), {}};
  }
  std::string line = L10n("Don't buy %@ right now. You lost on each in the last %@.",
                          {names(symbols(trips)), Fmt::duration(window)});
  return {Standing::Caution{}, std::move(line), std::move(trips), {}};
}

KindStanding openLimit(const StandingContext& context, std::int64_t positions) {
  // Tokens that came in by a transfer were not bought: they are no position the trader opened.
  std::vector<RoundTrip> open;
  for (const RoundTrip& trip : context.openByNow)
    if (!trip.basisFromTransfer) open.push_back(trip);
  const auto n = static_cast<long long>(open.size());
  // Full at the limit, not only past it, because the question is whether one more may be opened:
  // with a limit of 3, two positions are clear and three bring the caution.
  const bool full = n >= positions;
  const Gauge gauge{static_cast<double>(n), static_cast<double>(positions), Gauge::Unit::trades, full};
  if (!full) return {Standing::Clear{}, Inflection::inflected("You have %lld of ^[%lld position](inflect: true) open.", {n, positions}), {}, gauge};
  return {Standing::Caution{},
          Inflection::inflected("You have ^[%lld position](inflect: true) open (limit: %lld). Don't open a new one.", {n, positions}),
          std::move(open),
          gauge};
}

// Looks at all closed trips up to now and not just today's, since the window can reach back over
// earlier days. `loss` is a positive amount and is negated for the search: 200 finds the days
// whose running result fell to -200 or below.
KindStanding reloadWait(const StandingContext& context, double window, double loss) {
  std::vector<Date> hits;
  for (const auto& [day, hit] : TripSets::byDay(context.closedByNow, context.calendar, -loss)) hits.push_back(hit);
  // `manual` is true only when the start came from `context.manual`, which is why the line below
  // can read that stop without a test.
  const auto start = reloadStart(hits, context.manual, context.now, window);
  if (!start) return {Standing::Clear{}, L10n("No bad day in the last %@.", {Fmt::duration(window)}), {}, {}};
  // A manual start is the stop's own `setAt`, so the stop's line tells it.
  const std::string first = start->manual
                                ? context.manual->line(context.calendar)
                                : L10n("Your daily loss hit %@ at %@.",
                                       {Fmt::usd(loss), timeOfDay(start->at, context.calendar)});
  // The gauge shows the time waited so far against the window. It always applies here, since this
  // point is reached only while a wait is running.
  return {Standing::Caution{},
          first + " " +
              L10n("Don't add funds until %@.", {moment(start->at + window, context.now, context.calendar)}),
          {},
          Gauge{context.now - start->at, window, Gauge::Unit::seconds, true}};
}

}  // namespace entry_standings
}  // namespace

// `order` keeps the index of each token's first trip and `latest` the index of its best one so
// far. For A closed at 10:00, B at 12:00 and A again at 15:00, `order` is {0, 1} and `latest` of A
// becomes 2, so the result is A (15:00), then B (12:00). A trip without a close is ranked as if
// closed at 0.
std::vector<RoundTrip> latestPerToken(const std::vector<RoundTrip>& trips) {
  std::unordered_map<AssetID, std::size_t> latest;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const auto [slot, added] = latest.try_emplace(trips[i].asset, i);
    if (added) {
      order.push_back(i);
    } else if (trips[i].closedAt.value_or(0) > trips[slot->second].closedAt.value_or(0)) {
      slot->second = i;
    }
  }
  std::vector<RoundTrip> out;
  out.reserve(order.size());
  for (std::size_t first : order) out.push_back(trips[latest.at(trips[first].asset)]);
  // A stable sort, so that equal closes stay in the order in which their tokens first appeared and
  // not in the hash map's order.
  std::stable_sort(out.begin(), out.end(), [](const RoundTrip& a, const RoundTrip& b) {
    return a.closedAt.value_or(0) > b.closedAt.value_or(0);
  });
  return out;
}

// With a window of 24 hours, a hit on Monday at 15:00 and a manual stop set on Tuesday at 09:00,
// both count on Tuesday at 12:00 and the stop wins as the later one. The wait then ends on
// Wednesday at 09:00.
std::optional<ReloadStart> reloadStart(const std::vector<Date>& hits, const std::optional<ManualStop>& manual, Date now,
                                       double window) {
  std::optional<ReloadStart> start;
  const auto consider = [&](Date at, bool isManual) {
    if (at > now || !(now < at + window)) return;
    if (!start || at > start->at) start = ReloadStart{at, isManual};
  };
  for (Date hit : hits) consider(hit, false);
  // Considered after the hits: the comparison is strict, so a stop set at the very instant of a
  // hit leaves the bad day as the start.
  if (manual) consider(manual->setAt, true);
  return start;
}

std::optional<KindStanding> entryKinds(const StandingContext& context) {
  using namespace entry_standings;
  using Case = RuleSpec::Case;
  const RuleSpec& spec = context.rule.spec;
  // Each case asks `as` for the type of its own kind, so the pointer is used without a test; a
  // label paired with another type would break that.
  switch (spec.kind()) {
    case Case::cooldown: return cooldown(context, spec.as<RuleSpec::Cooldown>()->window);
    case Case::tokenLimit: return tokenLimit(context, spec.as<RuleSpec::TokenLimit>()->losses);
    case Case::tokenWait: return tokenWait(context, spec.as<RuleSpec::TokenWait>()->window);
    case Case::openLimit: return openLimit(context, spec.as<RuleSpec::OpenLimit>()->positions);
    case Case::reloadWait: {
      const auto* rule = spec.as<RuleSpec::ReloadWait>();
      return reloadWait(context, rule->window, rule->loss);
    }
    case Case::program:
      return writtenRuleStanding(*spec.as<RuleProgram>(), context.rule, context.scoped, context.openByNow,
                                 context.calendar, context.now, context.manual);
    case Case::entryFilter:
    case Case::tokenAge:
    case Case::capLimit:
    case Case::lineLimit:
    case Case::tryLimit:
    case Case::sourceMute:
    case Case::knownSeller:
    case Case::chainLimit:
    case Case::allowance: return reminderOf(context.rule);
    // A kind not listed above gives no standing at all, unlike the group before it, which gets the
    // rule's reminder.
    default: return std::nullopt;
  }
}

}  // namespace qx::Standings
