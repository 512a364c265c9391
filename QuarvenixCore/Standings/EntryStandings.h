#pragma once

#include <optional>
#include <vector>

#include "Foundation/Date.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"

namespace qx::Standings {

/// One trip per token: for each asset among `trips`, its trip closed last (the first of
/// equals); the whole list by close, latest first.
std::vector<RoundTrip> latestPerToken(const std::vector<RoundTrip>& trips);

/// Where a running reload wait began.
struct ReloadStart {
  Date at{};
  /// The wait runs from the trader's own stop rather than from a bad day.
  bool manual = false;
  bool operator==(const ReloadStart&) const = default;
};

/// The start of the reload wait running at `now`: of the bad days' hit times and the manual
/// stop's `setAt` (whether or not the stop still holds), in that order, the latest that is
/// at or before `now` with `now` inside its `window`; the earlier candidate of equal
/// instants. None when no candidate counts.
std::optional<ReloadStart> reloadStart(const std::vector<Date>& hits, const std::optional<ManualStop>& manual, Date now,
                                       double window);

}  // namespace qx::Standings
