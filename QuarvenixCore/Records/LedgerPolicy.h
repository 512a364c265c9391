#pragma once

#include <cstddef>
#include <set>

#include "Foundation/AssetID.h"

namespace qx {

/// The trader's choices the ledger obeys.
struct LedgerPolicy {
  /// A network's own coin counts as a position (gets trips) instead of as cash.
  bool nativeIsPosition = false;
  /// Tokens the trader left out; the activity builder drops them before the ledger runs.
  std::set<AssetID> leftOut{};

  bool operator==(const LedgerPolicy&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::LedgerPolicy> {
  std::size_t operator()(const qx::LedgerPolicy& policy) const noexcept {
    std::size_t seed = policy.nativeIsPosition ? 1 : 0;
    for (const auto& asset : policy.leftOut) {
      seed ^= std::hash<qx::AssetID>{}(asset) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};
