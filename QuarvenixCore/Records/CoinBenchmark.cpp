/*
 * Hashes a benchmark by mixing its fields in a fixed order into the network's id hash; an absent
 * current value adds only a flag of 0.
 */
#include "Records/CoinBenchmark.h"

#include "Records/CashFlow.h"

std::size_t std::hash<qx::CoinBenchmark>::operator()(const qx::CoinBenchmark& benchmark) const noexcept {
  std::size_t seed = benchmark.network.idHash();
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(qx::hashDouble(benchmark.coinDelta));
  mix(qx::hashDouble(benchmark.coinsPaid));
  mix(benchmark.valueNow ? 1 : 0);
  if (benchmark.valueNow) mix(qx::hashDouble(*benchmark.valueNow));
  mix(std::hash<std::int64_t>{}(benchmark.trades));
  return seed;
}
