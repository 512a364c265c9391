#pragma once

#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"

namespace qx::test {

/// A trade sold `held` seconds after it was bought for $100, with the given result; it
/// counts as a scored closed trade. Distinct open times give distinct ids.
inline RoundTrip closedTrip(Date openedAt, double pnl, double held = 600, std::string address = "0xabc") {
  RoundTrip trip;
  trip.asset = AssetID{Network::base(), std::move(address)};
  trip.symbol = "TKN";
  trip.openedAt = openedAt;
  trip.closedAt = openedAt + held;
  trip.invested = 100;
  trip.costOfSold = 100;
  trip.proceeds = 100 + pnl;
  trip.peak = 1;
  return trip;
}

/// The same trade still open.
inline RoundTrip openTrip(Date openedAt) {
  RoundTrip trip = closedTrip(openedAt, 0);
  trip.closedAt.reset();
  trip.proceeds = 0;
  trip.costOfSold = 0;
  trip.held = 1;
  return trip;
}

}  // namespace qx::test
