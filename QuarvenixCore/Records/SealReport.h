#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"

namespace qx {

/// How trades with a sealed plan fared against all others. Declared for the lenses; the seal
/// book builds it.
struct SealReport {
  /// Ids of the trades with a sealed plan.
  std::vector<std::string> sealed{};
  /// Ids of all other trades (no plan, or a plan never sealed).
  std::vector<std::string> none{};
  double sealedPnL{};
  double nonePnL{};
  /// Mean result per sealed-plan trade less that of the others, with a 90 % range; present
  /// only when each group has at least 5 trades.
  std::optional<Estimate> gap{};
  /// Plan parts kept, of the plan parts checked.
  std::int64_t kept{};
  std::int64_t parts{};
  /// Sealed-plan trades whose seal is anchored in a Bitcoin block.
  std::int64_t anchored{};

  bool operator==(const SealReport&) const = default;
};

}  // namespace qx
