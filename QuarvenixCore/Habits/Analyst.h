#pragma once

#include <optional>

#include "Foundation/Network.h"
#include "Ledger/LedgerResult.h"
#include "Records/ReviewStats.h"
#include "Records/TripRefs.h"

namespace qx {

/// The statistics of a review.
namespace Analyst {

/// The statistics of the ledger's trips and counts on one network, or on all of them when
/// none is given. A scored trip whose result is not a number counts as scored but is
/// neither a win nor a loss.
ReviewStats stats(const LedgerResult& ledger, const std::optional<Network>& network);

/// The same over trips read in place (a part of a ledger's, say), with the ledger's counts
/// for that network (or for all of them) given apart.
ReviewStats stats(TripView trips, const LedgerResult::Counts& counts, const std::optional<Network>& network);

}  // namespace Analyst
}  // namespace qx
