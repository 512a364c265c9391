#pragma once

#include <cstdint>
#include <string>

#include "Records/RuleSpec.h"

namespace qx {

/// The trader's own rule setting blended with what comparable public wallets use: the
/// weight tells how much the trader's own trades count.
struct Blend {
  RuleSpec own{};
  RuleSpec blended{};
  double weight{};  ///< 0 to 1
  std::int64_t wallets{};

  /// "Yours: 15%. Among 40 comparable public wallets: 20%. Your trades count for 60%."
  std::string line() const;

  bool operator==(const Blend&) const = default;
};

}  // namespace qx
