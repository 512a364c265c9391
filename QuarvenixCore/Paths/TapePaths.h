#pragma once

#include <vector>

#include "Prices/PriceTape.h"
#include "Records/RoundTrip.h"

namespace qx::Ledger {

/// Gives every counted trip that still has no path (and is not in a network's own coin) the
/// path its recorded tape samples make, from five minutes before the buy to five minutes
/// after the sell, when they pass the path verdict. Touches nothing else; never fails.
///
/// A step of the ledger's trips that lives with the paths, because it judges samples with
/// the path verdict, which itself reads the ledger's trips.
void addTapePaths(std::vector<RoundTrip>& trips, const PriceTape& tape);

}  // namespace qx::Ledger
