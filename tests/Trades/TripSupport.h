#pragma once

#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"

namespace qx::testing_trips {

/// A trip of 100 USD cost on `network` that opened at `opened` and, when `closed` is given,
/// sold at it for a result of `pnl` (scored). Open trips keep `pnl` as the sold part's result.
inline RoundTrip trip(std::string symbol, double opened, std::optional<double> closed, double pnl,
                      const Network& network = Network::solana(), std::string address = {}) {
  RoundTrip t;
  t.asset = AssetID::token(network, address.empty() ? symbol + "Mint" : address);
  t.symbol = std::move(symbol);
  t.openedAt = opened;
  t.closedAt = closed;
  t.invested = 100;
  t.costOfSold = 100;
  t.proceeds = 100 + pnl;
  t.peak = 1;
  if (!closed) t.held = 1;
  return t;
}

}  // namespace qx::testing_trips
