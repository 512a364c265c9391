#pragma once

// Trips and controls for the trade-report suites.

#include <string>
#include <vector>

#include "Records/RoundTrip.h"
#include "Reports/Controls.h"

namespace qx::reporttest {

/// A closed trade of `token` on `network`: one buy of `cost` USD at `openedAt`, one sale
/// at `closedAt` for `proceeds`, and `fees`.
inline RoundTrip trade(const std::string& token, Date openedAt, Date closedAt, double cost = 100, double proceeds = 110,
                       double fees = 0, Network network = Network::solana()) {
  RoundTrip trip;
  trip.asset = AssetID{network, token};
  trip.openedAt = openedAt;
  trip.closedAt = closedAt;
  trip.invested = cost;
  trip.costOfSold = cost;
  trip.proceeds = proceeds;
  trip.feeUSD = fees;
  trip.peak = 10;
  Fill buy;
  buy.side = Fill::Side::buy;
  buy.time = openedAt;
  buy.qty = 10;
  buy.usd = cost;
  buy.txID = "buy-" + token;
  Fill sell = buy;
  sell.side = Fill::Side::sell;
  sell.time = closedAt;
  sell.usd = proceeds;
  sell.txID = "sell-" + token;
  trip.fills = {buy, sell};
  return trip;
}

/// `count` controls with an exit price `exit` times the entry price, tokens "C0", "C1", …
inline std::vector<Controls::Control> controls(int count, double exit = 1.1, const std::string& prefix = "C") {
  std::vector<Controls::Control> list;
  for (int i = 0; i < count; ++i) list.push_back({prefix + std::to_string(i), 1, exit});
  return list;
}

}  // namespace qx::reporttest
