#pragma once

// The sample picks: fixed searches over the review's lists that find the examples the
// harness's catalogues and self-checks show (a trade that was sandwiched, a rule with a blended
// setting, a position not to buy again). Each search is a generic pick (the first, the last or
// the largest element) over a list its caller has already narrowed, so the catalogues say
// which trips or rules qualify and the picks say which of them is shown. A pick that finds
// nothing gives none; the entry that needs it is left out.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "PositionCalls/PositionCall.h"
#include "Records/HoldReport.h"
#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "RuleBooks/RuleBook.h"
#include "Records/RuleFile.h"

namespace qx::app::SamplePicks {

// ---- The generic picks -----------------------------------------------------------------------

/// The first element that passes `test`, scanning from the start.
template <class T, class Test>
std::optional<T> first(const std::vector<T>& list, Test test) {
  for (const auto& element : list)
    if (test(element)) return element;
  return std::nullopt;
}

/// The last element that passes `test`, scanning from the end.
template <class T, class Test>
std::optional<T> last(const std::vector<T>& list, Test test) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (test(*it)) return *it;
  return std::nullopt;
}

/// The element with the largest `key`; of equal keys the earliest, since a later element
/// replaces the kept one only when strictly larger. None for an empty list.
template <class T, class Key>
std::optional<T> largest(const std::vector<T>& list, Key key) {
  const T* best = nullptr;
  for (const auto& element : list)
    if (!best || key(element) > key(*best)) best = &element;
  if (!best) return std::nullopt;
  return *best;
}

/// The elements of `list` that pass `test`, in order: how a catalogue narrows a list before
/// it hands it to a pick.
template <class T, class Test>
std::vector<T> only(const std::vector<T>& list, Test test) {
  std::vector<T> kept;
  for (const auto& element : list)
    if (test(element)) kept.push_back(element);
  return kept;
}

// ---- Rules ------------------------------------------------------------------------------------

using Rules = std::vector<RuleBook::Rule>;

/// The first rule whose insight carries the rule kind "own.revenge-wait".
std::optional<RuleBook::Rule> revengeWaitRule(const Rules& rules);
/// The first rule whose kind has a program text on the rule's home network and whose trust is
/// graded solid; a rule without a trust never passes.
std::optional<RuleBook::Rule> writtenSolidRule(const Rules& rules);
/// The first rule whose blend's own setting differs from the blended one.
std::optional<RuleBook::Rule> blendedRule(const Rules& rules);
/// The first rule whose state in `book`, with the trader's choices and adopted rules, is
/// trying and whose insight carries a rule kind; none without a book.
std::optional<RuleBook::Rule> tryingRule(const Rules& rules, const RuleBook* book, const RuleBook::Choices& choices,
                                         const std::vector<AdoptedRule>& adopted);

/// Every rule book, in order, as its name and the rules file read from its text.
std::vector<std::pair<std::string, RuleFile>> bookFiles(const std::vector<OwnRulesModel::Book>& books);

/// The main window's rule: the first with a kept amount and a solid trust grade, else the
/// first rule; none without rules.
std::optional<RuleBook::Rule> pickRule(const Rules& rules);
/// The first rule whose state, as `stateOf` tells it, is `state`.
std::optional<RuleBook::Rule> ruleIn(const Rules& rules, RuleState state,
                                     const std::function<RuleState(const RuleBook::Rule&)>& stateOf);

// ---- Trips ------------------------------------------------------------------------------------

using Trips = std::vector<RoundTrip>;

/// The last trip of a token on Solana (not the network's own coin).
std::optional<RoundTrip> solanaTokenTrip(const Trips& trips);
/// The first trip whose id is `tripID` (a thesis grade's trip).
std::optional<RoundTrip> stampedTrip(const Trips& trips, const std::string& tripID);
/// The last trip whose trader state has a drift of at least 1.5.
std::optional<RoundTrip> driftingTrip(const Trips& trips);
/// The last trip whose place in a rotation chain is more than two hops down.
std::optional<RoundTrip> chainedTrip(const Trips& trips);
/// The first trip with a fill whose toll carries a sandwich amount.
std::optional<RoundTrip> sandwichedTrip(const Trips& trips);
/// The trip with the largest bill total; of equal totals the earlier.
std::optional<RoundTrip> costliestTrip(const Trips& trips);
/// The trip with the most tries (none counts as 0); of equal counts the earlier.
std::optional<RoundTrip> mostTriedTrip(const Trips& trips);

/// The main window's trip: the last of the book's closed trips that counts in the scores and
/// breaks two rules or more; else the last closed trip; none without closed trips.
std::optional<RoundTrip> pickTrip(const RuleBook& book);
/// The latest close among the book's closed trips.
std::optional<Date> latestClose(const RuleBook& book);

/// Of the hold report's moments of `kind` (only the counted ones when `countedOnly`), the
/// costliest; of equal costs the first in the report.
std::optional<HoldReport::Moment> costliestMoment(const HoldReport& holds, HoldReport::Moment::Kind kind, bool countedOnly);
/// The first of the book's closed trips whose ticks in the hold report are there and every one
/// too short of look-alikes to judge.
std::optional<RoundTrip> thinTrip(const RuleBook& book, const HoldReport& holds);

/// A day of trading and its closed trips.
struct Day {
  Date start{};
  Trips trips{};
};
/// The closed trips grouped by the start of the day they opened in `calendar`, and the group
/// with the most trips; of days with as many trips the earliest. None without a closed trip.
std::optional<Day> busiestDay(const Trips& trips, const Calendar& calendar);

// ---- Positions, plans and seals ---------------------------------------------------------------

/// The main window's position: the first call that needs a decision, else the first call.
std::optional<PositionCall> pickPosition(const std::vector<PositionCall>& calls);
/// The first position call with reasons not to buy the token again.
std::optional<PositionCall> boughtAgain(const std::vector<PositionCall>& calls);
/// One made-up plan per trip, in order: a fresh id, the trip's token, made 600 seconds before
/// the trip opened, a stop of 0.2 and the why "A test plan", nothing else.
std::vector<TradePlan> testPlans(const Trips& trips);
/// The plans sealed, in order, each at the moment it was made; a plan whose sealing fails
/// is skipped, so the list may be shorter.
std::vector<Seal> planSeals(const std::vector<TradePlan>& plans);

}  // namespace qx::app::SamplePicks
