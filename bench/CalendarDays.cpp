// The day of every trip as the trades list asks it: the start of the local day of the open and
// of the close of 10,000 trades spread over two years, in UTC (worked out without the calendar)
// and in a zone with a summer time (worked out by the calendar), in the list's order.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/SplitMix64.h"
#include "Guard.h"

namespace {

constexpr std::int64_t kFull = 10'000;
/// The trades list's 2 calls per trip are a small part of its goal of 300 ms.
constexpr double kGoalMs = 10;

void StartOfDay(benchmark::State& state, const std::string& zone) {
  const qx::Calendar calendar(zone);
  const auto trips = state.range(0);
  qx::SplitMix64 random(11);
  std::vector<qx::Date> moments;
  qx::Date at = 1'700'000'000;
  for (std::int64_t i = 0; i < trips; ++i) {
    at += static_cast<double>(random.next() % 12'000);
    moments.push_back(at);
    moments.push_back(at + static_cast<double>(random.next() % 90'000));
  }
  for (auto _ : state) {
    qx::Date sum = 0;
    for (const qx::Date moment : moments) sum += calendar.startOfDay(moment);
    benchmark::DoNotOptimize(sum);
  }
  qx::bench::goal(state, kGoalMs, trips, kFull);
}

const bool registered = [] {
  const auto trips = qx::bench::sized(kFull, 1'000);
  for (const std::string zone : {"UTC", "Europe/Berlin"}) {
    benchmark::RegisterBenchmark(("StartOfDay/" + zone).c_str(), [zone](benchmark::State& state) {
      StartOfDay(state, zone);
    })->Arg(trips)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
