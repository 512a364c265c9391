#pragma once

#include <optional>
#include <vector>

#include "Foundation/Date.h"
#include "Ledger/LedgerResult.h"
#include "Records/LedgerPolicy.h"
#include "Records/PriceSnapshot.h"
#include "Records/PriceWant.h"
#include "Records/TxActivity.h"

namespace qx {

/// Turns transaction activity into round trips.
namespace Ledger {

/// Every price the run reads sits in a bucket of this many seconds.
inline constexpr double kPriceGranularity = 300;
/// A received token worth less than this many dollars is ignored.
inline constexpr double kDustUSD = 1;
/// A trip closes once what is held falls to this share of its peak.
inline constexpr double kCloseShare = 0.01;
/// Each side of a token-for-token swap carries this share of the fee and the bill.
inline constexpr double kFeeSplit = 0.5;
/// A swap the trader did not start counts as one only when what came in is worth at least
/// this share of what went out.
inline constexpr double kFairTradeRatio = 0.5;

/// One pass over the activities in the order given, except that of the activities at one
/// time a sale that more than empties its position comes after a buy of the same asset at
/// that time. Positions are rebuilt from the whole
/// history; counts and skipped transactions cover only activities at or after `from`, and
/// trips closed before it are dropped and counted in `beforeWindow`. Never fails.
LedgerResult run(const std::vector<TxActivity>& activities, const PriceSnapshot& prices, const LedgerPolicy& policy,
                 std::optional<Date> from = std::nullopt);

/// The prices `run` will read for these activities, duplicates included. They point into
/// `activities`, which must outlive them, and at coins that live as long as the process.
std::vector<PriceWantRef> priceWants(const std::vector<TxActivity>& activities);

/// A dollar network's own coin, or one of the network's stablecoins.
bool isDollarAsset(const AssetID& asset);

}  // namespace Ledger

}  // namespace qx
