/*
 * Sorts a market into a regime through tests in falling precedence, where the first match wins.
 */
#include "Regimes/RegimeRule.h"

namespace qx {

std::optional<Regime> classify(const std::optional<RegimeMarket>& market, std::optional<double> tail) {
  if (!market) return std::nullopt;
  // An unknown launchesHigh counts as high, so a rank of 0.7 is then enough.
  if (market->returnRank >= 0.7 && market->launchesHigh.value_or(true)) return Regime::expansion;
  if (market->returnRank <= 0.2) return Regime::riskOff;
  if (market->volatilityRank && *market->volatilityRank >= 0.9 && market->return72 < 0) return Regime::riskOff;
  // Reached only after both riskOff tests, so a strong tail cannot override them.
  if (tail && *tail >= 1.5) return Regime::expansion;
  return Regime::chop;
}

}  // namespace qx
