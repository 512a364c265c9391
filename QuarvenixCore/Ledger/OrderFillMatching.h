#pragma once

// Orders that an order program fills from an escrow account, matched with the payouts of
// their escrows and turned back into swaps.

#include <optional>
#include <vector>

#include "Records/OrderFills.h"
#include "Records/TxActivity.h"

namespace qx::OrderFills {

/// Pairs order placements with the later payouts of their escrows and rewrites the list.
/// Whatever it cannot explain with certainty stays as it was. Pure; never fails. Taken by
/// value: the result's list is the list given, rewritten in place, so a caller that hands
/// over its list pays no copy.
Result match(std::vector<TxActivity> activities);

/// The activity with only its fee and costs left; none when it paid no fee.
std::optional<TxActivity> feeOnly(const TxActivity& activity);

}  // namespace qx::OrderFills
