/*
 * Turns the open trips into calls and puts them in the order they are shown. Each trip is measured
 * against the followed rules first; the book is asked for a lead only when none of those watches
 * the trip, and the buy-again check runs on its own whatever they say. The final sort relies on
 * each call's breaks already being sorted worst first.
 */
#include "PositionCalls/PositionCall.h"

#include <algorithm>

#include "Rules/BuyAgain.h"
#include "Standings/Session.h"

namespace qx::PositionCalls {
namespace {

/// A rule without a network holds everywhere; a scoped one only on its own network.
bool coversTrip(const AdoptedRule& rule, const RoundTrip& trip) {
  return !rule.network || rule.network->id() == trip.asset.network.id();
}

std::optional<PositionCall::Lead> leadFor(const RoundTrip& trip, const RuleBook& book, Date now) {
  // The book's own order decides: the first rule that passes and yields a gauge leads, even if its
  // limit is not reached yet.
  for (const auto& rule : book.rules) {
    const auto& spec = rule.insight.spec;
    if (!spec || !Standings::watchesPositions(*spec)) continue;
    // A rule without a home network never leads: the position's network must be its own.
    if (!rule.home || rule.home->id() != trip.asset.network.id()) continue;
    if (rule.trust && rule.trust->grade == Trust::Grade::luck) continue;
    if (auto gauge = Standings::gauge(*spec, trip, now)) return PositionCall::Lead{rule, *gauge};
  }
  return std::nullopt;
}

PositionCall callFor(const RoundTrip& trip, const std::vector<AdoptedRule>& adopted, const RuleBook* book, Date now,
                     const std::map<std::string, TokenFacts>& facts, const Calendar& calendar) {
  PositionCall call;
  call.trip = trip;
  bool watched = false;
  for (const auto& rule : adopted) {
    if (!Standings::watchesPositions(rule.spec) || !coversTrip(rule, trip)) continue;
    // Set before the gauge is read, so a followed rule that is unbroken or has no gauge still
    // keeps the book's lead away.
    watched = true;
    // A written rule may watch positions yet has no gauge, so it never breaks.
    const auto gauge = Standings::gauge(rule.spec, trip, now);
    if (gauge && gauge->applies) call.breaks.push_back({rule, *gauge});
  }
  std::stable_sort(call.breaks.begin(), call.breaks.end(),
                   [](const PositionCall::Break& a, const PositionCall::Break& b) {
                     return a.gauge.share() > b.gauge.share();
                   });
  if (!watched && book) call.lead = leadFor(trip, *book, now);
  // A trip without facts gets no buy-again lines, so only a break can make it need a decision.
  if (const auto found = facts.find(trip.id()); found != facts.end()) {
    call.notAgain = BuyAgain::check(trip, found->second, adopted, now, calendar);
  }
  return call;
}

// A call that waits only for its buy-again lines counts as 0: beside breaks of 1.5 and 1.2 it
// comes third.
double firstShare(const PositionCall& call) { return call.breaks.empty() ? 0 : call.breaks.front().gauge.share(); }

}  // namespace

std::vector<PositionCall> make(const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& adopted,
                               const RuleBook* book, Date now, const std::map<std::string, TokenFacts>& facts,
                               const Calendar& calendar) {
  std::vector<PositionCall> calls;
  for (const auto& trip : trips) {
    if (trip.closedAt || trip.openedAt > now) continue;
    calls.push_back(callFor(trip, adopted, book, now, facts, calendar));
  }
  // Being stable, the sort leaves calls with equal shares or equal opening times in the order of
  // `trips`.
  std::stable_sort(calls.begin(), calls.end(), [](const PositionCall& a, const PositionCall& b) {
    const bool decideA = a.needsDecision();
    const bool decideB = b.needsDecision();
    if (decideA != decideB) return decideA;
    if (decideA) return firstShare(a) > firstShare(b);
    return a.trip.openedAt > b.trip.openedAt;
  });
  return calls;
}

}  // namespace qx::PositionCalls
