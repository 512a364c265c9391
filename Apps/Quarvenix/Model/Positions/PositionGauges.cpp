#include "Model/Positions/PositionGauges.h"

#include <algorithm>

#include "Foundation/L10n.h"
#include "Theme/Display.h"

namespace qx::app::PositionGauges {
namespace {

/// A rule without a network covers every position; a scoped one only its own network's.
bool gaugeCovers(const AdoptedRule& rule, const RoundTrip& trip) {
  return !rule.network || rule.network->id() == trip.asset.network.id();
}

}  // namespace

std::vector<PositionGauge::Line> lines(const PositionCall& call, const std::vector<AdoptedRule>& adopted) {
  std::vector<PositionGauge::Line> found;
  for (const auto& rule : adopted) {
    if (!gaugeCovers(rule, call.trip)) continue;
    if (const auto* target = rule.spec.as<RuleSpec::TakeProfit>()) {
      // A followed line on a position's gauge, with the percentage
      found.push_back({target->target, L10n("your target %@", {Display::pct(target->target, true)}), true});
    } else if (const auto* stop = rule.spec.as<RuleSpec::PriceStop>()) {
      found.push_back({-stop->stop, L10n("your stop %@", {Display::pct(-stop->stop, true)}), true});
    }
  }
  if (!found.empty() || !call.lead || !call.lead->rule.insight.spec) return found;
  const auto& spec = *call.lead->rule.insight.spec;
  if (const auto* target = spec.as<RuleSpec::TakeProfit>()) {
    // A line that the trader's own trades suggest, with the percentage
    found.push_back({target->target, L10n("target %@, not followed", {Display::pct(target->target, true)}), false});
  } else if (const auto* stop = spec.as<RuleSpec::PriceStop>()) {
    found.push_back({-stop->stop, L10n("stop %@, not followed", {Display::pct(-stop->stop, true)}), false});
  }
  return found;
}

std::optional<double> usualHold(const Network& network, const std::shared_ptr<const Review>& review) {
  if (!review) return std::nullopt;
  std::vector<double> holds;
  for (const auto& trip : review->trips) {
    if (!trip.isScored() || trip.asset.network.id() != network.id() || !trip.closedAt) continue;
    holds.push_back(*trip.closedAt - trip.openedAt);
  }
  if (holds.empty()) return std::nullopt;
  std::sort(holds.begin(), holds.end());
  return holds[holds.size() / 2];
}

}  // namespace qx::app::PositionGauges
