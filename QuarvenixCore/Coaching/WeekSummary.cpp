#include "Coaching/WeekSummary.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace qx {

WeekSummary::Overrides WeekSummary::overrides(const std::vector<GateEvent>& events,
                                              const std::vector<RoundTrip>& trips, const DateInterval& week) {
  Overrides result;
  std::vector<const GateEvent*> overrode;
  for (const GateEvent& event : events) {
    if (event.kind != GateEvent::Kind::overrode || event.at < week.start || event.at > week.end) continue;
    ++result.used;
    if (event.asset) overrode.push_back(&event);
  }
  // A trip (its token and open time) that follows two overrides counts once; the sum runs
  // in the order of the trips.
  std::set<std::tuple<std::string, std::string, Date>> counted;
  for (const RoundTrip& trip : trips) {
    const bool followed = std::any_of(overrode.begin(), overrode.end(), [&](const GateEvent* event) {
      return *event->asset == trip.asset && trip.openedAt >= event->at && trip.openedAt - event->at <= overrideFollow;
    });
    if (!followed || !trip.isScored()) continue;
    if (!counted.emplace(trip.asset.network.id(), trip.asset.address, trip.openedAt).second) continue;
    result.pnl = result.pnl.value_or(0) + trip.realizedPnL();
  }
  return result;
}

}  // namespace qx
