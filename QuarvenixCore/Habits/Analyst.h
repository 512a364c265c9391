#pragma once

#include <optional>
#include <span>
#include <vector>

#include "Foundation/Network.h"
#include "Ledger/LedgerResult.h"
#include "Records/ReviewStats.h"

namespace qx {

/// The statistics of a review.
namespace Analyst {

/// The statistics of the ledger's trips and counts on one network, or on all of them when
/// none is given. A scored trip whose result is not a number counts as scored but is
/// neither a win nor a loss.
ReviewStats stats(const LedgerResult& ledger, const std::optional<Network>& network);
/// The same for each scope (a network, or none for all of them), in one pass over the trips.
std::vector<ReviewStats> stats(const LedgerResult& ledger, std::span<const std::optional<Network>> scopes);

}  // namespace Analyst
}  // namespace qx
