#include "Rules/LossIndex.h"

#include <algorithm>
#include <numeric>

namespace qx {

LossIndex::LossIndex(const std::vector<RoundTrip>& trips) {
  std::vector<std::size_t> closed;
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (trips[i].closedAt) closed.push_back(i);
  std::stable_sort(closed.begin(), closed.end(), [&](std::size_t a, std::size_t b) { return *trips[a].closedAt < *trips[b].closedAt; });
  losses_.reserve(closed.size());
  closes_.reserve(closed.size());
  for (std::size_t i : closed) {
    losses_.push_back(trips[i]);
    closes_.push_back(*trips[i].closedAt);
  }
}

std::size_t LossIndex::countAtOrBefore(Date date) const {
  return static_cast<std::size_t>(std::upper_bound(closes_.begin(), closes_.end(), date) - closes_.begin());
}

const RoundTrip* LossIndex::lastLoss(const RoundTrip& before, double window) const {
  const std::string id = before.id();
  std::size_t n = countAtOrBefore(before.openedAt);
  std::optional<std::size_t> candidate;
  for (std::size_t i = n; i-- > 0;) {
    if (before.openedAt - closes_[i] > window) return nullptr;
    if (losses_[i].id() == id) continue;
    candidate = i;
    break;
  }
  if (!candidate) return nullptr;
  // Among losses closed at that same instant, the first in index order.
  for (std::size_t j = *candidate; j > 0 && closes_[j - 1] == closes_[j]; --j)
    if (losses_[j - 1].id() != id) candidate = j - 1;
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
