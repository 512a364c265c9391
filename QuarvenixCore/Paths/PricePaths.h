#pragma once

#include <span>

#include "Ledger/Fill.h"
#include "Ledger/RoundTrip.h"
#include "Paths/PricePath.h"

namespace qx {

/// The price paths of the trades: the judgement of raw samples against a trade's fills.
struct PricePaths {
  /// Whether raw samples (ascending in time, as a source gave them) describe the closed
  /// trip well enough, and if so its path: returns start at 0 at the open and end at the
  /// trip's own realised return at the close, keeping the market's shape in between.
  /// Rejections carry the reason the trader sees; nothing here throws.
  static PricePath::Verdict verdict(std::span<const PricePath::Sample> samples, const RoundTrip& trip);

  /// The price at an instant over time-ordered samples (at least one): the first price
  /// before the first sample, the last after the last, linear in time between.
  static double priceAt(Date at, std::span<const PricePath::Sample> samples);

  /// Σ usd ÷ Σ qty of the fills; not a number for no fills.
  static double averagePrice(std::span<const Fill> fills);
};

}  // namespace qx
