#include "Model/Costliest.h"

#include <cmath>

namespace qx::app::OverviewPage {

std::optional<Costliest> costliest(const Review& review, const RuleBook& book) {
  std::optional<Costliest> best;
  for (const Insight& insight : review.insights) {
    if (insight.kind != Insight::Kind::leak || insight.isOutcome()) continue;
    // A figure that is not a number (or not finite) is no cost that can be compared.
    if (!insight.impactUSD || !std::isfinite(*insight.impactUSD) || !(*insight.impactUSD < 0)) continue;
    const RuleBook::Rule* rule = nullptr;
    for (const auto& candidate : book.rules) {
      if (candidate.id() == insight.id) {
        rule = &candidate;
        break;
      }
    }
    if (!rule || rule->trips.empty()) continue;
    if (rule->trust && rule->trust->grade == Trust::Grade::luck) continue;
    if (!best || *insight.impactUSD < *best->insight.impactUSD) best = Costliest{insight, *rule};
  }
  return best;
}

}  // namespace qx::app::OverviewPage
