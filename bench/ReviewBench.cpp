// Whole reviews of made-up traders of 1,000 to 30,000 trades through the sample's own
// review object: no network, no cache file. Cold is the first review of a fresh review
// object, with nothing kept from earlier reviews' exact inputs. Warm is a review of a history
// the process has not reviewed yet, over a review object that has reviewed before: the results
// kept under earlier reviews' exact inputs (trade type trees, shuffle counts, resamplings) are
// dropped before each one, as a history with one new trade misses every one of them. Kept is
// the same review again over what the one before it kept, the figure of a refresh of an
// unchanged history. Each step of the
// review's progress is reported as a counter (seconds per review), so a slow step can be
// named, and "peakMB" is the process's peak resident memory during the benchmark (the
// made-up trader's history included, as a trader's own history would be). "allocs" counts
// the heap blocks one review asks of operator new, over all its threads, and "faults" the
// pages it touched afresh (minor page faults of the process, per review): the price of
// handing the heap's free pages back between reviews.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <sys/resource.h>

#include "AllocationCount.h"
#include "BenchAssets.h"
#include "Guard.h"
#include "PeakMemory.h"
#include "Foundation/Calendar.h"
#include "Platform/HeapSetup.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"

namespace {

using namespace qx;

/// The made-up trader of this many trades; only the latest one asked for is kept, so that
/// a benchmark's peak memory holds one trader's history.
std::shared_ptr<const Sample> trader(std::int64_t trades) {
  static std::int64_t size = 0;
  static std::shared_ptr<const Sample> sample;
  if (!sample || size != trades) {
    sample.reset();
    sample = std::make_shared<const Sample>(bench::madeUpTrader(trades));
    size = trades;
  }
  return sample;
}

using qx::bench::peakMB;
using qx::bench::resetPeak;

/// The process's minor page faults so far; 0 where unknown.
std::uint64_t minorFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_minflt);
}

Reviewer::Request request() { return bench::reviewRequest(); }

void report(benchmark::State& state, const std::map<std::string, double>& stages, std::int64_t reviews,
            std::size_t trips, std::uint64_t allocated, std::uint64_t faults) {
  for (const auto& [name, seconds] : stages) {
    state.counters[name] = benchmark::Counter(seconds / static_cast<double>(reviews));
  }
  state.counters["trips"] = static_cast<double>(trips);
  state.counters["allocs"] = static_cast<double>(allocated) / static_cast<double>(reviews);
  state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(reviews);
  state.counters["peakMB"] = peakMB();
  state.SetComplexityN(state.range(0));
}

/// Under the guard, the review object of the last review and the size it reviewed: the
/// review that follows reviews over it, as it would over the review object it first reviews
/// with itself, so the guard pays for one review fewer. Timing runs keep none.
struct LeftOver {
  std::int64_t trades = 0;
  std::optional<SampleReviewer> made{};
};

LeftOver& leftOver() {
  static LeftOver left;
  return left;
}

void ReviewCold(benchmark::State& state) {
  const auto sample = trader(state.range(0));
  leftOver() = {};
  resetPeak();
  std::map<std::string, double> stages;
  std::size_t trips = 0;
  std::uint64_t allocated = 0;
  std::uint64_t faults = 0;
  // The review object of the review before, let go with the clock stopped: the program
  // keeps its review object for the reviews that follow and lets it go only as it ends,
  // which no trader waits for.
  std::optional<SampleReviewer> previous;
  for (auto _ : state) {
    state.PauseTiming();
    previous.reset();
    bench::forgetKeptResults();
    state.ResumeTiming();
    bench::StageMarks marks;
    const std::uint64_t before = qx::bench::allocations.load();
    const std::uint64_t faultsBefore = minorFaults();
    auto made = SampleReviewer::make(sample);
    const auto review = made.reviewer->review(Sample::wallets(), request(), marks.handler());
    marks.addTo(stages, bench::StageMarks::Clock::now());
    allocated += qx::bench::allocations.load() - before;
    faults += minorFaults() - faultsBefore;
    trips = review.trips.size();
    benchmark::DoNotOptimize(review.stats.scored);
    if (bench::guarded()) {
      leftOver() = {state.range(0), std::move(made)};
    } else {
      previous = std::move(made);
    }
  }
  previous.reset();
  report(state, stages, state.iterations(), trips, allocated, faults);
  bench::goal(state, 1'000, state.range(0), 10'000);
}

/// The reviews over one review object that has reviewed the trader once; with `keep` false
/// the results kept under earlier reviews' exact inputs are dropped before each.
void reviewAgain(benchmark::State& state, bool keep) {
  const auto sample = trader(state.range(0));
  resetPeak();
  const bool reuse = leftOver().made && leftOver().trades == state.range(0);
  SampleReviewer made = reuse ? std::move(*leftOver().made) : SampleReviewer::make(sample);
  leftOver() = {};
  if (!reuse) (void)made.reviewer->review(Sample::wallets(), request());
  std::map<std::string, double> stages;
  std::size_t trips = 0;
  std::uint64_t allocated = 0;
  std::uint64_t faults = 0;
  for (auto _ : state) {
    if (!keep) {
      state.PauseTiming();
      bench::forgetKeptResults();
      state.ResumeTiming();
    }
    bench::StageMarks marks;
    const std::uint64_t before = qx::bench::allocations.load();
    const std::uint64_t faultsBefore = minorFaults();
    const auto review = made.reviewer->review(Sample::wallets(), request(), marks.handler());
    marks.addTo(stages, bench::StageMarks::Clock::now());
    allocated += qx::bench::allocations.load() - before;
    faults += minorFaults() - faultsBefore;
    trips = review.trips.size();
    benchmark::DoNotOptimize(review.stats.scored);
  }
  report(state, stages, state.iterations(), trips, allocated, faults);
  bench::goal(state, 600, state.range(0), 10'000);
  if (bench::guarded()) leftOver() = {state.range(0), std::move(made)};
}

void ReviewWarm(benchmark::State& state) { reviewAgain(state, false); }
void ReviewKept(benchmark::State& state) { reviewAgain(state, true); }

// Cold, warm and kept of one size run back to back, so each trader is made once. CPU time is the
// process's, over all its threads.
const bool registered = [] {
  // As the program does at its start, before any thread.
  setUpHeap();
  // The guard runs one small size, against the goals of a 10,000-trade review scaled to it.
  const std::vector<std::int64_t> sizes =
      bench::guarded() ? std::vector<std::int64_t>{bench::sized(10'000)} : std::vector<std::int64_t>{1'000, 3'000, 10'000, 30'000};
  for (const std::int64_t trades : sizes) {
    for (const auto& [name, run] : {std::pair{"ReviewCold", &ReviewCold}, std::pair{"ReviewWarm", &ReviewWarm},
                                    std::pair{"ReviewKept", &ReviewKept}}) {
      // The guard leaves out the kept figure: no goal of its own, and a warm review's work
      // less what it finds kept.
      if (bench::guarded() && run == &ReviewKept) continue;
      benchmark::RegisterBenchmark(name, run)
          ->Arg(trades)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
