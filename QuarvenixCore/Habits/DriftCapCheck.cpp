// The drift-cap check: did the trades opened while the trader's drift was high go worse?
// It reads only the trader state each review stored in the trades at their opening; trades
// without one say nothing either way and are left out.

#include "Foundation/L10n.h"
#include "Foundation/Inflection.h"
#include "Habits/Checks.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

constexpr double kCuts[] = {1.0, 1.5, 2.0};
constexpr std::size_t kMinHigh = 15;
constexpr std::size_t kMinLow = 10;
constexpr double kScale = 0.25;

/// Flagged: the trades opened with a drift above the cut; others: at or below it.
auto above(double cut) {
  return [cut](const RoundTrip& trip) { return *trip.state()->drift > cut; };
}

}  // namespace

std::vector<Insight> driftCap(const Context& context) {
  std::vector<const RoundTrip*> known;
  for (const RoundTrip& trip : context.scored)
    if (const TraderState* state = trip.state(); state && state->drift) known.push_back(&trip);

  std::vector<SplitSums> splits;
  for (double cut : kCuts) splits.push_back(sumsBy(known, above(cut)));
  // On equal totals the lower cut point, tried first, stays.
  const std::optional<std::size_t> chosen = costliest(splits, kMinHigh, kMinLow);
  if (!chosen) return {};
  const double cut = kCuts[*chosen];
  const Flagged kept = splitBy(known, above(cut));

  // The cut point always shows one decimal, whatever the trader's language: it is the value
  // the rule is written with.
  const std::string cutText = l10n::format("%.1f", {cut});
  const RuleSpec spec{RuleSpec::DriftCap{cut, kScale}};
  const std::string highTally = tally(kept.flagged);
  const std::string lowTally = tally(kept.others);
  Insight insight;
  insight.id = "drift";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You trade worse when your drift is high");
  insight.detail = Inflection::inflected(
      "^[%lld trade](inflect: true) with drift over %@: %@. ^[%lld other trade](inflect: true): %@.",
      {static_cast<std::int64_t>(kept.flagged.size()), cutText, highTally,
       static_cast<std::int64_t>(kept.others.size()), lowTally});
  insight.impactUSD = sumRealized(kept.flagged);
  insight.advice = Advice{
      L10n("Drift cap: when drift is over %@, cap buys at 25% of your usual size.", {cutText}),
      L10n("High-drift trades: %@. Other trades: %@.", {highTally, lowTally}),
      L10n("No buys over 25% of your usual size when drift exceeds %@.", {cutText}),
  };
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
