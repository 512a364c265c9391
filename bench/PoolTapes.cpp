// The sample's made-up pool tapes of a 10,000-trade trader's trips, and the rooms read from
// those tapes: the two passes over every swap that a cold review makes once and a warm one
// reads again. "tapes" counts the tapes made, "rooms" the rooms found.

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchAssets.h"
#include "Guard.h"
#include "Pools/TradeRooms.h"
#include "Records/RoundTrip.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"

namespace {

using namespace qx;

class FixedClock final : public Clock {
 public:
  Date now() const override { return bench::kReviewNow; }
};

/// The trader and the trips one review of it reads.
struct Reviewed {
  std::shared_ptr<const Sample> sample;
  std::vector<RoundTrip> trips;
};

const Reviewed& reviewed() {
  static const Reviewed made = [] {
    const FixedClock clock;
    // Neither bench has a goal: under the guard a trader of 500 trades, whose review is most of
    // the program's time there.
    Reviewed out{std::make_shared<const Sample>(bench::madeUpTrader(bench::unjudged(10'000, 500))), {}};
    auto reviewer = SampleReviewer::make(out.sample, std::nullopt, {}, clock);
    out.trips = reviewer.reviewer->review(Sample::wallets(), bench::reviewRequest()).trips;
    return out;
  }();
  return made;
}

void PoolTapesMade(benchmark::State& state) {
  const auto& [sample, trips] = reviewed();
  std::size_t tapes = 0;
  for (auto _ : state) {
    auto made = sample->poolTapes(trips);
    tapes = made.size();
    benchmark::DoNotOptimize(made);
  }
  state.counters["tapes"] = static_cast<double>(tapes);
}

void PoolTapeRooms(benchmark::State& state) {
  const auto& trips = reviewed().trips;
  const std::set<std::string, std::less<>> own{std::string(Sample::kSolanaWallet), std::string(Sample::kBaseWallet)};
  // The trips' own swaps are found before, as the review finds them while adding the tapes.
  std::vector<PoolTape::Own> mine(trips.size());
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (trips[i].tape) mine[i] = trips[i].tape->own(trips[i]);
  }
  std::size_t rooms = 0;
  for (auto _ : state) {
    rooms = 0;
    for (std::size_t i = 0; i < trips.size(); ++i) {
      const RoundTrip& trip = trips[i];
      if (!trip.tape) continue;
      auto room = TradeRooms::from(*trip.tape, trip, own, mine[i]);
      rooms += room.has_value();
      benchmark::DoNotOptimize(room);
    }
  }
  state.counters["rooms"] = static_cast<double>(rooms);
}

BENCHMARK(PoolTapesMade)->Unit(benchmark::kMillisecond);
BENCHMARK(PoolTapeRooms)->Unit(benchmark::kMillisecond);

}  // namespace
