#pragma once

#include <cstdint>

#include "Records/AdoptedRule.h"
#include "Records/RuleSpec.h"

namespace qx {

/// A followed rule whose recent trading favours another value: the rule, the same rule at
/// that value, what the move would have gained (USD) and over how many trades.
struct Drift {
  AdoptedRule rule{};
  RuleSpec to{};
  double gain{};
  std::int64_t trades{};

  bool operator==(const Drift&) const = default;
};

}  // namespace qx
