#include "Habits/Analyst.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"

namespace qx::Analyst {
namespace {

constexpr double kSecondsPerDay = 86400;

std::optional<double> median(const std::vector<double>& values) { return Stats::quantileOne(values, 0.5); }

/// The distinct tokens among those added, told apart by value while the trips they point
/// into live. Stats are asked for every network and every trade type of a review: the set is
/// open-addressed in one allocation made for at most `most` tokens, not a node per token.
class TokenCount {
 public:
  explicit TokenCount(std::size_t most) {
    std::size_t capacity = 16;
    while (capacity < 2 * most) capacity *= 2;
    slots_.assign(capacity, nullptr);
  }

  void add(const AssetID& asset) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<AssetID>{}(asset) & mask;; slot = (slot + 1) & mask) {
      const AssetID*& held = slots_[slot];
      if (!held) {
        held = &asset;
        ++count_;
        return;
      }
      if (*held == asset) return;
    }
  }

  std::size_t count() const { return count_; }

 private:
  std::vector<const AssetID*> slots_;
  std::size_t count_ = 0;
};

std::optional<double> ratio(double numerator, std::int64_t count) {
  if (count == 0) return std::nullopt;
  return numerator / static_cast<double>(count);
}

}  // namespace

ReviewStats stats(const LedgerResult& ledger, const std::optional<Network>& network) {
  return stats(ledger.trips, ledger.counts(network), network);
}

ReviewStats stats(TripView trips, const LedgerResult::Counts& counts, const std::optional<Network>& network) {
  ReviewStats s;

  std::vector<double> winHolds, lossHolds, sizes;
  sizes.reserve(trips.size());
  // The tokens are counted in a set of the trips' own ids, the networks marked by catalogue
  // place.
  TokenCount tokens(trips.size());
  std::vector<char> seen(Network::all().size(), 0);
  // The trips do not fit the cache in a long history, and each one's fills and token
  // address lie elsewhere again: each is asked for some trips ahead of its read, the fills'
  // vector first and their items once it has come.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (i + 2 * kAhead < trips.size()) __builtin_prefetch(trips.at(i + 2 * kAhead));
    if (i + kAhead < trips.size()) {
      const RoundTrip& ahead = trips[i + kAhead];
      ahead.fills.prefetchVector();
      __builtin_prefetch(ahead.asset.address.data());
    }
    if (i + kAhead / 2 < trips.size()) trips[i + kAhead / 2].fills.prefetchItems();
    const RoundTrip& trip = trips[i];
    if (network && trip.asset.network != *network) continue;
    const double realized = trip.realizedPnL();
    seen.at(static_cast<std::size_t>(trip.asset.network.order())) = true;
    s.realizedPnL += realized;
    for (const Fill& fill : trip.fills) {
      if (!s.firstActivity || fill.time < *s.firstActivity) s.firstActivity = fill.time;
      if (!s.lastActivity || fill.time > *s.lastActivity) s.lastActivity = fill.time;
    }
    if (trip.isClosed()) {
      s.closedPnL += realized;
      s.closedFees += trip.feeUSD;
    } else {
      ++s.openPositions;
      if (auto unrealized = trip.unrealizedPnL()) {
        s.unrealizedPnL += *unrealized;
      } else {
        ++s.openUnpriced;
      }
    }
    if (!trip.isScored()) continue;

    ++s.scored;
    tokens.add(trip.asset);
    sizes.push_back(trip.invested);
    const double holdDays = *trip.holdTime() / kSecondsPerDay;
    if (realized > 0) {
      ++s.wins;
      s.grossWin += realized;
      winHolds.push_back(holdDays);
    } else if (realized <= 0) {  // a result that is not a number is neither
      ++s.losses;
      s.grossLoss += realized;
      lossHolds.push_back(holdDays);
    }
  }

  s.winRate = ratio(static_cast<double>(s.wins), s.scored);
  s.feeUSD = counts.feeUSD;
  if (s.grossLoss < 0) s.profitFactor = s.grossWin / -s.grossLoss;
  s.avgWin = ratio(s.grossWin, s.wins);
  s.avgLoss = ratio(s.grossLoss, s.losses);
  s.expectancy = ratio(s.grossWin + s.grossLoss, s.scored);
  if (s.avgWin && s.avgLoss && *s.avgWin - *s.avgLoss > 0)
    s.breakEvenWinRate = -*s.avgLoss / (*s.avgWin - *s.avgLoss);
  s.medianHoldWinDays = median(winHolds);
  s.medianHoldLossDays = median(lossHolds);
  s.medianSize = median(sizes);
  s.tokens = static_cast<std::int64_t>(tokens.count());
  for (const Network& each : Network::all())  // catalogue order
    if (seen.at(static_cast<std::size_t>(each.order()))) s.networks.push_back(each.name());
  s.swaps = counts.swaps;
  s.complexTxs = counts.complexTxs;
  s.unpricedSkipped = counts.unpricedSkipped;
  s.orphanSells = counts.orphanSells;
  return s;
}

}  // namespace qx::Analyst
