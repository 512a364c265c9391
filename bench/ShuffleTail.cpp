// The draws a made-up pass pick makes after its token is found, so that its generator ends
// where a whole shuffle of every token would: one pick per counted trip over thousands of
// tokens, the part of a made-up review that grows with trades × tokens. "lanes" 1 draws a
// stretch at a time as one lane; 8 uses the processor's eight-lane arithmetic where it has
// it. "items_per_second" counts the draws.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Foundation/BatchShuffle.h"
#include "Foundation/SplitMix64.h"

namespace {

void shuffleTail(benchmark::State& state) {
  const auto tokens = static_cast<std::uint64_t>(state.range(0));
  const bool wide = state.range(1) == 8;
  qx::SplitMix64 generator(0x4C6F6F6B73);
  for (auto _ : state) {
    qx::Stats::drawShuffle(tokens, generator, wide ? qx::LaneWidth::widest : qx::LaneWidth::one);
    benchmark::DoNotOptimize(generator.state);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tokens - 1));
}
BENCHMARK(shuffleTail)->ArgsProduct({{10'000, 30'000}, {1, 8}})->ArgNames({"tokens", "lanes"});

}  // namespace
