/*
 * Measures Keccak::hash256 on a single 1,024-byte input, filled once with a fixed byte pattern
 * before the timed loop, and reports the bytes hashed per second.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Keccak.h"

namespace {

void keccak256OneKiB(benchmark::State& state) {
  std::vector<std::uint8_t> input(1024);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (auto _ : state) {
    auto digest = qx::Keccak::hash256(input);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(keccak256OneKiB);

}  // namespace
