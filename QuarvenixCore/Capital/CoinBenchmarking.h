#pragma once

#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Records/CoinBenchmark.h"
#include "Records/Insight.h"
#include "Records/PriceSnapshot.h"

namespace qx {

struct LedgerPolicy;
struct RoundTrip;

/// Each network's trades counted in its own coin against simply holding the coin.
namespace Benchmark {

/// The benchmark of every network with at least 5 counted trips paid and sold in its own
/// coin, in catalogue order; empty when the ledger counts the coin as a position.
std::vector<CoinBenchmark> coin(const std::vector<RoundTrip>& trips, const PriceSnapshot& prices,
                                const std::unordered_map<AssetID, double>& current, const LedgerPolicy& policy);

/// The verdict: a leak or a strength when the result in coins is at least 2 % of the coins
/// put in, a note otherwise. `scoped` limits the insight to the benchmark's network.
Insight insight(const CoinBenchmark& benchmark, bool scoped);

}  // namespace Benchmark
}  // namespace qx
