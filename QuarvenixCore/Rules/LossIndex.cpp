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
  ids_.reserve(closed.size());
  for (std::size_t i : closed) {
    losses_.push_back(trips[i]);
    closes_.push_back(*trips[i].closedAt);
    ids_.push_back(trips[i].id());
  }
}

std::size_t LossIndex::countAtOrBefore(Date date) const {
  return static_cast<std::size_t>(std::upper_bound(closes_.begin(), closes_.end(), date) - closes_.begin());
}

const RoundTrip* LossIndex::lastLoss(const RoundTrip& before, double window) const {
  std::size_t n = countAtOrBefore(before.openedAt);
  // Most lookups end at the window before the trip's own id is needed: it is made once,
  // when first compared.
  std::string id;
  const auto isOwn = [&](std::size_t i) {
    if (id.empty()) id = before.id();
    return ids_[i] == id;
  };
  std::optional<std::size_t> candidate;
  for (std::size_t i = n; i-- > 0;) {
    if (before.openedAt - closes_[i] > window) return nullptr;
    if (isOwn(i)) continue;
    candidate = i;
    break;
  }
  if (!candidate) return nullptr;
  // Among losses closed at that same instant, the first in index order.
  for (std::size_t j = *candidate; j > 0 && closes_[j - 1] == closes_[j]; --j)
    if (!isOwn(j - 1)) candidate = j - 1;
  return &losses_[*candidate];
}

std::optional<Date> LossIndex::lastClose(Date date, std::optional<std::string_view> excluding) const {
  for (std::size_t i = countAtOrBefore(date); i-- > 0;)
    if (!excluding || ids_[i] != *excluding) return closes_[i];
  return std::nullopt;
}

void LossIndex::append(const RoundTrip& trip) {
  if (!trip.closedAt) return;
  const auto at = static_cast<std::ptrdiff_t>(countAtOrBefore(*trip.closedAt));
  losses_.insert(losses_.begin() + at, trip);
  closes_.insert(closes_.begin() + at, *trip.closedAt);
  ids_.insert(ids_.begin() + at, trip.id());
}

}  // namespace qx
