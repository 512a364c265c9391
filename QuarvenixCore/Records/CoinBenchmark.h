#pragma once
// layer: shared record

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/Insight.h"
#include "Records/PriceSnapshot.h"

namespace qx {

struct LedgerPolicy;
struct RoundTrip;

/// One network's trades counted in the network's own coin against simply holding it.
struct CoinBenchmark {
  Network network{};
  /// Coins received back − coins paid − fees in coins; above 0 is more than holding left.
  double coinDelta{};
  double coinsPaid{};
  /// `coinDelta` at the coin's current price; absent without one.
  std::optional<double> valueNow{};
  std::int64_t trades{};

  const std::string& id() const { return network.id(); }

  bool operator==(const CoinBenchmark&) const = default;
};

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

template <>
struct std::hash<qx::CoinBenchmark> {
  std::size_t operator()(const qx::CoinBenchmark& benchmark) const noexcept;
};
