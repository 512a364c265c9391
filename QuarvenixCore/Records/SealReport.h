#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"

namespace qx {

/// How the scored trades made under a sealed plan fared against the other scored trades;
/// computed on demand by `SealReports::make` (Seals/SealReports.h), never stored.
struct SealReport {
  /// Ids of the scored trades with a sealed plan, in the order of the given trips.
  std::vector<std::string> sealed{};
  /// Ids of the other scored trades (no plan, a plan never sealed, or one that attached to no
  /// trip), in the same order.
  std::vector<std::string> none{};
  double sealedPnL{};
  double nonePnL{};
  /// Mean result per sealed-plan trade less that of the others, with a 90 % range; present
  /// only when each group has at least 5 trades.
  std::optional<Estimate> gap{};
  /// Plan parts (stop, target, maximum hold, size) the sealed trades kept, of all their parts.
  std::int64_t kept{};
  std::int64_t parts{};
  /// Sealed-plan trades whose plan's seal a calendar reports anchored in a Bitcoin block.
  std::int64_t anchored{};

  bool operator==(const SealReport&) const = default;
};

}  // namespace qx
