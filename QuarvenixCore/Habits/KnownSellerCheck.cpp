// The known-seller check: do buys of tokens whose creator, or the wallet that funded the
// creator, stood near earlier losing tokens do worse? It reads only the link counts that the
// known-sellers reading stamped on the trips.

#include "Foundation/L10n.h"
#include "Habits/Checks.h"

namespace qx::Checks {
namespace {

constexpr std::size_t kMinGroup = 5;

struct Split {
  std::int64_t links = 0;
  std::vector<RoundTrip> flagged;
  std::vector<RoundTrip> other;
  double flaggedTotal = 0;
};

Split splitAt(const std::vector<RoundTrip>& linked, std::int64_t links) {
  Split split;
  split.links = links;
  for (const RoundTrip& trip : linked) (*trip.links >= links ? split.flagged : split.other).push_back(trip);
  split.flaggedTotal = sumRealized(split.flagged);
  return split;
}

}  // namespace

std::vector<Insight> knownSeller(const Context& context) {
  // A basis carried in by a transfer says nothing about whom the trader bought from.
  std::vector<RoundTrip> linked;
  for (const RoundTrip& trip : context.scored)
    if (trip.links && !trip.basisFromTransfer) linked.push_back(trip);

  std::optional<Split> kept;
  for (std::int64_t links : {3, 2, 1}) {
    Split split = splitAt(linked, links);
    if (split.flagged.size() < kMinGroup || split.other.size() < kMinGroup || !(split.flaggedTotal < 0)) continue;
    const double flaggedMean = split.flaggedTotal / static_cast<double>(split.flagged.size());
    const double otherMean = sumRealized(split.other) / static_cast<double>(split.other.size());
    if (!(flaggedMean < otherMean)) continue;
    // On equal totals the stricter threshold, tried first, stays.
    if (!kept || split.flaggedTotal < kept->flaggedTotal) kept = std::move(split);
  }
  if (!kept) return {};

  const RuleSpec spec{RuleSpec::KnownSeller{kept->links}};
  const std::string flaggedTally = tally(kept->flagged);
  const std::string otherTally = tally(kept->other);
  Insight insight;
  insight.id = "sellers";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You buy tokens from wallets linked to your losses");
  insight.detail = L10n(
      "%lld trades on tokens whose creator, or the wallet that funded the creator, was near %lld or more of your "
      "earlier losing tokens: %@. %lld other trades: %@.",
      {static_cast<std::int64_t>(kept->flagged.size()), kept->links, flaggedTally,
       static_cast<std::int64_t>(kept->other.size()), otherTally});
  insight.impactUSD = kept->flaggedTotal;
  insight.advice = Advice{
      L10n("Known sellers: don't buy a token whose creator or creator's funder was near %lld or more of your losing "
           "tokens.",
           {kept->links}),
      L10n("Those tokens: %@. Other tokens: %@.", {flaggedTally, otherTally}),
      L10n("No buying tokens from wallets near %lld or more of your losers.", {kept->links}),
  };
  insight.replay = spec.replay(context.trips, context.calendar, context.now);
  insight.spec = spec;
  return {insight};
}

}  // namespace qx::Checks
