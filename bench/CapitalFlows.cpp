/*
 * Times CapitalFlowReport::make over one fixed trading history. The history is made on first use
 * from a constant seed: activities and prices are written together, transaction by transaction,
 * and the ledger then derives the trips from both. The timed loop only reads these shared values,
 * so each iteration reports on the same input.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchAssets.h"
#include "Capital/CapitalFlowReport.h"
#include "Foundation/SplitMix64.h"
#include "Ledger/Ledger.h"
#include "Records/CapitalFlows.h"

namespace {

using namespace qx;
using qx::bench::tokenAddress;
using qx::bench::usdc;

constexpr std::size_t kTransactions = 20'000;
constexpr std::size_t kTokens = 2'000;
constexpr Date kStart = 1'700'000'000.0;
// One transaction every 15 minutes: about 200 days of history.
constexpr double kSpacing = 900;

/// A trader who buys tokens with USDC and sells each back soon after, about 10,000 round
/// trips, with a deposit or a withdrawal every fiftieth transaction.
struct History {
  std::vector<TxActivity> activities;
  std::vector<RoundTrip> trips;
  PriceSnapshot prices;
  Date now = kStart + static_cast<double>(kTransactions) * kSpacing;
};

const History& history() {
  static const History made = [] {
    History h;
    SplitMix64 random(7);
    const AssetID eth = AssetID::native(Network::base());
    // A few positions at a time, each sold a few transactions after its buy.
    std::vector<std::pair<std::size_t, double>> open;
    for (std::size_t i = 0; i < kTransactions; ++i) {
      const Date time = kStart + static_cast<double>(i) * kSpacing;
      const auto bucket = *PriceSnapshot::bucket(time, 300);
      h.prices.set(eth, bucket, 3000);
      TxActivity a;
      a.network = Network::base();
      a.txID = "0x" + std::to_string(i);
      a.time = time;
      a.initiatedByUser = true;
      a.fee = 0.00002;
      const auto index = static_cast<std::size_t>(random.index(static_cast<std::int64_t>(kTokens)));
      const AssetID token{Network::base(), tokenAddress(static_cast<std::int64_t>(index))};
      h.prices.set(token, bucket, 0.01 * static_cast<double>(1 + random.index(100)));
      // Index 0 is a deposit, and withdrawals and deposits then alternate every 50 transactions:
      // 200 of each. The other 19,600 divide into buys and sells whose counts differ by at most
      // the three positions that can be open, so about 9,800 pairs.
      if (i % 50 == 0) {
        const double usd = 100.0 + static_cast<double>(random.index(900));
        a.net = {{usdc(), i % 100 == 0 ? usd : -usd / 2}};
        (i % 100 == 0 ? a.receivedFrom : a.sentTo) = {{usdc(), "0xfeed000000000000000000000000000000000001"}};
      } else if (open.size() >= 3 || (!open.empty() && random.index(2) == 0)) {
        // The pair is copied out, not bound by reference, because the erase that follows would
        // invalidate a reference to the front.
        const auto [sold, qty] = open.front();
        open.erase(open.begin());
        const AssetID position{Network::base(), tokenAddress(static_cast<std::int64_t>(sold))};
        h.prices.set(position, bucket, 0.012);
        // Each sale brings back a ninth more than the buy cost: 900 tokens bought for 9 USDC go
        // for 10.
        a.net = {{position, -qty}, {usdc(), qty / 90}};
      } else {
        const double qty = 100.0 + static_cast<double>(random.index(1000));
        a.net = {{usdc(), -qty / 100}, {token, qty}};
        open.emplace_back(index, qty);
      }
      h.activities.push_back(std::move(a));
    }
    // Has to follow the loop: the ledger needs the whole list and its prices to pair buys with
    // sales. It runs here so that its time stays out of the benchmark.
    h.trips = Ledger::run(h.activities, h.prices, LedgerPolicy{}).trips;
    return h;
  }();
  return made;
}

void capitalFlowsOf10kTrades(benchmark::State& state) {
  const History& h = history();
  const std::unordered_map<AssetID, double> current = {{AssetID::native(Network::base()), 3'000}};
  const CapitalFlows::CashNow cashNow;
  for (auto _ : state) {
    auto flows = CapitalFlowReport::make(h.activities, h.trips, h.prices, current, cashNow, {Network::base()}, {}, {},
                                    Calendar::utc(), h.now);
    benchmark::DoNotOptimize(flows);
  }
  state.counters["trips"] = static_cast<double>(h.trips.size());
}
BENCHMARK(capitalFlowsOf10kTrades)->Unit(benchmark::kMillisecond);

}  // namespace
