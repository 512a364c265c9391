/*
 * Searches the rules, trips, positions and hold results it is given for an example with a wanted
 * feature, and hands back an optional copy for the caller to test. Some picks insist on their
 * feature, while others fall back to an ordinary entry. The last functions make plans from trips
 * and then seals from those plans. No state is kept between calls.
 */
#include "Harness/SamplePicks.h"

#include <algorithm>
#include <map>

#include "Foundation/UUID.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Rules/BuiltInRuleText.h"
#include "Seals/Seals.h"

namespace qx::app::SamplePicks {

// Matched by the spec's key, not by any displayed text; a rule without a spec is passed over.
std::optional<RuleBook::Rule> revengeWaitRule(const Rules& rules) {
  return first(rules, [](const RuleBook::Rule& rule) {
    return rule.insight.spec && rule.insight.spec->key() == "own.revenge-wait";
  });
}

// All three must hold: a spec, a program text for it at the rule's own home, and a solid grade. A
// rule with no trust result never qualifies.
std::optional<RuleBook::Rule> writtenSolidRule(const Rules& rules) {
  return first(rules, [](const RuleBook::Rule& rule) {
    return rule.insight.spec && BuiltInRuleText::programText(*rule.insight.spec, rule.home) && rule.trust &&
           rule.trust->grade == Trust::Grade::solid;
  });
}

// A blend that left the rule's own value unchanged does not count, since it would show no
// difference.
std::optional<RuleBook::Rule> blendedRule(const Rules& rules) {
  return first(rules, [](const RuleBook::Rule& rule) { return rule.blend && !(rule.blend->own == rule.blend->blended); });
}

// The state comes from the book together with the given choices and adopted rules, so the same
// rule can match under one set of choices and not under another. Without a book there is no state
// to ask for.
std::optional<RuleBook::Rule> tryingRule(const Rules& rules, const RuleBook* book, const RuleBook::Choices& choices,
                                         const std::vector<AdoptedRule>& adopted) {
  if (!book) return std::nullopt;
  return first(rules, [&](const RuleBook::Rule& rule) {
    return rule.insight.spec && book->state(rule, choices, adopted) == RuleState::trying;
  });
}

std::vector<std::pair<std::string, RuleFile>> bookFiles(const std::vector<OwnRulesModel::Book>& books) {
  std::vector<std::pair<std::string, RuleFile>> files;
  files.reserve(books.size());
  for (const auto& book : books) files.emplace_back(book.name, RuleFile::read(book.text));
  return files;
}

// Prefers a rule that keeps and is graded solid, then settles for the first rule of any kind, so a
// list with rules in it still gives a pick.
std::optional<RuleBook::Rule> pickRule(const Rules& rules) {
  if (auto solid = first(rules, [](const RuleBook::Rule& rule) {
        return rule.keeps && rule.trust && rule.trust->grade == Trust::Grade::solid;
      }))
    return solid;
  return first(rules, [](const RuleBook::Rule&) { return true; });
}

std::optional<RuleBook::Rule> ruleIn(const Rules& rules, RuleState state,
                                     const std::function<RuleState(const RuleBook::Rule&)>& stateOf) {
  return first(rules, [&](const RuleBook::Rule& rule) { return stateOf(rule) == state; });
}

std::optional<RoundTrip> solanaTokenTrip(const Trips& trips) {
  return last(trips, [](const RoundTrip& trip) {
    return trip.asset.network.id() == Network::solana().id() && !trip.asset.isNative();
  });
}

std::optional<RoundTrip> stampedTrip(const Trips& trips, const std::string& tripID) {
  return first(trips, [&](const RoundTrip& trip) { return trip.id() == tripID; });
}

std::optional<RoundTrip> driftingTrip(const Trips& trips) {
  // The limit is inclusive: a drift of 1.5 matches, 1.4 does not, and a trip without a state or a
  // drift is skipped.
  return last(trips, [](const RoundTrip& trip) { return trip.state() && trip.state()->drift && *trip.state()->drift >= 1.5; });
}

std::optional<RoundTrip> chainedTrip(const Trips& trips) {
  // A hop of 3 is the lowest that matches; 2 is not enough.
  return last(trips, [](const RoundTrip& trip) { return trip.chain && trip.chain->hop > 2; });
}

std::optional<RoundTrip> sandwichedTrip(const Trips& trips) {
  return first(trips, [](const RoundTrip& trip) {
    // One sandwiched fill is enough, whatever the trip's other fills are.
    for (const auto& fill : trip.fills)
      if (fill.toll && fill.toll->sandwich) return true;
    return false;
  });
}

std::optional<RoundTrip> costliestTrip(const Trips& trips) {
  return largest(trips, [](const RoundTrip& trip) { return trip.bill().total(); });
}

std::optional<RoundTrip> mostTriedTrip(const Trips& trips) {
  // A trip with no count of tries competes as 0 instead of being left out.
  return largest(trips, [](const RoundTrip& trip) { return trip.tries.value_or(0); });
}

std::optional<RoundTrip> pickTrip(const RuleBook& book) {
  // Wants a scored trip that broke at least two rules; failing that, the last closed trip serves,
  // whether scored or not.
  if (auto breaking = last(book.closed, [&](const RoundTrip& trip) { return trip.isScored() && book.broken(trip).size() >= 2; }))
    return breaking;
  return last(book.closed, [](const RoundTrip&) { return true; });
}

std::optional<Date> latestClose(const RuleBook& book) {
  std::optional<Date> latest;
  // Compares every close time, so the result does not depend on the order of the book's trips;
  // those without a close time are ignored.
  for (const auto& trip : book.closed)
    if (trip.closedAt && (!latest || *trip.closedAt > *latest)) latest = trip.closedAt;
  return latest;
}

std::optional<HoldReport::Moment> costliestMoment(const HoldReport& holds, HoldReport::Moment::Kind kind, bool countedOnly) {
  // With countedOnly false, counted and uncounted moments of the kind both compete; with it true,
  // only counted ones do. The filter comes first, so a costlier moment of another kind cannot win.
  return largest(only(holds.moments,
                      [&](const HoldReport::Moment& moment) { return moment.kind == kind && (moment.counted || !countedOnly); }),
                 [](const HoldReport::Moment& moment) { return moment.cost; });
}

std::optional<RoundTrip> thinTrip(const RuleBook& book, const HoldReport& holds) {
  return first(book.closed, [&](const RoundTrip& trip) {
    const auto ticks = holds.byTrip.find(trip.id());
    // The empty case needs its own test: all_of is true for an empty range, so a trip with no
    // ticks would otherwise pass as one whose every verdict is notEnough.
    if (ticks == holds.byTrip.end() || ticks->second.empty()) return false;
    return std::all_of(ticks->second.begin(), ticks->second.end(), [](const HoldReport::Tick& tick) {
      return tick.verdict.kind == HoldReport::Verdict::Case::notEnough;
    });
  });
}

std::optional<Day> busiestDay(const Trips& trips, const Calendar& calendar) {
  // Days in time order, so that of days with as many trips the earliest is kept.
  std::map<Date, Trips> days;
  // A trip belongs to the day it was opened, by the given calendar: one opened at 23:50 and closed
  // after midnight counts for the first day. Open trips are not counted.
  for (const auto& trip : trips)
    if (trip.isClosed()) days[calendar.startOfDay(trip.openedAt)].push_back(trip);
  std::vector<Day> list;
  list.reserve(days.size());
  // The trips are moved out of the map, which is not read again after this loop.
  for (auto& [start, dayTrips] : days) list.push_back(Day{start, std::move(dayTrips)});
  return largest(list, [](const Day& day) { return day.trips.size(); });
}

std::optional<PositionCall> pickPosition(const std::vector<PositionCall>& calls) {
  // A position that needs a decision comes first; otherwise the first call in the list is used.
  if (auto deciding = first(calls, [](const PositionCall& call) { return call.needsDecision(); })) return deciding;
  return first(calls, [](const PositionCall&) { return true; });
}

std::optional<PositionCall> boughtAgain(const std::vector<PositionCall>& calls) {
  return first(calls, [](const PositionCall& call) { return !call.notAgain.empty(); });
}

std::vector<TradePlan> testPlans(const Trips& trips) {
  std::vector<TradePlan> plans;
  plans.reserve(trips.size());
  // Each plan is dated 600 before its trip's opening, so it precedes the trade it belongs to. The
  // ids are random and differ from run to run.
  for (const auto& trip : trips)
    plans.push_back(TradePlan::make(UUID::random(), trip.asset, trip.symbol, trip.openedAt - 600, 0.2, std::nullopt,
                                    std::nullopt, std::nullopt, std::string("A test plan")));
  return plans;
}

std::vector<Seal> planSeals(const std::vector<TradePlan>& plans) {
  std::vector<Seal> seals;
  for (const auto& plan : plans) {
    // The try sits inside the loop so that one failing plan costs only its own seal. The result
    // can therefore be shorter than the plans, and the two lists must not be paired by index. Each
    // seal takes its plan's madeAt, not the current time.
    try {
      seals.push_back(Seals::make(Seal::Kind::plan, plan.id.text(), plan, plan.madeAt));
    } catch (const std::exception&) {
      // A plan that cannot be sealed (a figure that is not finite) is left out.
    }
  }
  return seals;
}

}  // namespace qx::app::SamplePicks
