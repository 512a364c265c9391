// The chain-limit check: do buys paid with the proceeds of a losing run of trades do worse?
// It lives beside the other checks because the registry runs it and it uses their helpers;
// it reads only the chain places that the rotation linking stamped on the trips.

#include "Foundation/L10n.h"
#include "Foundation/Inflection.h"
#include "Habits/Checks.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

constexpr std::size_t kMinChain = 5;

/// The chained trips that reach `hops` after a losing run, and the chained trips whose ids
/// are not among theirs, as pointers into the caller's list. Where no two trips share an id
/// (`distinct`), a trip shares one only with itself: the others are the trips not flagged.
std::pair<std::vector<const RoundTrip*>, std::vector<const RoundTrip*>> splitAtHops(
    const std::vector<const RoundTrip*>& chained, std::int64_t hops, bool distinct) {
  std::vector<const RoundTrip*> flagged;
  std::vector<const RoundTrip*> others;
  for (const RoundTrip* trip : chained)
    (trip->chain->hop >= hops && trip->chain->before < 0 ? flagged : others).push_back(trip);
  if (!distinct) others = othersThan(chained, flagged);
  return {std::move(flagged), std::move(others)};
}

double sumOf(const std::vector<const RoundTrip*>& trips) {
  double sum = 0;
  for (const RoundTrip* trip : trips) sum += trip->realizedPnL();
  return sum;
}

TripRefs copies(const std::vector<const RoundTrip*>& trips) {
  TripRefs out;
  out.reserve(trips.size());
  for (const RoundTrip* trip : trips) out.push_back(*trip);
  return out;
}

}  // namespace

std::vector<Insight> chainLimit(const Context& context) {
  std::vector<const RoundTrip*> chained;
  for (const RoundTrip& trip : context.scored)
    if (trip.chain) chained.push_back(&trip);

  constexpr std::int64_t kHops[] = {4, 3, 2};
  std::vector<SplitSums> splits;
  for (std::int64_t hops : kHops) {
    const auto [flagged, others] = splitAtHops(chained, hops, context.tripKeys.distinct());
    splits.push_back(SplitSums{flagged.size(), sumOf(flagged), others.size(), sumOf(others)});
  }
  // On equal totals the higher threshold, tried first, stays.
  const std::optional<std::size_t> chosen = costliest(splits, kMinChain, kMinChain);
  if (!chosen) return {};
  const std::int64_t hops = kHops[*chosen];
  const auto [flagged, others] = splitAtHops(chained, hops, context.tripKeys.distinct());
  const Flagged kept{copies(flagged), copies(others)};

  const RuleSpec spec{RuleSpec::ChainLimit{hops}};
  const std::string hitTally = tally(kept.flagged);
  const std::string otherTally = tally(kept.others);
  Insight insight;
  insight.id = "chain";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You re-enter using proceeds from losing trades");
  insight.detail = Inflection::inflected(
      "^[%lld trade](inflect: true) used proceeds from %lld or more consecutive losses: %@. ^[%lld other trade](inflect: true): %@.",
      {static_cast<std::int64_t>(kept.flagged.size()), hops, hitTally, static_cast<std::int64_t>(kept.others.size()),
       otherTally});
  insight.impactUSD = sumRealized(kept.flagged);
  insight.advice = Advice{
      Inflection::inflected(
          "Chain limit: after ^[%lld consecutive loss](inflect: true) with the same funds, don't reuse those funds for 30 minutes.",
          {hops}),
      L10n("Those trades: %@. Other trades: %@.", {hitTally, otherTally}),
      L10n("No buys using funds from %lld or more consecutive losses.", {hops}),
  };
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
