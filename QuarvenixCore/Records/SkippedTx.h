#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"

namespace qx {

/// A transaction with several assets in or out, which the ledger does not turn into fills.
struct SkippedTx {
  struct Leg {
    std::string symbol{};
    double qty = 0;  ///< positive
    bool operator==(const Leg&) const = default;
  };

  Network network{};
  std::string txID{};
  Date time = 0;
  std::vector<Leg> sent{};  ///< assets that left the wallets
  std::vector<Leg> got{};   ///< assets that came in

  /// network id, ":" and the transaction id.
  std::string id() const { return network.id() + ":" + txID; }

  bool operator==(const SkippedTx&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::SkippedTx> {
  std::size_t operator()(const qx::SkippedTx& skipped) const noexcept {
    std::size_t seed = std::hash<std::string>{}(skipped.id());
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<double>{}(skipped.time));
    for (const auto* legs : {&skipped.sent, &skipped.got}) {
      for (const auto& leg : *legs) {
        mix(std::hash<std::string>{}(leg.symbol));
        mix(std::hash<double>{}(leg.qty));
      }
      mix(legs->size());
    }
    return seed;
  }
};
