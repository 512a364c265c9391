#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Foundation/Wallet.h"
#include "Records/ReviewProgress.h"
#include "Records/SourceProgress.h"

/// The reads of a review run and how their sources' reports reach the run's progress.
namespace qx::ProgressRelay {

/// One waiting read per wallet and network, in the order given; an address already read
/// on a network keeps its first read (titled after the first wallet).
std::vector<ReviewProgress::Read> readsFor(const std::vector<Wallet>& wallets);
/// Whether any read finished or was served from what the run keeps.
bool holdsData(const std::vector<ReviewProgress::Read>& reads);

/// What a source reading read `index` of `started` reports through: each report starts
/// again from `started` (so the other reads show the states they had then), moves that
/// read to listing or fetching and hands the whole value on with the step of `started`.
SourceProgressHandler relay(ReviewProgress started, std::size_t index, ReviewProgress::Handler progress);
/// What the price-path loader reports through: every (done, of) becomes a `paths` step
/// over `trades` trips with the reads as they were.
std::function<void(std::int64_t, std::int64_t)> pathsRelay(std::vector<ReviewProgress::Read> reads,
                                                          std::int64_t trades, ReviewProgress::Handler progress);

}  // namespace qx::ProgressRelay
