// The trader-state stage of a review over the made-up trader of 10,000 trades: the log of
// its pulses and nights, and the state of every trade at its opening against the trader's
// own sessions. The pulses are made before the timing; each run is handed a copy, as a
// review is handed the reader's list, and what a run leaves is freed outside the timing.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchAssets.h"
#include "Guard.h"
#include "Foundation/Calendar.h"
#include "Records/Pulse.h"
#include "Records/RoundTrip.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "Standings/Seismograph.h"

namespace {

using namespace qx;

class FixedClock final : public Clock {
 public:
  Date now() const override { return bench::kReviewNow; }
};

/// The trips of one review of the made-up trader, with its pulses and nights.
struct Readings {
  std::vector<RoundTrip> trips;
  std::vector<Pulse> pulses;
  std::map<std::string, double> nights;
};

const Readings& readings(std::int64_t trades) {
  static std::map<std::int64_t, Readings> made;
  auto found = made.find(trades);
  if (found != made.end()) return found->second;
  const FixedClock clock;
  const auto sample = std::make_shared<const Sample>(bench::madeUpTrader(trades));
  auto reviewer = SampleReviewer::make(sample, std::nullopt, {}, clock);
  Readings out;
  out.trips = reviewer.reviewer->review(Sample::wallets(), bench::reviewRequest()).trips;
  const Calendar calendar = Calendar::utc();
  out.pulses = sample->pulses(out.trips, calendar);
  out.nights = sample->nights(out.trips, calendar);
  return made.emplace(trades, std::move(out)).first->second;
}

void TraderStateLog(benchmark::State& state) {
  const Readings& made = readings(state.range(0));
  std::optional<Seismograph::Log> log;
  for (auto _ : state) {
    state.PauseTiming();
    log.reset();
    std::vector<Pulse> pulses = made.pulses;
    std::map<std::string, double> nights = made.nights;
    state.ResumeTiming();
    log.emplace(std::move(pulses), std::move(nights), Calendar::utc());
    benchmark::DoNotOptimize(log->first());
  }
  state.counters["pulses"] = static_cast<double>(made.pulses.size());
}

void TraderStateStates(benchmark::State& state) {
  const Readings& made = readings(state.range(0));
  const Seismograph::Log log(made.pulses, made.nights, Calendar::utc());
  std::vector<RoundTrip> trips;
  for (auto _ : state) {
    state.PauseTiming();
    trips = made.trips;
    state.ResumeTiming();
    Seismograph::addStates(trips, log);
    benchmark::DoNotOptimize(trips.data());
  }
}

// Neither has a goal: under the guard both read a trader of 500 trades, whose review is most of
// the program's time there.
BENCHMARK(TraderStateLog)->Arg(bench::unjudged(10'000, 500))->Unit(benchmark::kMillisecond);
BENCHMARK(TraderStateStates)->Arg(bench::unjudged(10'000, 500))->Unit(benchmark::kMillisecond);

}  // namespace
