#include "Rules/LossIndex.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Foundation/KeyedSort.h"

namespace qx {
namespace {

/// The closed trips by close time, ties in the order given, and their close times beside
/// them.
void byClose(const std::vector<const RoundTrip*>& trips, std::vector<const RoundTrip*>& closed,
             std::vector<Date>& closes) {
  // Each trip read once: its close is taken as it is picked.
  for (const RoundTrip* trip : trips) {
    if (!trip->closedAt) continue;
    closed.push_back(trip);
    closes.push_back(*trip->closedAt);
  }
  stableSortByKeys(closed, closes);
}

}  // namespace

LossView::LossView(const std::vector<const RoundTrip*>& trips) { byClose(trips, trips_, closes_); }

const RoundTrip* LossView::lastLoss(const RoundTrip& before, double window) const {
  const std::size_t n =
      static_cast<std::size_t>(std::upper_bound(closes_.begin(), closes_.end(), before.openedAt) - closes_.begin());
  std::optional<std::size_t> candidate;
  for (std::size_t i = n; i-- > 0;) {
    if (before.openedAt - closes_[i] > window) return nullptr;
    if (sameID(*trips_[i], before)) continue;
    candidate = i;
    break;
  }
  if (!candidate) return nullptr;
  // Among losses closed at that same instant, the first in index order.
  for (std::size_t j = *candidate; j > 0 && closes_[j - 1] == closes_[j]; --j)
    if (!sameID(*trips_[j - 1], before)) candidate = j - 1;
  return trips_[*candidate];
}

void LossView::append(const RoundTrip& trip) {
  if (!trip.closedAt) return;
  const auto at = std::upper_bound(closes_.begin(), closes_.end(), *trip.closedAt) - closes_.begin();
  trips_.insert(trips_.begin() + at, &trip);
  closes_.insert(closes_.begin() + at, *trip.closedAt);
}

}  // namespace qx
