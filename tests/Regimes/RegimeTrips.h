#pragma once

#include <string>

#include "Records/RoundTrip.h"

namespace qx::regimetest {

/// A scored trip of one token (or of `address`) with the given result; no close date keeps
/// it open.
inline RoundTrip scoredTrip(const Network& network, Date open, std::optional<Date> close, double result = 0,
                            const std::string& address = "") {
  RoundTrip trip;
  if (!address.empty()) {
    trip.asset = AssetID{network, address};
  } else {
    const bool solana = network == Network::solana();
    trip.asset = AssetID::token(network, solana ? "Mint111" : "0x00000000000000000000000000000000000000aa");
  }
  trip.openedAt = open;
  trip.closedAt = close;
  trip.costOfSold = 100;
  trip.proceeds = 100 + result;
  trip.peak = 1;
  return trip;
}

}  // namespace qx::regimetest
