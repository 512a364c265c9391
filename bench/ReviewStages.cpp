// The review bench over a made-up trader of 10,000 trades: a warm review (the second over
// one review object, as the application's refresh reviews are) and the follow-ups after it,
// each stage a counter in seconds per run, so the figure that misses its goal is named.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "BenchAssets.h"
#include "Guard.h"
#include "Foundation/Calendar.h"
#include "Platform/HeapSetup.h"
#include "Sample/ReviewBench.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"

namespace {

using namespace qx;

class FixedClock final : public Clock {
 public:
  Date now() const override { return bench::kReviewNow; }
};

Reviewer::Request request() { return bench::reviewRequest(); }

void ReviewStagesWarm(benchmark::State& state) {
  const FixedClock clock;
  const auto sample = std::make_shared<const Sample>(bench::madeUpTrader(state.range(0)));
  auto made = SampleReviewer::make(sample, std::nullopt, {}, clock);
  (void)made.reviewer->review(Sample::wallets(), request());
  const ReviewBench::Reviewing warm = [&](const ReviewProgress::Handler& progress) {
    return made.reviewer->review(Sample::wallets(), request(), progress);
  };
  std::map<std::string, double> seconds;
  std::size_t trips = 0;
  for (auto _ : state) {
    const auto result = ReviewBench::run(*sample, Calendar::utc(), warm, clock);
    for (const auto& stage : result.stages) seconds[stage.name] += stage.seconds;
    trips = result.review.trips.size();
  }
  for (const auto& [name, total] : seconds)
    state.counters[name] = benchmark::Counter(total / static_cast<double>(state.iterations()));
  state.counters["trips"] = static_cast<double>(trips);
  bench::goal(state, 400, state.range(0), 10'000);
}

void ReviewStagesCold(benchmark::State& state) {
  const FixedClock clock;
  const auto sample = std::make_shared<const Sample>(bench::madeUpTrader(state.range(0)));
  std::map<std::string, double> seconds;
  for (auto _ : state) {
    state.PauseTiming();
    bench::forgetKeptResults();  // nothing kept from the warm bench before it
    state.ResumeTiming();
    const auto result = ReviewBench::run(sample, Calendar::utc(), clock);
    for (const auto& stage : result.stages) seconds[stage.name] += stage.seconds;
  }
  for (const auto& [name, total] : seconds)
    state.counters[name] = benchmark::Counter(total / static_cast<double>(state.iterations()));
  bench::goal(state, 700, state.range(0), 10'000);
}

// As the program does at its start, before any thread.
const bool arenasCapped = [] {
  setUpHeap();
  return true;
}();

BENCHMARK(ReviewStagesWarm)->Arg(bench::sized(10'000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::guarded() ? 1 : 3);
BENCHMARK(ReviewStagesCold)->Arg(bench::sized(10'000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
