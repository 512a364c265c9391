#pragma once

#include <set>
#include <span>
#include <vector>

#include "Foundation/AssetID.h"
#include "Records/TxActivity.h"
#include "Sources/Movement.h"

namespace qx {

/// Turns the movements of all watched wallets into one activity per transaction.
namespace ActivityBuilder {

/// One activity per (network, transaction id), ascending by time, then by transaction id,
/// then by network in catalogue order; at one time, an exchange's trades (the venue
/// networks') come after the others, in the order of their first movements. Deltas of the assets in `leaving` are not counted;
/// the first one met is named in `leftOut`. Pure and total.
std::vector<TxActivity> build(const std::vector<Movement>& movements, const std::set<AssetID>& leaving = {});
/// The same over movements held elsewhere (the histories a reviewer keeps), in the order of
/// the pointers, none of them copied.
std::vector<TxActivity> buildOver(std::span<const Movement* const> movements, const std::set<AssetID>& leaving = {});

/// Below this, a native change left after taking out rent and costs is rounding noise.
inline constexpr double kNativeResidue = 5e-10;
/// A net change at or below this share of the largest single delta of its asset is noise.
inline constexpr double kRelativeResidue = 1e-9;

}  // namespace ActivityBuilder

}  // namespace qx
