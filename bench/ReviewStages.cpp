// The review bench over a made-up trader of 10,000 trades: a warm review (the second over
// one review object, as the application's refresh reviews are) and the follow-ups after it,
// each stage a counter in seconds per run, so the figure that misses its goal is named.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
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

/// The clock of every review here; the review objects keep it.
const Clock& fixedClock() {
  static const FixedClock clock;
  return clock;
}

/// Under the guard, which runs the cold bench first, the trader it read and the review object
/// it reviewed with: the warm bench reviews over them, as it would over a review object it
/// first reviewed with itself, so the guard pays for one trader and one review fewer. Timing
/// runs keep none.
struct ColdLeft {
  std::int64_t trades = 0;
  std::shared_ptr<const Sample> sample{};
  std::optional<SampleReviewer> made{};
};

ColdLeft& coldLeft() {
  static ColdLeft left;
  return left;
}

void ReviewStagesWarm(benchmark::State& state) {
  const Clock& clock = fixedClock();
  ColdLeft left = std::move(coldLeft());
  coldLeft() = {};
  const bool reuse = left.made && left.trades == state.range(0);
  const auto sample = reuse ? left.sample : std::make_shared<const Sample>(bench::madeUpTrader(state.range(0)));
  SampleReviewer made = reuse ? std::move(*left.made) : SampleReviewer::make(sample, std::nullopt, {}, clock);
  if (!reuse) (void)made.reviewer->review(Sample::wallets(), request());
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
  bench::goal(state, 600, state.range(0), 10'000);
}

void ReviewStagesCold(benchmark::State& state) {
  const Clock& clock = fixedClock();
  const auto sample = std::make_shared<const Sample>(bench::madeUpTrader(state.range(0)));
  coldLeft() = {};
  std::map<std::string, double> seconds;
  for (auto _ : state) {
    state.PauseTiming();
    bench::forgetKeptResults();  // nothing kept from the warm bench before it
    state.ResumeTiming();
    ReviewBench::Result result;
    if (bench::guarded()) {
      // The review as the sample's own run makes it, its review object kept for the warm bench.
      std::optional<SampleReviewer> kept;
      const ReviewBench::Reviewing cold = [&](const ReviewProgress::Handler& progress) {
        kept = SampleReviewer::make(sample, std::nullopt, {}, clock);
        return kept->reviewer->review(Sample::wallets(), request(), progress);
      };
      result = ReviewBench::run(*sample, Calendar::utc(), cold, clock);
      coldLeft() = {state.range(0), sample, std::move(kept)};
    } else {
      result = ReviewBench::run(sample, Calendar::utc(), clock);
    }
    for (const auto& stage : result.stages) seconds[stage.name] += stage.seconds;
  }
  for (const auto& [name, total] : seconds)
    state.counters[name] = benchmark::Counter(total / static_cast<double>(state.iterations()));
  bench::goal(state, 1'000, state.range(0), 10'000);
}

// As the program does at its start, before any thread.
const bool arenasCapped = [] {
  setUpHeap();
  return true;
}();

// Timing runs time the warm review first; the guard the cold one, whose review object the warm
// one then reviews over.
const bool registered = [] {
  const auto warm = [] {
    benchmark::RegisterBenchmark("ReviewStagesWarm", ReviewStagesWarm)
        ->Arg(bench::sized(10'000))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(bench::guarded() ? 1 : 3);
  };
  const auto cold = [] {
    benchmark::RegisterBenchmark("ReviewStagesCold", ReviewStagesCold)
        ->Arg(bench::sized(10'000))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  };
  if (bench::guarded()) {
    cold();
    warm();
  } else {
    warm();
    cold();
  }
  return true;
}();

}  // namespace
