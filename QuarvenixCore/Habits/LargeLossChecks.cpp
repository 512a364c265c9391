// Losses large on their own: one trade behind half of all losses, and trades that lost
// nearly all their cost. Neither proposes a rule.

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"

namespace qx::Checks {
namespace {

// "PEPE on Mar 5 (−$150)": the loss without its sign in money style, the sign written only
// when the result rounds to at least a cent lost.
std::string tradeLine(const RoundTrip& trip, const Calendar& calendar) {
  const double result = trip.realizedPnL();
  std::string amount = Fmt::usd(std::abs(result));
  if (result <= -0.005) amount = "\u2212" + amount;
  // Translator: A trade: its token, the day it opened and its result
  return L10n("%@ on %@ (%@)", {trip.symbol, Fmt::day(trip.openedAt, calendar), amount});
}

}  // namespace

std::vector<Insight> concentration(const Context& context) {
  const double grossLoss = context.s.grossLoss;
  if (context.losses.size() < 3 || !(grossLoss < 0)) return {};
  const RoundTrip* worst = &context.losses.front();
  for (const RoundTrip& trip : context.losses)
    if (trip.realizedPnL() < worst->realizedPnL()) worst = &trip;
  const double result = worst->realizedPnL();
  const double share = result / grossLoss;
  if (!(share >= 0.5)) return {};
  Insight insight;
  insight.id = "concentration";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("One trade caused most of the loss");
  insight.detail = L10n("Your %@ trade on %@ lost %@ (%@ of your total losses). Size was %@, vs. your %@ median.",
                        {worst->symbol, Fmt::day(worst->openedAt, context.calendar), Fmt::usd(-result), Fmt::pct(share),
                         Fmt::usd(worst->invested), Fmt::usd(context.s.medianSize.value_or(0))});
  insight.impactUSD = result;
  return only(std::move(insight));
}

std::vector<Insight> wipeouts(const Context& context) {
  TripRefs wiped;
  for (const RoundTrip& trip : context.scored)
    if (trip.costOfSold > 0 && trip.realizedPnL() / trip.costOfSold <= -0.9) wiped.push_back(trip);
  const double total = sumRealized(wiped);
  const double grossLoss = context.s.grossLoss;
  if (wiped.size() < 3 || !(grossLoss < 0) || !(total / grossLoss >= 0.25)) return {};

  const auto count = static_cast<std::int64_t>(wiped.size());
  std::vector<std::string> sentences{Inflection::inflected(
      "^[%lld trade](inflect: true) lost 90% or more of ^[their](agreeWithArgument: 1) cost: %@, %@ of all your losses.",
      {count, Fmt::usd(total), Fmt::pct(total / grossLoss)})};
  const auto aged = std::count_if(wiped.begin(), wiped.end(), [](const RoundTrip& trip) { return trip.tokenAgeAtEntry.has_value(); });
  if (aged >= 3) {
    const auto young = std::count_if(wiped.begin(), wiped.end(), [](const RoundTrip& trip) {
      return trip.tokenAgeAtEntry && *trip.tokenAgeAtEntry < 86400;
    });
    // One young token is one token: "1 of them were tokens" misreads as several.
    if (young == 1) {
      sentences.push_back(L10n("1 of them was a token under 1 day old when you bought."));
    } else {
      sentences.push_back(young > 0 ? L10n("%lld of them were tokens under 1 day old when you bought.",
                                           {static_cast<std::int64_t>(young)})
                                    : L10n("None of them were tokens under 1 day old when you bought."));
    }
  }
  const TripRefs lowest = byResult(wiped);
  std::string largest;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, lowest.size()); ++i) {
    if (i > 0) largest += ", ";
    largest += tradeLine(lowest[i], context.calendar);
  }
  sentences.push_back(L10n("Largest: %@.", {largest}));

  Insight insight;
  insight.id = "wipeouts";
  insight.kind = Insight::Kind::leak;
  insight.title = Inflection::inflected("^[%lld trade](inflect: true) lost 90% or more", {count});
  for (const std::string& sentence : sentences) insight.detail += (insight.detail.empty() ? "" : " ") + sentence;
  insight.impactUSD = total;
  return only(std::move(insight));
}

}  // namespace qx::Checks
