// The regime the review's newest trade meets.
#include "Model/RegimeNow.h"

namespace qx::app {

// Scans the trips for the latest openedAt, the front one only seeding the search, then looks up
// the regime stored for that trade's market family.
std::optional<std::pair<MarketFamily, Regime>> regimeNow(const std::shared_ptr<const Review>& review) {
  const auto& current = review;
  if (!current || current->trips.empty()) return std::nullopt;
  const RoundTrip* newest = &current->trips.front();
  for (const auto& trip : current->trips) {
    // Strictly later: of trades opened at the same moment, the first listed stays.
    if (trip.openedAt > newest->openedAt) newest = &trip;
  }
  const auto family = marketFamily(newest->asset.network);
  if (!family) return std::nullopt;
  const auto found = current->regimes.find(*family);
  if (found == current->regimes.end()) return std::nullopt;
  return std::pair{*family, found->second};
}

}  // namespace qx::app
