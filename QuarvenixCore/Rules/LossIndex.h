#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Records/RoundTrip.h"

namespace qx {

/// Closed trips ordered by close time (ties in the order given), with the lookups of the
/// last one before a moment. Callers usually index the losing trips. A value: copies
/// grow apart.
class LossIndex {
 public:
  LossIndex() = default;
  /// The trips that have a close time, ordered by it; open trips are left out.
  explicit LossIndex(const std::vector<RoundTrip>& trips);
  /// The same from trips pointed at, so that a caller picking them out copies each once.
  explicit LossIndex(const std::vector<const RoundTrip*>& trips);

  const std::vector<RoundTrip>& losses() const { return losses_; }
  /// The close times of `losses`, in the same order (ascending).
  const std::vector<Date>& closes() const { return closes_; }

  /// The latest entry closed at or before the trip's open and no more than `window`
  /// seconds before it, never the trip itself; among entries closed at the same latest
  /// instant, the first in index order. Points into the index.
  const RoundTrip* lastLoss(const RoundTrip& before, double window) const;

  /// The close time of the latest entry closed at or before `date` whose trip id is not
  /// `excluding`; no window.
  std::optional<Date> lastClose(Date date, std::optional<std::string_view> excluding = std::nullopt) const;

  /// Adds a closed trip after the entries closed at or before it (at the end when trips
  /// are added in close order, as callers do); an open trip changes nothing. A trip added
  /// out of order still lands in place, so the lookups stay right.
  void append(const RoundTrip& trip);

 private:
  /// How many entries closed at or before `date`.
  std::size_t countAtOrBefore(Date date) const;

  std::vector<RoundTrip> losses_;
  std::vector<Date> closes_;
};

/// The same order and `lastLoss` over trips the caller keeps, pointed at rather than
/// copied: for a lookup that lives no longer than the trips.
class LossView {
 public:
  LossView() = default;
  /// The trips that have a close time, ordered by it (ties in the order given).
  explicit LossView(const std::vector<const RoundTrip*>& trips);

  /// As `LossIndex::lastLoss`; points at the caller's trip.
  const RoundTrip* lastLoss(const RoundTrip& before, double window) const;

 private:
  std::vector<const RoundTrip*> trips_;
  std::vector<Date> closes_;
};

}  // namespace qx
