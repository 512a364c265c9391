// The known-seller check: do buys of tokens whose creator, or the wallet that funded the
// creator, stood near earlier losing tokens do worse? It reads only the link counts that the
// known-sellers reading stamped on the trips.

#include "Foundation/L10n.h"
#include "Foundation/Inflection.h"
#include "Habits/Checks.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {

std::vector<Insight> knownSeller(const Context& context) {
  // A basis carried in by a transfer says nothing about whom the trader bought from.
  std::vector<const RoundTrip*> linked;
  for (const RoundTrip& trip : context.scored)
    if (trip.links && !trip.basisFromTransfer) linked.push_back(&trip);

  // Tried from the most links down, so that on equal totals the stricter rule stays.
  constexpr std::int64_t kLinks[] = {3, 2, 1};
  const auto atLeast = [](std::int64_t links) { return [links](const RoundTrip& trip) { return *trip.links >= links; }; };
  std::vector<SplitSums> splits;
  for (std::int64_t links : kLinks) splits.push_back(sumsBy(linked, atLeast(links)));
  const std::optional<std::size_t> chosen = costliest(splits, 5, 5);
  if (!chosen) return {};
  const std::int64_t links = kLinks[*chosen];
  const Flagged kept = splitBy(linked, atLeast(links));

  const RuleSpec spec{RuleSpec::KnownSeller{links}};
  const std::string flaggedTally = tally(kept.flagged);
  const std::string otherTally = tally(kept.others);
  Insight insight;
  insight.id = "sellers";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You buy tokens from wallets linked to your losses");
  insight.detail = Inflection::inflected(
      "^[%lld trade](inflect: true) on tokens whose creator, or the wallet that funded the creator, was near %lld or more of your "
      "earlier losing tokens: %@. ^[%lld other trade](inflect: true): %@.",
      {static_cast<std::int64_t>(kept.flagged.size()), links, flaggedTally,
       static_cast<std::int64_t>(kept.others.size()), otherTally});
  insight.impactUSD = sumRealized(kept.flagged);
  insight.advice = Advice{
      L10n("Known sellers: don't buy a token whose creator or creator's funder was near %lld or more of your losing "
           "tokens.",
           {links}),
      L10n("Those tokens: %@. Other tokens: %@.", {flaggedTally, otherTally}),
      L10n("No buying tokens from wallets near %lld or more of your losers.", {links}),
  };
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
