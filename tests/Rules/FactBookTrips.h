// Trips for the fact book tests: one day in UTC, trips bought for $100 with one buy fill.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"
#include "Records/TripRefs.h"

namespace qx::testing {

inline constexpr Date kDay = 1'714'521'600;  // 2024-05-01 00:00 UTC

inline Date at(int hour, int minute = 0, int second = 0) { return kDay + hour * 3'600.0 + minute * 60.0 + second; }

/// A trip of 10 tokens bought for $100 at `open`; closed, all sold with `result`.
inline RoundTrip trip(std::string address, Date open, std::optional<Date> close, double result = -10,
                      Network network = Network::base()) {
  RoundTrip t;
  t.asset = AssetID{network, std::move(address)};
  t.openedAt = open;
  t.closedAt = close;
  t.invested = 100;
  t.peak = 10;
  Fill buy;
  buy.side = Fill::Side::buy;
  buy.time = open;
  buy.qty = 10;
  buy.usd = 100;
  t.fills.push_back(buy);
  if (close) {
    t.costOfSold = 100;
    t.proceeds = 100 + result;
    Fill sell = buy;
    sell.side = Fill::Side::sell;
    sell.time = *close;
    sell.usd = 100 + result;
    t.fills.push_back(sell);
  }
  return t;
}

/// The facts of a token on base with nothing known of it yet.
inline TokenFacts tokenOn(std::string address) {
  TokenFacts token;
  token.asset = AssetID{Network::base(), std::move(address)};
  return token;
}

inline std::vector<std::string> addresses(TripView trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.asset.address);
  return out;
}

}  // namespace qx::testing
