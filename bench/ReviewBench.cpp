// Whole reviews of made-up traders of 1,000 and 10,000 trades through the sample's own
// review object: no network, no cache file. Cold is the first review of a fresh review
// object; warm is the same review again over what the first one left. Each step of the
// review's progress is reported as a counter (seconds per review), so a slow step can be
// named.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BenchAssets.h"
#include "Foundation/Calendar.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"

namespace {

using namespace qx;

/// 2025-06-16 09:00 UTC: every run reviews the same traders.
constexpr Date kNow = 1'750'064'400;
constexpr int kDays = 365;

std::shared_ptr<const Sample> trader(std::int64_t trades) {
  static std::map<std::int64_t, std::shared_ptr<const Sample>> made;
  auto& sample = made[trades];
  if (!sample) {
    sample = std::make_shared<const Sample>(
        Sample::synthetic(trades, 0x5eed0000ULL + static_cast<std::uint64_t>(trades), kDays, kNow, Calendar::utc()));
  }
  return sample;
}

Reviewer::Request request() {
  Reviewer::Request made;
  made.pathBudget = 90;
  made.now = kNow;
  return made;
}

void report(benchmark::State& state, const std::map<std::string, double>& stages, std::int64_t reviews,
            std::size_t trips) {
  for (const auto& [name, seconds] : stages) {
    state.counters[name] = benchmark::Counter(seconds / static_cast<double>(reviews));
  }
  state.counters["trips"] = static_cast<double>(trips);
  state.SetComplexityN(state.range(0));
}

void ReviewCold(benchmark::State& state) {
  const auto sample = trader(state.range(0));
  std::map<std::string, double> stages;
  std::size_t trips = 0;
  for (auto _ : state) {
    bench::StageMarks marks;
    auto made = SampleReviewer::make(sample);
    const auto review = made.reviewer->review(Sample::wallets(), request(), marks.handler());
    marks.addTo(stages, bench::StageMarks::Clock::now());
    trips = review.trips.size();
    benchmark::DoNotOptimize(review.stats.scored);
  }
  report(state, stages, state.iterations(), trips);
}

void ReviewWarm(benchmark::State& state) {
  const auto sample = trader(state.range(0));
  auto made = SampleReviewer::make(sample);
  (void)made.reviewer->review(Sample::wallets(), request());
  std::map<std::string, double> stages;
  std::size_t trips = 0;
  for (auto _ : state) {
    bench::StageMarks marks;
    const auto review = made.reviewer->review(Sample::wallets(), request(), marks.handler());
    marks.addTo(stages, bench::StageMarks::Clock::now());
    trips = review.trips.size();
    benchmark::DoNotOptimize(review.stats.scored);
  }
  report(state, stages, state.iterations(), trips);
}

BENCHMARK(ReviewCold)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(ReviewWarm)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
