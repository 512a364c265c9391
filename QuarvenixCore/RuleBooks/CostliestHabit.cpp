#include "RuleBooks/CostliestHabit.h"

#include <cmath>

namespace qx {

std::optional<CostliestHabit> costliestHabit(const std::vector<Insight>& insights, const RuleBook& book) {
  std::optional<CostliestHabit> best;
  for (const Insight& insight : insights) {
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
    if (!best || *insight.impactUSD < *best->insight.impactUSD) best = CostliestHabit{insight, *rule};
  }
  return best;
}

}  // namespace qx
