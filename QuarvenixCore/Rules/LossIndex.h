#pragma once

#include <vector>

#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"

namespace qx {

/// Closed trips ordered by close time (ties in the order given), with the lookup of the
/// last one before a moment; callers usually index the losing trips. The trips are the
/// caller's, pointed at rather than copied: the index lives no longer than they do. A
/// value: copies grow apart.
class LossView {
 public:
  LossView() = default;
  /// The trips that have a close time, ordered by it (ties in the order given); open
  /// trips are left out.
  explicit LossView(const std::vector<const RoundTrip*>& trips);

  /// The entries in close order.
  TripView trips() const { return trips_; }
  /// The close times of `trips`, in the same order (ascending).
  const std::vector<Date>& closes() const { return closes_; }

  /// The latest entry closed at or before the trip's open and no more than `window`
  /// seconds before it, never the trip itself; among entries closed at the same latest
  /// instant, the first in index order. Points at the caller's trip.
  const RoundTrip* lastLoss(const RoundTrip& before, double window) const;

  /// Adds a closed trip, which must outlive the index, after the entries closed at or
  /// before it (at the end when trips are added in close order, as callers do); an open
  /// trip changes nothing. A trip added out of order still lands in place, so the lookups
  /// stay right.
  void append(const RoundTrip& trip);

 private:
  std::vector<const RoundTrip*> trips_;
  std::vector<Date> closes_;
};

}  // namespace qx
