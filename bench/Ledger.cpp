/*
 * Times three stages over made-up data: the ledger run on activities, the building of activities
 * from movements, and the enrichment of finished trips from their pool tapes. The first two share
 * one history, in which an activity and a movement describe the same transaction. The third has
 * its own trips, whose tape, fills and price path come from one simulated pool per trip and so
 * agree with each other. Both data sets are built once from fixed seeds. The enrichment writes
 * into its trips and so works on a fresh copy each time, while the other two only read.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "BenchAssets.h"
#include "Guard.h"
#include "Foundation/Calendar.h"
#include "Foundation/SplitMix64.h"
#include "Ledger/Enrichment.h"
#include "Ledger/Ledger.h"
#include "Ledger/SplitReport.h"
#include "Ledger/TollReport.h"
#include "Platform/HeapSetup.h"
#include "Pools/TripPools.h"
#include "Sources/ActivityBuilder.h"

namespace {

using namespace qx;
using qx::bench::tokenAddress;
using qx::bench::usdc;

constexpr std::size_t kTransactions = 100'000;
constexpr std::size_t kTokens = 2'000;

/// The process's minor page faults so far; 0 where unknown.
std::uint64_t minorFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_minflt);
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
      h.prices.set(eth, bucket, 3000);
      h.prices.set(token, bucket, 0.01 * static_cast<double>(1 + random.index(100)));
      h.prices.set(other, bucket, 0.02);

      TxActivity a;
      a.network = Network::base();
      a.txID = "0x" + std::to_string(i);
      a.time = time;
      a.initiatedByUser = true;
      a.fee = 0.00002;
      a.symbols = {{token, "TOK"}};
      const double qty = 100.0 + static_cast<double>(random.index(1000));
      // Draws 0 to 19 set the mix: 40% buys, 30% sales, and 10% each of swaps, receipts and sends.
      // Tokens are drawn without regard to what is held, so a sale or send may exceed what came in
      // before.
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
      // Must be filled before the activity is moved into its list below. The deltas are keyed by
      // address alone, which is enough here because everything is on one network.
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
  // The pages a run touches afresh: writing a hundred thousand fills into memory the heap
  // handed back costs a fault a page, and showed as a third of a run's time.
  const std::uint64_t faultsBefore = minorFaults();
  for (auto _ : state) {
    auto result = Ledger::run(h.activities, h.prices, LedgerPolicy{}, 1'700'000'000.0 + 86'400 * 30);
    benchmark::DoNotOptimize(result);
  }
  state.counters["faults"] =
      static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTransactions));
  // This bench keeps its 100,000 transactions under the guard as well, so the goal is given
  // unscaled.
  bench::goal(state, 100);
}
BENCHMARK(ledgerRun100kTransactions2kTokens)->Unit(benchmark::kMillisecond);

// As the programs do at their start, before any thread: the heap's options come with it.
const bool heapSetUp = [] {
  // A namespace-scope constant like this one is initialised before main, which puts the call ahead
  // of the benchmark bodies; the true it returns only gives the constant a value.
  setUpHeap();
  return true;
}();

void activityBuild100kMovements(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    auto activities = ActivityBuilder::build(h.movements);
    benchmark::DoNotOptimize(activities);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTransactions));
  bench::goal(state, 100);
}
BENCHMARK(activityBuild100kMovements)->Unit(benchmark::kMillisecond);

// The enrichment has no goal: under the guard 200 trips.
const std::size_t kEnrichedTrips = static_cast<std::size_t>(bench::unjudged(1'000, 200));
constexpr std::size_t kTapeSwaps = 300;
constexpr std::string_view kJupiter = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";
constexpr std::string_view kPumpSwap = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";

/// A constant-product pool whose swaps are recorded as the tape holds them.
struct Pool {
  // The reserves after the swaps so far. Swaps keep their product, at first 1,000,000 x 1,000, and
  // cash / token is the price, at first 0.001.
  double token = 1'000'000;
  double cash = 1'000;
  std::int64_t index = 0;

  // Amounts are signed from the pool's side: positive comes in, negative goes out. The braces
  // evaluate left to right, so index / 2 reads the number before index++ raises it: swaps 0 and 1
  // get 0, swaps 2 and 3 get 1. The reserves recorded are those after the swap.
  PoolSwap swap(Date time, double tokenIn, double cashIn, std::string txID, std::string trader) {
    token += tokenIn;
    cash += cashIn;
    return PoolSwap{time, index / 2, index++, std::move(txID), std::move(trader), tokenIn, cashIn, token, cash};
  }
  PoolSwap buy(Date time, double spend, std::string txID, std::string trader) {
    // Spending 10 on a fresh pool takes out 1,000,000 x 10 / 1,010, about 9,901 tokens, and leaves
    // 990,099 x 1,010, the same product. No fee is taken.
    return swap(time, -token * spend / (cash + spend), spend, std::move(txID), std::move(trader));
  }
  PoolSwap sell(Date time, double tokens, std::string txID, std::string trader) {
    // The mirror of buy: selling those 9,901 tokens straight back returns the 10.
    return swap(time, tokens, -cash * tokens / (token + tokens), std::move(txID), std::move(trader));
  }
};

/// Closed trips of one buy and one sale, each with its pool's tape of 300 swaps around them
/// (strangers buying and selling, the trader's own two swaps among them, their orders) and a
/// price path sampled every 30 seconds: what the enrichment steps after the ledger run read.
const std::vector<RoundTrip>& tapedTrips() {
  static const std::vector<RoundTrip> made = [] {
    SplitMix64 random(7);
    std::vector<RoundTrip> trips;
    trips.reserve(kEnrichedTrips);
    for (std::size_t i = 0; i < kEnrichedTrips; ++i) {
      const Date open = 1'700'000'000.0 + static_cast<double>(i) * 3'600;
      const double hold = 600 + static_cast<double>(random.index(7'200));
      const Date close = open + hold;
      const Date first = open - 600;
      // The tape spans 600 seconds before the opening to 600 after the close. A hold of 600 gives
      // a step of 6, so swap 100 falls at the opening and swap 200 at the close. Even the longest
      // hold, 7,799, leaves 20 slots from the close on, so the sale finds a place and the trip
      // ends with two fills.
      const double step = (hold + 1'200) / static_cast<double>(kTapeSwaps);
      const std::string buyTx = "b" + std::to_string(i);
      const std::string sellTx = "s" + std::to_string(i);

      RoundTrip trip;
      trip.asset = AssetID{Network::base(), tokenAddress(static_cast<std::int64_t>(i))};
      trip.openedAt = open;
      trip.closedAt = close;
      PoolTape tape;
      tape.kind = PoolTape::Kind::curve;
      tape.complete = true;
      tape.covered = close + 3'600;
      // Must be engaged before the buy writes its order through it; the sale and the strangers'
      // swaps get no entry.
      tape.orders.emplace();
      Pool pool;
      // Tokens held: 0 before the buy, the amount bought until the sale, then -1, which matches
      // neither condition below and so rules out a second buy or sale.
      double held = 0;
      for (std::size_t k = 0; k < kTapeSwaps; ++k) {
        const Date time = first + static_cast<double>(k) * step;
        const std::string tx = "t" + std::to_string(i) + "." + std::to_string(k);
        const std::string trader = "w" + std::to_string(random.index(40));
        if (time >= open && held == 0 && trip.fills.empty()) {
          tape.swaps.push_back(pool.buy(time, 10, buyTx, "me"));
          // Tokens leaving the pool make tokenIn negative, hence the sign; the sale's cashIn is
          // turned round the same way.
          held = -tape.swaps.back().tokenIn;
          Fill fill;
          fill.side = Fill::Side::buy;
          fill.qty = held;
          fill.usd = 10;
          fill.time = time;
          fill.txID = buyTx;
          fill.feeUSD = 0.05;
          trip.fills.push_back(fill);
          (*tape.orders)[buyTx] = SwapOrder{std::string(i % 2 == 0 ? kJupiter : kPumpSwap), 0.01};
        } else if (time >= close && held > 0) {
          tape.swaps.push_back(pool.sell(time, held, sellTx, "me"));
          Fill fill;
          fill.side = Fill::Side::sell;
          fill.qty = held;
          fill.usd = -tape.swaps.back().cashIn;
          fill.time = time;
          fill.txID = sellTx;
          fill.feeUSD = 0.05;
          trip.fills.push_back(fill);
          held = -1;
        } else if (random.index(2) == 0) {
          tape.swaps.push_back(pool.buy(time, 0.5 + static_cast<double>(random.index(20)), tx, trader));
        } else {
          tape.swaps.push_back(pool.sell(time, 500 + static_cast<double>(random.index(20'000)), tx, trader));
        }
      }
      trip.invested = trip.fills.front().usd;
      trip.costOfSold = trip.fills.front().usd;
      trip.proceeds = trip.fills.back().usd;
      trip.feeUSD = 0.1;
      trip.peak = trip.fills.front().qty;

      std::vector<PricePath::Sample> samples;
      std::vector<double> returns;
      // The trader's average price, which includes the buy's own push on the pool: 10 for 9,901
      // tokens in a fresh pool is 0.00101, against 0.001 before.
      const double entry = trip.fills.front().usd / trip.fills.front().qty;
      for (Date time = open; time <= close; time += 30) {
        const auto at = tape.lastSwapIndex(time);
        const double price = at ? tape.swaps[*at].cash / tape.swaps[*at].token : entry;
        samples.push_back({time, price});
        returns.push_back(price / entry - 1);
      }
      trip.path = PricePath::fromSamples(samples, returns);
      // Moved only now, because the price path above is read from the tape.
      trip.tape = std::move(tape);
      trips.push_back(std::move(trip));
    }
    return trips;
  }();
  return made;
}

void ledgerEnrich1kTripsWithTapes(benchmark::State& state) {
  const std::vector<RoundTrip>& taped = tapedTrips();
  // Has to match the trader name given to the trip's own swaps on the tape.
  const std::set<std::string, std::less<>> own{"me"};
  std::vector<RoundTrip> trips;
  for (auto _ : state) {
    state.PauseTiming();
    // The steps write into the trips, so without a new copy a later iteration would start from
    // trips already enriched. The copy itself stays outside the measured time.
    trips = taped;
    state.ResumeTiming();
    Ledger::addImpact(trips);
    Ledger::addTolls(trips);
    Ledger::addSplits(trips);
    Ledger::addRooms(trips, own);
    auto tolls = TollReport::make(trips, Calendar::utc());
    auto splits = SplitReport::make(trips, Calendar::utc());
    benchmark::DoNotOptimize(tolls);
    benchmark::DoNotOptimize(splits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEnrichedTrips));
  // What the steps found, so that a change that quietly skips the work shows here.
  double splits = 0;
  double tolls = 0;
  double rooms = 0;
  // Counts over the last iteration's trips, which outlive the loop because the vector is declared
  // outside it. Tolls are counted by fill, so one trip can add two.
  for (const RoundTrip& trip : trips) {
    splits += trip.split ? 1 : 0;
    rooms += trip.room ? 1 : 0;
    for (const Fill& fill : trip.fills) tolls += fill.toll ? 1 : 0;
  }
  state.counters["splits"] = splits;
  state.counters["tolls"] = tolls;
  state.counters["rooms"] = rooms;
}
BENCHMARK(ledgerEnrich1kTripsWithTapes)->Unit(benchmark::kMillisecond);

}  // namespace
