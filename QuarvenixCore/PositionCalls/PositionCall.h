#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/PreTradeCheck.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"
#include "RuleBooks/RuleBook.h"
#include "Standings/Standing.h"

namespace qx {

/// What the trader's rules say about one open position: the followed rules it broke, the
/// rule of the book that leads when no followed rule watches it, and the buy-again lines
/// that would refuse a new buy of its token now.
struct PositionCall {
  /// One followed rule the position broke; its gauge always applies.
  struct Break {
    AdoptedRule rule{};
    Gauge gauge{};
    bool operator==(const Break&) const = default;
  };
  /// The book's rule that leads for a position no followed rule watches; the gauge tells
  /// whether the position is already past that rule's limit.
  struct Lead {
    RuleBook::Rule rule{};
    Gauge gauge{};
  };

  RoundTrip trip{};
  /// Worst first.
  std::vector<Break> breaks{};
  std::optional<Lead> lead{};
  std::vector<PreTradeCheck::Line> notAgain{};

  /// The trip's id; the calls of one review are unique by it.
  std::string id() const { return trip.id(); }
  /// The call waits for the trader: a rule broke, or the token would not be bought again.
  /// A lead alone never does.
  bool needsDecision() const { return !breaks.empty() || !notAgain.empty(); }
};

namespace PositionCalls {

/// The calls of every open position among `trips` (no close, opened at or before `now`):
/// those that need a decision first, worst first break first; the others newest first. The
/// facts are keyed by trip id; `calendar` is the caller's, for the buy-again check. Pure.
std::vector<PositionCall> make(const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& adopted,
                               const RuleBook* book, Date now, const std::map<std::string, TokenFacts>& facts,
                               const Calendar& calendar);

}  // namespace PositionCalls
}  // namespace qx
