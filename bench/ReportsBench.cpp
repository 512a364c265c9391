// The reports the review makes after its checks, each timed alone over the trips of one
// finished review of a made-up trader: the EV report with its random buyers, the sources,
// the tolls, the ranges of the findings and the trust grades. A stage of the review's
// "testing" step that grows can be named here without a whole review per run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Evaluation/TrustGrades.h"
#include "Foundation/Calendar.h"
#include "Ledger/TollReport.h"
#include "Platform/HeapSetup.h"
#include "Reports/Controls.h"
#include "Reports/EVReport.h"
#include "Review/Reviewer.h"
#include "Review/SourceOrigins.h"
#include "RuleBooks/Ranges.h"
#include "BenchAssets.h"
#include "Guard.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"

namespace {

using namespace qx;

/// One reviewed trader, with the controls its EV report reads; only the latest size asked
/// for is kept.
struct Reviewed {
  Review review{};
  Controls::Map controls{};
};

const Reviewed& reviewed(std::int64_t trades) {
  static std::int64_t size = 0;
  static std::unique_ptr<Reviewed> held;
  if (!held || size != trades) {
    held.reset();
    auto made = SampleReviewer::make(std::make_shared<const Sample>(bench::madeUpTrader(trades)));
    held = std::make_unique<Reviewed>();
    held->review = made.reviewer->review(Sample::wallets(), bench::reviewRequest());
    std::vector<Controls::Ask> asks;
    for (const auto& trip : held->review.trips)
      if (auto ask = Controls::ask(trip)) asks.push_back(std::move(*ask));
    held->controls = Sample::controls(asks);
    size = trades;
  }
  return *held;
}

void EVReportMake(benchmark::State& state) {
  const Reviewed& made = reviewed(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(EVReport::make(made.review.trips, made.controls));
}

void SourcesReport(benchmark::State& state) {
  const Reviewed& made = reviewed(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Sources::report(made.review.trips));
}

void TollReportMake(benchmark::State& state) {
  const Reviewed& made = reviewed(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(TollReport::make(made.review.trips, Calendar::utc()));
}

void RangesNamed(benchmark::State& state) {
  const Reviewed& made = reviewed(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Ranges::namedEstimates(made.review.insights, made.review.trips, Calendar::utc(), bench::kReviewNow));
  }
}

void TrustGradesRun(benchmark::State& state) {
  const Reviewed& made = reviewed(state.range(0));
  const Review& review = made.review;
  const std::map<std::string, Sensitivity> none;
  const auto& sensitivity = review.sensitivity ? *review.sensitivity : none;
  Trust::SkippedLookup skipped;
  if (const EVReport* ev = review.ev.get()) skipped = EVReport::SkippedIndex::lookup(*ev);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TrustGrades::run(review.trips, review.insights, review.validation.get(), sensitivity,
                                              Calendar::utc(), {}, {}, skipped));
  }
}

const bool registered = [] {
  // As the program does at its start, before any thread.
  setUpHeap();
  // None has a goal: under the guard the five read one trader of 500 trades, whose review is
  // most of the program's time there.
  const std::vector<std::int64_t> sizes =
      bench::guarded() ? std::vector<std::int64_t>{500} : std::vector<std::int64_t>{3'000, 10'000};
  for (const std::int64_t trades : sizes) {
    for (const auto& [name, run] : {std::pair{"EVReportMake", &EVReportMake}, std::pair{"SourcesReport", &SourcesReport},
                                    std::pair{"TollReportMake", &TollReportMake}, std::pair{"RangesNamed", &RangesNamed},
                                    std::pair{"TrustGradesRun", &TrustGradesRun}}) {
      benchmark::RegisterBenchmark(name, run)->Arg(trades)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    }
  }
  return true;
}();

}  // namespace
