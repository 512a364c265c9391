#pragma once

#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Ledger/Ledger.h"
#include "Records/Fill.h"
#include "Records/PriceSnapshot.h"
#include "Records/RoundTrip.h"
#include "Sample/Sample.h"
#include "Sources/ActivityBuilder.h"

namespace qx::sample_test {

/// A fixed day (2025-06-16 00:00 UTC), so every sample of these suites is the same value.
inline constexpr Date kToday = 1'750'032'000;
inline constexpr double kDay = 86'400;

inline const Sample& todaysSample() {
  static const Sample sample(kToday + 9 * 3'600, Calendar::utc());
  return sample;
}

/// The round trips a review of the sample finds: its movements through the activity
/// builder and the ledger, priced from the sample's own prices.
inline std::vector<RoundTrip> tripsOf(const Sample& sample) {
  const auto activities = ActivityBuilder::build(sample.movements);
  PriceSnapshot prices;
  for (const auto& want : Ledger::priceWants(activities)) {
    const auto bucket = PriceSnapshot::bucket(want.at, Ledger::kPriceGranularity);
    if (!bucket) continue;
    const auto key = want.asset->priceKey();
    if (const auto price = sample.price(key, static_cast<double>(*bucket) * Ledger::kPriceGranularity)) {
      prices.set(key, *bucket, *price);
    }
  }
  return Ledger::run(activities, prices, LedgerPolicy{}).trips;
}

inline const std::vector<RoundTrip>& todaysTrips() {
  static const std::vector<RoundTrip> trips = tripsOf(todaysSample());
  return trips;
}

/// A hand-made trip: a buy and, when `hold` is given, a sale of the whole quantity.
inline RoundTrip trip(const AssetID& asset, Date openedAt, std::optional<double> hold, double usd = 100,
                      double ret = 0.1) {
  RoundTrip out;
  out.asset = asset;
  out.symbol = "TKN";
  out.openedAt = openedAt;
  Fill buy;
  buy.network = asset.network;
  buy.txID = "buy-" + std::to_string(static_cast<long long>(openedAt));
  buy.id = buy.txID + ":buy";
  buy.time = openedAt;
  buy.side = Fill::Side::buy;
  buy.qty = 1'000;
  buy.usd = usd;
  out.fills.push_back(buy);
  out.invested = usd;
  out.peak = 1'000;
  if (hold) {
    Fill sell = buy;
    sell.txID = "sell-" + std::to_string(static_cast<long long>(openedAt));
    sell.id = sell.txID + ":sell";
    sell.time = openedAt + *hold;
    sell.side = Fill::Side::sell;
    sell.usd = usd * (1 + ret);
    out.fills.push_back(sell);
    out.closedAt = openedAt + *hold;
    out.costOfSold = usd;
    out.proceeds = usd * (1 + ret);
  } else {
    out.held = 1'000;
    out.lots = {{1'000, usd / 1'000}};
  }
  return out;
}

}  // namespace qx::sample_test
