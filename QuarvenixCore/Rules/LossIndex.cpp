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

namespace {

/// The closed trips by close time, ties in the order given.
std::vector<const RoundTrip*> byClose(const std::vector<const RoundTrip*>& trips) {
  std::vector<const RoundTrip*> closed;
  for (const RoundTrip* trip : trips)
    if (trip->closedAt) closed.push_back(trip);
  std::stable_sort(closed.begin(), closed.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
  return closed;
}

/// The position of `lastLoss`'s answer among entries closed at `closes` (ascending), the
/// i-th entry's trip being `entry(i)`; none without one.
template <typename Entry>
std::optional<std::size_t> lastLossAt(const std::vector<Date>& closes, Entry entry, const RoundTrip& before,
                                      double window) {
  std::size_t n =
      static_cast<std::size_t>(std::upper_bound(closes.begin(), closes.end(), before.openedAt) - closes.begin());
  std::optional<std::size_t> candidate;
  for (std::size_t i = n; i-- > 0;) {
    if (before.openedAt - closes[i] > window) return std::nullopt;
    if (sameID(entry(i), before)) continue;
    candidate = i;
    break;
  }
  if (!candidate) return std::nullopt;
  // Among losses closed at that same instant, the first in index order.
  for (std::size_t j = *candidate; j > 0 && closes[j - 1] == closes[j]; --j)
    if (!sameID(entry(j - 1), before)) candidate = j - 1;
  return candidate;
}

}  // namespace

LossIndex::LossIndex(const std::vector<const RoundTrip*>& trips) {
  const std::vector<const RoundTrip*> closed = byClose(trips);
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
  const auto at = lastLossAt(closes_, [this](std::size_t i) -> const RoundTrip& { return losses_[i]; }, before, window);
  return at ? &losses_[*at] : nullptr;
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

LossView::LossView(const std::vector<const RoundTrip*>& trips) : trips_(byClose(trips)) {
  closes_.reserve(trips_.size());
  for (const RoundTrip* trip : trips_) closes_.push_back(*trip->closedAt);
}

const RoundTrip* LossView::lastLoss(const RoundTrip& before, double window) const {
  const auto at = lastLossAt(closes_, [this](std::size_t i) -> const RoundTrip& { return *trips_[i]; }, before, window);
  return at ? trips_[*at] : nullptr;
}

}  // namespace qx
