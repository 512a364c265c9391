#include "Habits/Analyst.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>

#include "Foundation/Stats.h"

namespace qx::Analyst {
namespace {

constexpr double kSecondsPerDay = 86400;

std::optional<double> median(const std::vector<double>& values) { return Stats::quantileOne(values, 0.5); }

/// Tokens told apart by value while the trips they point into live.
struct AssetHash {
  std::size_t operator()(const AssetID* asset) const { return std::hash<AssetID>{}(*asset); }
};
struct SameAsset {
  bool operator()(const AssetID* a, const AssetID* b) const { return *a == *b; }
};

std::optional<double> ratio(double numerator, std::int64_t count) {
  if (count == 0) return std::nullopt;
  return numerator / static_cast<double>(count);
}

/// One scope's statistics as the trips go by, in their order: what `stats` gives once the
/// ledger's counts are added.
class Tally {
 public:
  void add(const RoundTrip& trip) {
    const double realized = trip.realizedPnL();
    seen_.at(static_cast<std::size_t>(trip.asset.network.order())) = true;
    s_.realizedPnL += realized;
    for (const Fill& fill : trip.fills) {
      if (!s_.firstActivity || fill.time < *s_.firstActivity) s_.firstActivity = fill.time;
      if (!s_.lastActivity || fill.time > *s_.lastActivity) s_.lastActivity = fill.time;
    }
    if (trip.isClosed()) {
      s_.closedPnL += realized;
      s_.closedFees += trip.feeUSD;
    } else {
      ++s_.openPositions;
      if (auto unrealized = trip.unrealizedPnL()) {
        s_.unrealizedPnL += *unrealized;
      } else {
        ++s_.openUnpriced;
      }
    }
    if (!trip.isScored()) return;

    ++s_.scored;
    tokens_.insert(&trip.asset);
    sizes_.push_back(trip.invested);
    const double holdDays = *trip.holdTime() / kSecondsPerDay;
    if (realized > 0) {
      ++s_.wins;
      s_.grossWin += realized;
      winHolds_.push_back(holdDays);
    } else if (realized <= 0) {  // a result that is not a number is neither
      ++s_.losses;
      s_.grossLoss += realized;
      lossHolds_.push_back(holdDays);
    }
  }

  ReviewStats finish(const LedgerResult::Counts& counts) && {
    ReviewStats s = std::move(s_);
    s.winRate = ratio(static_cast<double>(s.wins), s.scored);
    s.feeUSD = counts.feeUSD;
    if (s.grossLoss < 0) s.profitFactor = s.grossWin / -s.grossLoss;
    s.avgWin = ratio(s.grossWin, s.wins);
    s.avgLoss = ratio(s.grossLoss, s.losses);
    s.expectancy = ratio(s.grossWin + s.grossLoss, s.scored);
    if (s.avgWin && s.avgLoss && *s.avgWin - *s.avgLoss > 0)
      s.breakEvenWinRate = -*s.avgLoss / (*s.avgWin - *s.avgLoss);
    s.medianHoldWinDays = median(winHolds_);
    s.medianHoldLossDays = median(lossHolds_);
    s.medianSize = median(sizes_);
    s.tokens = static_cast<std::int64_t>(tokens_.size());
    for (const Network& each : Network::all())  // catalogue order
      if (seen_.at(static_cast<std::size_t>(each.order()))) s.networks.push_back(each.name());
    s.swaps = counts.swaps;
    s.complexTxs = counts.complexTxs;
    s.unpricedSkipped = counts.unpricedSkipped;
    s.orphanSells = counts.orphanSells;
    return s;
  }

 private:
  ReviewStats s_{};
  std::vector<double> winHolds_{}, lossHolds_{}, sizes_{};
  // Stats are asked for every network and every trade type of a review: the tokens are
  // counted in a hash set of the trips' own ids, the networks marked by catalogue place.
  std::unordered_set<const AssetID*, AssetHash, SameAsset> tokens_{};
  std::vector<char> seen_ = std::vector<char>(Network::all().size(), 0);
};

}  // namespace

ReviewStats stats(const LedgerResult& ledger, const std::optional<Network>& network) {
  Tally tally;
  for (const RoundTrip& trip : ledger.trips) {
    if (network && trip.asset.network != *network) continue;
    tally.add(trip);
  }
  return std::move(tally).finish(ledger.counts(network));
}

std::vector<ReviewStats> stats(const LedgerResult& ledger, std::span<const std::optional<Network>> scopes) {
  // Each scope's tally sees its trips in the ledger's order, as `stats` alone would.
  std::vector<Tally> tallies(scopes.size());
  std::vector<std::size_t> wholes;
  std::vector<std::vector<std::size_t>> ofNetwork(Network::all().size());
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (scopes[i]) {
      ofNetwork.at(static_cast<std::size_t>(scopes[i]->order())).push_back(i);
    } else {
      wholes.push_back(i);
    }
  }
  for (const RoundTrip& trip : ledger.trips) {
    for (const std::size_t i : wholes) tallies[i].add(trip);
    for (const std::size_t i : ofNetwork.at(static_cast<std::size_t>(trip.asset.network.order()))) tallies[i].add(trip);
  }
  std::vector<ReviewStats> out;
  out.reserve(scopes.size());
  for (std::size_t i = 0; i < scopes.size(); ++i) out.push_back(std::move(tallies[i]).finish(ledger.counts(scopes[i])));
  return out;
}

}  // namespace qx::Analyst
