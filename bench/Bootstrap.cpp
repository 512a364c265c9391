#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"

namespace {

// One rule range: a year of daily differences resampled 1,000 times at level 0.9, the
// size of the ranges a review computes for each rule set.
void bootstrapOneYearThousandDraws(benchmark::State& state) {
  qx::SplitMix64 generator(2024);
  std::vector<std::vector<double>> series(1, std::vector<double>(365));
  for (double& value : series[0]) value = static_cast<double>(generator.index(2001) - 1000) / 10;
  for (auto _ : state) {
    auto ranges = qx::Stats::bootstrapDraws(series, 1000, qx::Stats::seed("quarvenix.ranges"), 0.9);
    benchmark::DoNotOptimize(ranges);
  }
}
BENCHMARK(bootstrapOneYearThousandDraws)->Unit(benchmark::kMillisecond);

}  // namespace
