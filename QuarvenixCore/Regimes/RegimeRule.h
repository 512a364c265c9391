#pragma once

#include <optional>

#include "Records/Regime.h"

namespace qx {

/// The regime of a market and the trader's tail ratio (see `regimeTail`): strong returns
/// with launches not below usual, or a fat winning tail, are an expansion; weak returns, or
/// a falling coin swinging hard, are risk-off; anything else is chop. No market, no regime.
/// A rank or tail that is not a number never decides by itself.
std::optional<Regime> classify(const std::optional<RegimeMarket>& market, std::optional<double> tail);

}  // namespace qx
