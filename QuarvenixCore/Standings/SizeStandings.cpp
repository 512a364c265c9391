/*
 * Works out the standing of rules about position size, adding to losers, drift and fees, from a
 * context its caller has already filled in. sizeKinds tests the rule's spec against one kind after
 * another and hands a match to that kind's helper, or answers with the reminder of the rule's
 * advice where nothing is measured. The helpers keep no state between calls. The drift kind also
 * reads the current FactReadingsScope, so its answer depends on more than the context.
 */
#include "Standings/SizeStandings.h"

#include <utility>
#include <vector>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"
#include "Records/RuleSpec.h"
#include "Standings/ExitStandings.h"

namespace qx {

namespace {

KindStanding smallAfterLoss(const StandingContext& context, const RuleSpec::SizeAfterLoss& kind) {
  const RoundTrip* loss = context.lastLoss;
  // At exactly the close plus the window the window has passed.
  if (!loss || !loss->closedAt || !(context.now < *loss->closedAt + kind.window))
    return {Standing::Clear{}, L10n("No loss in the last %@.", {Fmt::duration(kind.window)}), {}, std::nullopt};
  const Date closed = *loss->closedAt;
  // Both times are times of day, even when the window ends on another day.
  std::string line = L10n("You lost on %@ at %@. Keep your next position at %@ or less until %@.",
                          {loss->symbol, Standings::timeOfDay(closed, context.calendar), Fmt::usd(kind.cap),
                           Standings::timeOfDay(closed + kind.window, context.calendar)});
  return {Standing::Caution{}, std::move(line), {}, Standings::lossWindowGauge(loss, context.now, kind.window)};
}

// A position counts as a loser when its return is at or below minus the drop: with a drop of 0.2,
// -0.2 counts and -0.19 does not. A position without a known return is taken as 0, so it is no
// loser for a drop above 0.
KindStanding noAddingToLosers(const StandingContext& context, const RuleSpec::AddToLoser& kind) {
  std::vector<RoundTrip> losers;
  for (const RoundTrip& position : context.openByNow)
    if (position.openReturn().value_or(0) <= -kind.drop) losers.push_back(position);
  if (losers.empty()) return Standings::reminderOf(context.rule);
  std::string line = L10n("Don't buy more %@. Price is %@ or more below your average entry.",
                          {Standings::positionsText(losers), Fmt::pct(kind.drop)});
  return {Standing::Caution{}, std::move(line), std::move(losers), std::nullopt};
}

KindStanding capWhileDrifting(const StandingContext& context, const RuleSpec::DriftCap& kind) {
  const FactReadings* readings = FactReadingsScope::current();
  const std::optional<double> drift =
      readings ? readings->freshValue(Fact::plain(Fact::Case::stateDrift), context.now) : std::nullopt;
  // An unknown drift gives a reminder rather than Clear, which would claim that the limit is kept.
  if (!drift) return Standings::reminderOf(context.rule);
  // The drift reads with one decimal and a point in every language, as the rule writes it.
  const std::string driftText = l10n::format("%.1f", {*drift});
  // Strictly above, so a drift equal to the limit stays Clear although its gauge is full. The test
  // takes the unrounded value: with a limit of 2, a drift of 2.04 cautions while the line reads
  // 2.0.
  const bool applies = *drift > kind.above;
  Gauge gauge{*drift, kind.above, Gauge::Unit::number, applies};
  if (applies)
    return {Standing::Caution{},
            L10n("Your drift is %@. Buy at most %@ of your usual size.", {driftText, Fmt::pct(kind.scale)}), {}, gauge};
  return {Standing::Clear{}, L10n("Your drift is %@.", {driftText}), {}, gauge};
}

}  // namespace

namespace Standings {

std::optional<Gauge> lossWindowGauge(const RoundTrip* loss, Date now, double window) {
  if (!loss || !loss->closedAt) return std::nullopt;
  const double elapsed = now - *loss->closedAt;
  // Strict like the test in smallAfterLoss: 1200 seconds into a window of 3600 gives a share of
  // one third, and at 3600 there is no gauge.
  if (!(window > elapsed)) return std::nullopt;
  return Gauge{elapsed, window, Gauge::Unit::seconds, true};
}

std::optional<KindStanding> sizeKinds(const StandingContext& context) {
  const RuleSpec& spec = context.rule.spec;
  if (const auto* kind = spec.as<RuleSpec::SizeAfterLoss>()) return smallAfterLoss(context, *kind);
  if (const auto* kind = spec.as<RuleSpec::AddToLoser>()) return noAddingToLosers(context, *kind);
  if (const auto* kind = spec.as<RuleSpec::DriftCap>()) return capWhileDrifting(context, *kind);
  if (spec.as<RuleSpec::SizeCap>() || spec.as<RuleSpec::FeeCap>()) return reminderOf(context.rule);
  return std::nullopt;
}

}  // namespace Standings

}  // namespace qx
