// Trust's shuffle test of one rule kind over the counted trips of one network: a thousand
// rounds of dealing the results out again and searching the rule's kind of slice, on one
// worker. "trips" is the list's length.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/Calendar.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Records/Origin.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Guard.h"

namespace {

using namespace qx;

/// Trips with results, hours, ages, caps and places in line that carry no pattern.
std::vector<RoundTrip> trips(std::int64_t count) {
  SplitMix64 random(0x7275737473ULL);
  const auto uniform = [&random] { return Stats::unit(random); };
  std::vector<RoundTrip> made;
  made.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    RoundTrip trip;
    trip.asset = AssetID{Network::base(), "0x" + std::to_string(i)};
    trip.openedAt = 1'700'000'000 + static_cast<double>(i) * 3'000 + std::floor(uniform() * 86'400);
    trip.closedAt = trip.openedAt + 3'600;
    trip.invested = 100;
    trip.costOfSold = 100;
    trip.proceeds = 100 + std::round((uniform() - 0.52) * 4'000) / 100;
    trip.tokenAgeAtEntry = std::exp(uniform() * 15);
    trip.marketCapAtEntry = std::exp(9 + uniform() * 8);
    trip.lineAtEntry = static_cast<std::int64_t>(uniform() * 4'000);
    trip.lineAtLeast = uniform() < 0.1;
    made.push_back(std::move(trip));
  }
  return made;
}

// Times one kind's shuffle test over `list`.
void timeShuffleTest(benchmark::State& state, const RuleSpec& spec, const std::vector<RoundTrip>& list) {
  const Calendar calendar = Calendar::utc();
  for (auto _ : state) {
    // The counts of the round before are kept under the same key: each round shuffles afresh.
    state.PauseTiming();
    TrustGrades::forgetKeptShuffles();
    state.ResumeTiming();
    auto chance = TrustGrades::shuffleTest(spec, list, calendar, RoundBlocks{1});
    benchmark::DoNotOptimize(chance);
  }
  state.counters["trips"] = static_cast<double>(list.size());
}

void shuffleTest(benchmark::State& state, RuleSpec spec) { timeShuffleTest(state, spec, trips(state.range(0))); }

// None has a goal: under the guard each runs over a twentieth of the trips.
BENCHMARK_CAPTURE(shuffleTest, hours, RuleSpec{RuleSpec::TradingHours{5}})->Arg(qx::bench::unjudged(3'000, 150))->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shuffleTest, weekday, RuleSpec{RuleSpec::Weekday{2}})->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shuffleTest, tokenAge, RuleSpec{RuleSpec::TokenAge{3600}})->Arg(qx::bench::unjudged(3'000, 150))->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shuffleTest, cap, RuleSpec{RuleSpec::CapLimit{30'000}})->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shuffleTest, line, RuleSpec{RuleSpec::LineLimit{3'000}})->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);

// The source test over the same trips, each from one of `sources` sites drawn at random (a
// trader's trades come from a handful of them).
void sourceTest(benchmark::State& state) {
  std::vector<RoundTrip> list = trips(state.range(0));
  SplitMix64 random(0x736F75726365ULL);
  const auto sources = static_cast<std::uint64_t>(state.range(1));
  for (RoundTrip& trip : list) trip.origin = Origin(Origin::Kind::site, "s" + std::to_string(random.nextBelow(sources)) + ".example");
  timeShuffleTest(state, RuleSpec{RuleSpec::SourceMute{"site:s0.example", "s0.example"}}, list);
}

BENCHMARK(sourceTest)->Args({qx::bench::unjudged(9'000, 450), 3})->Args({qx::bench::unjudged(9'000, 450), 7})->Args({qx::bench::unjudged(9'000, 450), 12})->Unit(benchmark::kMillisecond);

// Token age and place in line asked together over the same trips, as trust asks the kinds
// of one network: the two share each round's shuffle (compare with tokenAge plus line).
void shuffleTestsTogether(benchmark::State& state) {
  const std::vector<RoundTrip> list = trips(state.range(0));
  const Calendar calendar = Calendar::utc();
  const std::vector<RuleSpec> specs{RuleSpec{RuleSpec::TokenAge{3600}}, RuleSpec{RuleSpec::LineLimit{3'000}}};
  for (auto _ : state) {
    state.PauseTiming();
    TrustGrades::forgetKeptShuffles();
    state.ResumeTiming();
    auto chances = TrustGrades::shuffleTests(specs, list, calendar, RoundBlocks{1});
    benchmark::DoNotOptimize(chances);
  }
  state.counters["trips"] = static_cast<double>(list.size());
}

BENCHMARK(shuffleTestsTogether)->Arg(qx::bench::unjudged(9'000, 450))->Unit(benchmark::kMillisecond);

}  // namespace
