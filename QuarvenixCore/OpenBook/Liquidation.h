#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Records/Realizable.h"

namespace qx {

struct RoundTrip;

/// Joins what the book reader found to a review's round trips.
namespace Liquidation {

/// Gives every trip the realisable value found under its id, or takes away the one it had.
/// `ids` are the trips' ids by their place in the list, as a review already holds them, so
/// that no id is built here again; where there is not one for each trip, each is built.
void add(std::vector<RoundTrip>& trips, const std::map<std::string, Realizable>& realizable,
         std::span<const std::string_view> ids = {});

/// Marks the open positions the price sources left unpriced at their pool's mid price
/// (marked ÷ quantity of their realisable value), and puts that price into `prices`: only
/// trips that still hold tokens, have no mark price, are in no network's coin or
/// stablecoin, and carry a realisable value with a quantity and a mark above 0. Of several
/// trips of one token, the last one's price stays in the map.
void foldRealizable(std::vector<RoundTrip>& trips, std::map<AssetID, double>& prices);

}  // namespace Liquidation
}  // namespace qx
