#include "Rules/LossIndex.h"

#include <algorithm>
#include <numeric>

namespace qx {

LossIndex::LossIndex(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> pointers;
  pointers.reserve(trips.size());
  for (const RoundTrip& trip : trips) pointers.push_back(&trip);
  *this = LossIndex(pointers);
}

LossIndex::LossIndex(const std::vector<const RoundTrip*>& trips) {
  std::vector<const RoundTrip*> closed;
  for (const RoundTrip* trip : trips)
    if (trip->closedAt) closed.push_back(trip);
  std::stable_sort(closed.begin(), closed.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
  losses_.reserve(closed.size());
  closes_.reserve(closed.size());
  for (const RoundTrip* trip : closed) {
    losses_.push_back(*trip);
    closes_.push_back(*trip->closedAt);
  }
}

std::size_t LossIndex::countAtOrBefore(Date date) const {
  return static_cast<std::size_t>(std::upper_bound(closes_.begin(), closes_.end(), date) - closes_.begin());
}

const RoundTrip* LossIndex::lastLoss(const RoundTrip& before, double window) const {
  std::size_t n = countAtOrBefore(before.openedAt);
  std::optional<std::size_t> candidate;
  for (std::size_t i = n; i-- > 0;) {
    if (before.openedAt - closes_[i] > window) return nullptr;
    if (sameID(losses_[i], before)) continue;
    candidate = i;
    break;
  }
  if (!candidate) return nullptr;
  // Among losses closed at that same instant, the first in index order.
  for (std::size_t j = *candidate; j > 0 && closes_[j - 1] == closes_[j]; --j)
    if (!sameID(losses_[j - 1], before)) candidate = j - 1;
  return &losses_[*candidate];
}

std::optional<Date> LossIndex::lastClose(Date date, std::optional<std::string_view> excluding) const {
  for (std::size_t i = countAtOrBefore(date); i-- > 0;)
    if (!excluding || losses_[i].id() != *excluding) return closes_[i];
  return std::nullopt;
}

void LossIndex::append(const RoundTrip& trip) {
  if (!trip.closedAt) return;
  const auto at = static_cast<std::ptrdiff_t>(countAtOrBefore(*trip.closedAt));
  losses_.insert(losses_.begin() + at, trip);
  closes_.insert(closes_.begin() + at, *trip.closedAt);
}

}  // namespace qx
