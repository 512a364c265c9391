#pragma once

// The open book of a review, weighed and compared: each open position's value, the groups
// of positions that move as one, the number of separate bets and the largest share that
// moves as one.

#include <optional>
#include <vector>

#include "Foundation/Date.h"
#include "Records/BookReport.h"
#include "Records/PricePath.h"

namespace qx {

struct RoundTrip;

namespace BookAnalysis {

using Samples = BookReport::Samples;
using HolderAmounts = BookReport::HolderAmounts;
using Returns = BookReport::Returns;
using Holders = BookReport::Holders;
using Overlap = BookReport::Overlap;

/// The open book of `trips` at `now`: the open trips that still hold tokens of something
/// other than the network's coin or a stablecoin and have a value (their realisable value,
/// else their mark price), weighed and compared over the week's hourly prices, the day's
/// quarter-hour prices and the tokens' 20 largest holders. Never fails.
BookReport make(const std::vector<RoundTrip>& trips, const Samples& series, const Samples& recent,
                const HolderAmounts& holders, Date now);

/// The samples' returns per bucket of `step` seconds, over the samples priced above 0
/// that lie later than `from` − `step` and not later than `to`; a later sample of a bucket
/// replaces an earlier one. Empty for a step that is not a positive number.
Returns returns(const std::vector<PricePath::Sample>& samples, Date from, Date to, double step);

/// The correlation of two return series over their common buckets, in [0, 1] (a negative
/// one counts as 0); none with fewer than 48 common buckets or a series that hardly moves.
std::optional<double> correlation(const Returns& a, const Returns& b);

/// The shared holders of two sets over all holders of both; 0 when both are empty.
double sharedHolders(const Holders& a, const Holders& b);

/// The pair pass over n entries, one element per entry in each list (all of length n):
/// weights, hourly and quarter-hour returns and holder sets, each signal may be absent.
/// A pair links by its hourly correlation, else its quarter-hour one, and by its shared
/// holders, taking the larger; pairs linked at 0.5 or more share a cluster. Both figures
/// are withheld when unknown pairs carry more than a fifth of the pair weight.
Overlap overlap(const std::vector<double>& weights, const std::vector<std::optional<Returns>>& hourly,
                const std::vector<std::optional<Returns>>& recent, const std::vector<std::optional<Holders>>& holders);

/// The same pass with hourly returns alone: a pair is unknown exactly when its hourly
/// correlation is.
Overlap overlap(const std::vector<double>& weights, const std::vector<Returns>& hourly);

}  // namespace BookAnalysis
}  // namespace qx
