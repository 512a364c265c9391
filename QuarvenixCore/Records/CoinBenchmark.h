#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Network.h"

namespace qx {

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

}  // namespace qx

template <>
struct std::hash<qx::CoinBenchmark> {
  std::size_t operator()(const qx::CoinBenchmark& benchmark) const noexcept;
};
