#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Foundation/Boxed.h"
#include "Records/SwapOrder.h"

namespace qx {

/// The hidden costs of one fill's swap, measured on its pool.
struct Toll {
  /// USD paid above (buy) or received below (sell) the pool's price just before the swap.
  double impact = 0;
  /// The same as a share of the pre-swap price.
  double impactShare = 0;
  /// What a sandwich around the swap took; absent when none was found.
  std::optional<double> sandwich{};
  /// The trader that sandwiched the swap, when known: boxed, as few swaps were sandwiched and
  /// a review holds the toll of every fill that has one.
  Boxed<std::string> bot{};
  /// The order the pool tape recorded for the fill's transaction.
  std::optional<SwapOrder> order{};

  double total() const { return impact + sandwich.value_or(0); }

  bool operator==(const Toll&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::Toll> {
  std::size_t operator()(const qx::Toll& toll) const noexcept;
};
