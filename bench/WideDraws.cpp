// The resamplings' draws eight at a time against one at a time: a block of 32 bootstrap
// resamples of 7,000 values each, one resample of a mean's bootstrap (its picks by the
// residue of each draw), and positions drawn ahead of their use. "lanes" 1 draws one at a
// time; 8 uses the processor's eight-lane arithmetic where it has it, and 4 its four-lane
// arithmetic (8 falls back to it without eight lanes). "items_per_second"
// counts the draws.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/LaneWidth.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/WideDraws.h"

namespace {

void bootstrapPicks(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const qx::LaneWidth width = state.range(1) == 8   ? qx::LaneWidth::widest
                              : state.range(1) == 4 ? qx::LaneWidth::four
                                                    : qx::LaneWidth::one;
  qx::SplitMix64 generator(0x426F6F74);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(generator.index(2001) - 1000);
  std::vector<double> sums(32);  // a block of resamples
  for (auto _ : state) {
    qx::wide_draws::sumsOfPicks(generator, count, values, count, sums, width);
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count * sums.size()));
}
BENCHMARK(bootstrapPicks)->ArgsProduct({{7'000}, {1, 4, 8}})->ArgNames({"items", "lanes"});

void meanResamplePicks(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const qx::LaneWidth width = state.range(1) == 8   ? qx::LaneWidth::widest
                              : state.range(1) == 4 ? qx::LaneWidth::four
                                                    : qx::LaneWidth::one;
  qx::SplitMix64 generator(0x4D65616E);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(generator.index(2001) - 1000);
  for (auto _ : state) benchmark::DoNotOptimize(qx::wide_draws::sumOfResidues(generator, values, count, width));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(meanResamplePicks)->ArgsProduct({{3'000}, {1, 4, 8}})->ArgNames({"items", "lanes"});

// Positions drawn ahead of their use: 10,000 below a bound of 3,000, as a resampling of
// that many trades draws them.
void positionIndexes(benchmark::State& state) {
  const qx::LaneWidth width = state.range(0) == 8   ? qx::LaneWidth::widest
                              : state.range(0) == 4 ? qx::LaneWidth::four
                                                    : qx::LaneWidth::one;
  qx::SplitMix64 generator(0x496E6478);
  std::vector<std::uint64_t> positions(10'000);
  for (auto _ : state) {
    qx::wide_draws::indexes(generator, 3'000, positions, width);
    benchmark::DoNotOptimize(positions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(positions.size()));
}
BENCHMARK(positionIndexes)->Arg(1)->Arg(4)->Arg(8)->ArgNames({"lanes"});

}  // namespace
