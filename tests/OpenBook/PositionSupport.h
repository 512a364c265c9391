#pragma once

#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"

namespace qx::testing_positions {

/// An open position opened at `opened`: 100 tokens bought at $1 each, marked at `price`
/// (none leaves it unpriced), so its open return is `price` − 1.
inline RoundTrip held(std::string symbol, double opened, std::optional<double> price,
                      const Network& network = Network::solana(), std::string address = {}) {
  RoundTrip trip;
  trip.asset = AssetID::token(network, address.empty() ? symbol + "Mint" : address);
  trip.symbol = std::move(symbol);
  trip.openedAt = opened;
  trip.invested = 100;
  trip.held = 100;
  trip.lots = {RoundTrip::Lot{100, 1}};
  trip.markPrice = price;
  return trip;
}

}  // namespace qx::testing_positions
