// The chain-limit check: do buys paid with the proceeds of a losing run of trades do worse?
// It lives beside the other checks because the registry runs it and it uses their helpers;
// it reads only the chain places that the rotation linking stamped on the trips.

#include <set>

#include "Foundation/L10n.h"
#include "Habits/Checks.h"

namespace qx::Checks {
namespace {

constexpr std::size_t kMinGroup = 5;

struct Split {
  std::int64_t hops = 0;
  std::vector<RoundTrip> hit;
  std::vector<RoundTrip> other;
  double hitTotal = 0;
};

Split splitAt(const std::vector<RoundTrip>& chained, std::int64_t hops) {
  Split split;
  split.hops = hops;
  std::set<std::string> hitIDs;
  for (const RoundTrip& trip : chained) {
    if (trip.chain->hop >= hops && trip.chain->before < 0) {
      split.hit.push_back(trip);
      hitIDs.insert(trip.id());
    }
  }
  for (const RoundTrip& trip : chained)
    if (!hitIDs.contains(trip.id())) split.other.push_back(trip);
  split.hitTotal = sumRealized(split.hit);
  return split;
}

}  // namespace

std::vector<Insight> chainLimit(const Context& context) {
  std::vector<RoundTrip> chained;
  for (const RoundTrip& trip : context.scored)
    if (trip.chain) chained.push_back(trip);

  std::optional<Split> kept;
  for (std::int64_t hops : {4, 3, 2}) {
    Split split = splitAt(chained, hops);
    if (split.hit.size() < kMinGroup || split.other.size() < kMinGroup || !(split.hitTotal < 0)) continue;
    const double hitMean = split.hitTotal / static_cast<double>(split.hit.size());
    const double otherMean = sumRealized(split.other) / static_cast<double>(split.other.size());
    if (!(hitMean < otherMean)) continue;
    // On equal totals the higher threshold, tried first, stays.
    if (!kept || split.hitTotal < kept->hitTotal) kept = std::move(split);
  }
  if (!kept) return {};

  const RuleSpec spec{RuleSpec::ChainLimit{kept->hops}};
  const std::string hitTally = tally(kept->hit);
  const std::string otherTally = tally(kept->other);
  Insight insight;
  insight.id = "chain";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You re-enter using proceeds from losing trades");
  insight.detail = L10n("%lld trades used proceeds from %lld or more consecutive losses: %@. %lld other trades: %@.",
                        {static_cast<std::int64_t>(kept->hit.size()), kept->hops, hitTally,
                         static_cast<std::int64_t>(kept->other.size()), otherTally});
  insight.impactUSD = kept->hitTotal;
  insight.advice = Advice{
      L10n("Chain limit: after %lld consecutive losses with the same funds, don't reuse those funds for 30 minutes.",
           {kept->hops}),
      L10n("Those trades: %@. Other trades: %@.", {hitTally, otherTally}),
      L10n("No buys using funds from %lld or more consecutive losses.", {kept->hops}),
  };
  insight.replay = spec.replay(context.trips, context.calendar, context.now);
  insight.spec = spec;
  return {insight};
}

}  // namespace qx::Checks
