#pragma once
// layer: shared record

#include <cstddef>
#include <optional>
#include <string>

#include "Records/SwapOrder.h"

namespace qx {

struct Fill;
struct PoolTape;

/// The hidden costs of one fill's swap, measured on its pool.
struct Toll {
  /// USD paid above (buy) or received below (sell) the pool's price just before the swap.
  double impact = 0;
  /// The same as a share of the pre-swap price.
  double impactShare = 0;
  /// What a sandwich around the swap took; absent when none was found.
  std::optional<double> sandwich{};
  /// The trader that sandwiched the swap, when known.
  std::optional<std::string> bot{};
  /// The order the pool tape recorded for the fill's transaction.
  std::optional<SwapOrder> order{};

  double total() const { return impact + sandwich.value_or(0); }

  /// The toll of a fill's swap at `position` in the tape's swaps (the caller keeps it within
  /// them): the impact against the pool's reserves before the swap; a sandwich when a swap
  /// the same way at most three positions before and one the other way, of nearly the same
  /// size, at most three after, all in one block, made the trader lose a share between 0 and
  /// 1; and the order the tape recorded for the transaction. None when the swap moved no
  /// tokens, its reserves before it or its price are not positive, or the fill has no value.
  static std::optional<Toll> measure(std::size_t position, const Fill& fill, const PoolTape& tape);

  bool operator==(const Toll&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::Toll> {
  std::size_t operator()(const qx::Toll& toll) const noexcept;
};
