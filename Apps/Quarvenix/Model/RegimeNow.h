#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/Review.h"

namespace qx::app {

/// The market family of the review's newest trade and the review's regime for it; none without a
/// review or a trade, for Hyperliquid and the import venues, or when the review holds no regime
/// there.
std::optional<std::pair<MarketFamily, Regime>> regimeNow(const std::shared_ptr<const Review>& review);

}  // namespace qx::app
