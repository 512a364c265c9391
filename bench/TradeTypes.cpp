#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Guard.h"
#include "Trades/TradeTypes.h"

namespace {

// The tree over 10,000 trades with every fact known and a planted two-level split, so the
// root and both children run their 1,000 shuffles. It has no goal: under the guard over 2,000.
void tradeTypesTenThousandTrades(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(qx::bench::unjudged(10'000, 2'000));
  qx::SplitMix64 random(7);
  const auto uniform = [&random] { return static_cast<double>(random.next() >> 11) / 9007199254740992.0; };
  std::vector<std::vector<std::optional<double>>> columns(qx::TradeTypes::candidates().size(),
                                                          std::vector<std::optional<double>>(n));
  std::vector<double> results(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t row = 0; row < columns.size(); ++row) {
      const auto& thresholds = qx::TradeTypes::candidates()[row].thresholds;
      columns[row][i] = thresholds.front() + uniform() * (thresholds.back() - thresholds.front()) * 1.2;
    }
    const bool young = *columns[0][i] < 86400;
    const bool morning = *columns[4][i] < 12;
    results[i] = (uniform() - 0.5) * 20 + (young ? -3 : 3) + (morning ? -2 : 2);
  }
  for (auto _ : state) {
    auto leaves = qx::TradeTypes::grow(columns, results);
    benchmark::DoNotOptimize(leaves);
  }
}
BENCHMARK(tradeTypesTenThousandTrades)->Unit(benchmark::kMillisecond);

}  // namespace
