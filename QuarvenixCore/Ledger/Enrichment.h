#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/LineInfo.h"
#include "Records/PoolTape.h"
#include "Records/PriceSnapshot.h"
#include "Records/PriceWant.h"
#include "Records/RoundTrip.h"

namespace qx::Ledger {

// The steps the review runs on the trips after the ledger run: each copies one kind of fact
// onto the trips, changes them in place one at a time, touches only its own fields and
// leaves a trip alone when it has no fact for it. None of them fails.

/// Seconds per bucket of every context price.
inline constexpr double contextGranularity = 3600;
/// The run-up is measured from the price this long before the trip opened (a week).
inline constexpr double kRunUpLead = 604'800;
/// The move after the exit is measured this long after the close (30 days), once that has
/// passed.
inline constexpr double kAfterExitSpan = 2'592'000;
/// A token first traded up to an hour after the trip opened still has an age (of 0).
inline constexpr double kAgeTolerance = -3600;

/// The context prices to load before `addContext`, newest trip first: a week before each
/// opening; the opening itself when the trip has no entry price (marked received); and for
/// a trip closed more than 30 days before `now`, the price 30 days after its close and,
/// without an exit price, the price at the close. They point at the trips' assets.
std::vector<PriceWantRef> contextWants(const std::vector<RoundTrip>& trips, Date now);

/// Run-up before the entry, move in the 30 days after the exit (only once `clock` has
/// passed them), and the mark of open trips from `current`; an open trip without a current
/// price loses its mark. Closed trips keep theirs.
void addContext(std::vector<RoundTrip>& trips, const PriceSnapshot& prices, const std::map<AssetID, double>& current,
                const Clock& clock);

/// Market caps at entry and exit from each token's supply; trips of a token without a
/// positive supply are left alone. An open trip has no cap at exit.
void addMarketCaps(std::vector<RoundTrip>& trips, const std::map<AssetID, double>& supply);

/// The place in line and who sold near the buy, by trip id; absent facts are copied as absent.
void addLines(std::vector<RoundTrip>& trips, const std::map<std::string, LineInfo>& lines);

/// The token's age when the trip opened, from the date it first traded; a first trade up
/// to an hour after the opening gives 0, a later one leaves the trip alone.
void addTokenAges(std::vector<RoundTrip>& trips, const std::map<AssetID, Date>& firstTraded);

/// The price impact of each buy and sale against the trip's price path, into the fill's
/// bill: paid above the path's price on a buy, received below it on a sale. A fill the path
/// cannot price (before its first sample, after its last, or between two samples more than
/// 300 seconds apart) keeps its bill.
void addImpact(std::vector<RoundTrip>& trips);
/// The same for one trip.
void addImpact(RoundTrip& trip);

/// The toll of each buy and sale measured on the trip's pool tape: impact against the pool,
/// sandwich and order. A fill that gets one has the toll's impact put into its bill in place
/// of the path's estimate.
void addTolls(std::vector<RoundTrip>& trips);
/// The same for one trip.
void addTolls(RoundTrip& trip);

/// Every trip's split (absent where none can be made) against the usual size and hold of
/// the scored trips; without scored trips nothing changes.
void addSplits(std::vector<RoundTrip>& trips);
/// The same with each trip's own swaps on its tape as `addPools` gave them for this list.
void addSplits(std::vector<RoundTrip>& trips, const std::vector<PoolTape::Own>& owns);

/// The usual size (USD) and hold (seconds) of a list's trips: the medians of its scored
/// trips' cost of what they sold and of their holds.
struct UsualTrip {
  double size = 0;
  double hold = 0;
};
/// The usual trip the splits are made against; none without scored trips, when no trip's
/// split changes.
std::optional<UsualTrip> usualForSplits(const std::vector<RoundTrip>& trips);

}  // namespace qx::Ledger
