#pragma once

#include <string>

#include "Records/CashFlow.h"

namespace qx::app {

/// The money-in-and-out card. For now only the words on where a cash flow came from, which
/// the following card of a reload rule also shows beside each deposit.
class MoneyCard {
 public:
  /// Where a flow came from, as one sentence in the trader's language: its kind first, then,
  /// for a deposit and the other kinds, its source ("From Coinbase", "From an app").
  static std::string from(const CashFlow& flow);
};

}  // namespace qx::app
