#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/PricePath.h"
#include "Records/RoundTrip.h"

namespace qx::holdtest {

constexpr Date kStart = 1'700'000'000.0;
constexpr double kHour = 3600;
/// Trips a little more than a week apart, so that the minutes since the last sell are
/// always capped and every trip's moments look alike on that feature.
constexpr double kSpacing = 8 * 86400.0;

inline Fill fill(Fill::Side side, Date time, double qty, double usd, std::string txID = {}) {
  Fill f;
  f.side = side;
  f.time = time;
  f.qty = qty;
  f.usd = usd;
  f.txID = txID.empty() ? std::string(side == Fill::Side::buy ? "buy" : "sell") + std::to_string(time) : txID;
  return f;
}

/// A closed trip of token `token` on `network`: the fills as given, a path through the
/// (time offset, price) points, and the ledger's totals worked out from the fills.
inline RoundTrip trip(int token, Date opened, std::vector<Fill> fills, const std::vector<std::pair<double, double>>& path,
                      Network network = Network::base()) {
  RoundTrip t;
  t.asset = AssetID{network, "0xtoken" + std::to_string(token)};
  t.symbol = "T" + std::to_string(token);
  t.openedAt = opened;
  double held = 0;
  for (const Fill& f : fills) {
    if (f.side == Fill::Side::buy) {
      t.invested += f.usd;
      held += f.qty;
      t.peak = std::max(t.peak, held);
    } else if (f.side == Fill::Side::sell) {
      t.proceeds += f.usd;
      held -= f.qty;
      t.closedAt = f.time;
    }
  }
  t.costOfSold = t.invested;
  t.fills = std::move(fills);
  std::vector<PricePath::Sample> samples;
  std::vector<double> returns;
  for (const auto& [offset, price] : path) {
    samples.push_back({opened + offset, price});
    returns.push_back(price / path.front().second - 1);
  }
  if (!samples.empty()) t.path = PricePath::fromSamples(samples, returns);
  return t;
}

/// Buys one token for $1 at `opened`, is priced `mid` half-way through a one-hour hold and
/// sells at `exit` when it closes: its one eligible moment sits at the middle.
inline RoundTrip simple(int token, Date opened, double mid, double exit, Network network = Network::base()) {
  return trip(token, opened,
              {fill(Fill::Side::buy, opened, 1, 1), fill(Fill::Side::sell, opened + kHour, 1, exit)},
              {{0, 1}, {kHour / 2, mid}, {kHour, exit}}, network);
}

/// `count` simple trips, a spacing apart from `first` on, of tokens `token0`, `token0 + 1` ….
inline std::vector<RoundTrip> series(int count, Date first, int token0, double mid, double exit,
                                     Network network = Network::base()) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(simple(token0 + i, first + i * kSpacing, mid, exit, network));
  return trips;
}

}  // namespace qx::holdtest
