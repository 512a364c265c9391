#pragma once

#include <string>
#include <vector>

#include "Records/AdoptedRule.h"
#include "Records/PreTradeCheck.h"
#include "Records/RoundTrip.h"

namespace qx {

/// What the trader's rules say about one open position: the followed rules it broke and the
/// buy-again lines that would refuse a new buy of its token now.
struct PositionCall {
  /// One followed rule the position broke.
  struct Break {
    AdoptedRule rule{};
  };

  RoundTrip trip{};
  /// Worst first.
  std::vector<Break> breaks{};
  std::vector<PreTradeCheck::Line> notAgain{};

  /// The trip's id; the calls of one review are unique by it.
  std::string id() const { return trip.id(); }
  /// The call waits for the trader: a rule broke, or the token would not be bought again.
  bool needsDecision() const { return !breaks.empty() || !notAgain.empty(); }
};

}  // namespace qx
