#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Ledger/Ledger.h"
#include "Sources/ActivityBuilder.h"

namespace {

using namespace qx;

constexpr std::size_t kTransactions = 100'000;
constexpr std::size_t kTokens = 2'000;

AssetID usdc() { return AssetID{Network::base(), "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"}; }

std::string tokenAddress(std::int64_t index) {
  std::string text = "0x" + std::to_string(1'000'000 + index);
  text.resize(42, '0');
  return text;
}

/// A busy trader's history: buys and sales against USDC, token-for-token swaps, receipts
/// and sends, one transaction a minute, with an ETH fee on each and a price for every leg.
struct History {
  std::vector<TxActivity> activities;
  std::vector<Movement> movements;
  PriceSnapshot prices;
};

const History& history() {
  static const History made = [] {
    History h;
    SplitMix64 random(42);
    const AssetID eth = AssetID::native(Network::base());
    h.activities.reserve(kTransactions);
    for (std::size_t i = 0; i < kTransactions; ++i) {
      const Date time = 1'700'000'000.0 + static_cast<double>(i) * 60;
      const auto bucket = *PriceSnapshot::bucket(time, 300);
      const AssetID token{Network::base(), tokenAddress(random.index(static_cast<std::int64_t>(kTokens)))};
      const AssetID other{Network::base(), tokenAddress(random.index(static_cast<std::int64_t>(kTokens)))};
      h.prices.cache[PriceSnapshot::cacheKey(eth, bucket)] = 3000;
      h.prices.cache[PriceSnapshot::cacheKey(token, bucket)] = 0.01 * static_cast<double>(1 + random.index(100));
      h.prices.cache[PriceSnapshot::cacheKey(other, bucket)] = 0.02;

      TxActivity a;
      a.network = Network::base();
      a.txID = "0x" + std::to_string(i);
      a.time = time;
      a.initiatedByUser = true;
      a.fee = 0.00002;
      a.symbols = {{token, "TOK"}};
      const double qty = 100.0 + static_cast<double>(random.index(1000));
      switch (random.index(20)) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
          a.net = {{usdc(), -qty / 10}, {token, qty}};
          break;
        case 8: case 9: case 10: case 11: case 12: case 13:
          a.net = {{token, -qty / 2}, {usdc(), qty / 15}};
          break;
        case 14: case 15:
          a.net = {{token, -qty / 3}, {other, qty}};
          break;
        case 16: case 17:
          a.net = {{token, qty}};
          a.values = {{token, qty / 20}};
          break;
        default:
          a.net = {{token, -qty / 4}};
          a.sentTo = {{token, "0x000000000000000000000000000000000000dead"}};
          break;
      }
      Movement m;
      m.network = a.network;
      m.txID = a.txID;
      m.time = a.time;
      m.wallet = "0xwallet";
      m.initiated = true;
      m.fee = a.fee;
      for (const auto& [asset, change] : a.net) m.deltas[asset.address] = change;
      h.movements.push_back(std::move(m));
      h.activities.push_back(std::move(a));
    }
    return h;
  }();
  return made;
}

void ledgerRun100kTransactions2kTokens(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    auto result = Ledger::run(h.activities, h.prices, LedgerPolicy{}, 1'700'000'000.0 + 86'400 * 30);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTransactions));
}
BENCHMARK(ledgerRun100kTransactions2kTokens)->Unit(benchmark::kMillisecond);

void activityBuild100kMovements(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    auto activities = ActivityBuilder::build(h.movements);
    benchmark::DoNotOptimize(activities);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTransactions));
}
BENCHMARK(activityBuild100kMovements)->Unit(benchmark::kMillisecond);

}  // namespace
