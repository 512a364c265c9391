#pragma once

#include <cstdint>
#include <string>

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

  /// The fewest recent trades a drift is looked for on.
  static constexpr std::int64_t minTrades = 30;

  /// "On your last 34 trades, Time stop at 30 minutes gives +$12.00 more than at 45
  /// minutes.", in the trader's language.
  std::string line() const;

  bool operator==(const Drift&) const = default;
};

}  // namespace qx
