#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "Foundation/Date.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/RoundTrip.h"
#include "Regimes/MarketHours.h"

namespace qx {

/// How much the two best of the trader's last closed trades earned against everything the
/// same trades lost: the tail ratio of `classify`. `trips` are closed and in close order;
/// fewer than 20 have no ratio. Without a loss it is +∞ when something was won, else 0.
std::optional<double> regimeTail(std::span<const RoundTrip> trips);

/// The regime of each family of `hours` at `date`, with the tail of the last 20 trips closed
/// by then; families whose market cannot be placed are left out.
std::map<MarketFamily, Regime> regimesAt(const std::map<MarketFamily, MarketHours>& hours,
                                         const std::vector<RoundTrip>& trips, Date date);

/// Sets every trip's `regime` to the regime of its family at its opening, with the tail of
/// the 20 trips closed by then: none where the market of that hour cannot be placed. Trips
/// of families without hours (venues, Hyperliquid, a family the tape could not read) keep
/// their regime; with no hours at all nothing changes.
void stampTrips(std::vector<RoundTrip>& trips, const std::map<MarketFamily, MarketHours>& hours);

}  // namespace qx
