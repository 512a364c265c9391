// The review run's second stage: the transactions' prices, token names, the round trips,
// the context and current prices, token ages, supplies and market caps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Capital/Valuation.h"
#include "DataSources/DataSources.h"
#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Foundation/ParallelFor.h"
#include "Ledger/Enrichment.h"
#include "Ledger/Ledger.h"
#include "Paths/PricePaths.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Records/TxActivity.h"
#include "Review/ReviewRun.h"
#include "Review/ReviewRunHelpers.h"
#include "Sources/EVMProxy.h"

namespace qx {

namespace {

/// The bucket width of the transactions' own prices, in seconds.
constexpr double kTradeGranularity = 300;
/// The most supplies one run reads.
constexpr std::size_t kSupplyAsks = 25;

/// The run's `now` as the clock of the passes that ask one.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Date now) : now_(now) {}
  Date now() const override { return now_; }

 private:
  Date now_;
};

/// The assets of a list of price wants. Entries of one asset often follow each
/// other: a repeat needs no search of the set.
template <typename Entries>
std::set<AssetID> assetsOf(const Entries& entries) {
  std::set<AssetID> assets;
  const AssetID* last = nullptr;
  for (const auto& entry : entries) {
    if (last && entry.asset == *last) continue;
    assets.insert(entry.asset);
    last = &entry.asset;
  }
  return assets;
}

/// The assets of the trips, ascending and each once, pointing into the trips. A long history
/// has an asset for nearly every trip, and their address texts lie apart in memory: they are
/// ordered by their networks and the first eight bytes of their addresses, held beside the
/// pointers, and compared as texts only where those tie, which gives the assets' own order.
std::vector<const AssetID*> sortedAssetsOf(const std::vector<RoundTrip>& trips) {
  struct Keyed {
    int network = 0;
    std::uint64_t head = 0;  ///< the address's first eight bytes, the first one highest, 0 past its end
    const AssetID* asset = nullptr;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(trips.size());
  const AssetID* last = nullptr;
  for (const auto& trip : trips) {
    if (last && trip.asset == *last) continue;
    last = &trip.asset;
    const std::string& address = trip.asset.address;
    std::uint64_t head = 0;
    for (std::size_t at = 0; at < 8; ++at) {
      head = head << 8 | (at < address.size() ? static_cast<unsigned char>(address[at]) : 0U);
    }
    keyed.push_back({trip.asset.network.order(), head, &trip.asset});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.network != b.network) return a.network < b.network;
    if (a.head != b.head) return a.head < b.head;
    return a.asset->address < b.asset->address;
  });
  std::vector<const AssetID*> assets;
  assets.reserve(keyed.size());
  for (const Keyed& entry : keyed) {
    if (assets.empty() || *assets.back() != *entry.asset) assets.push_back(entry.asset);
  }
  return assets;
}

}  // namespace

void ReviewRun::priceFromPools(const std::vector<PriceWant>& wants, double granularity,
                               std::optional<double> budget, const ReadStop* stop) {
  const std::set<AssetID> assets = assetsOf(wants);
  const std::map<AssetID, TokenInfo> infos = reviewer.tokens_->info(assets, cancel);
  const auto found =
      reviewer.poolPrices_->prices(wants, ReviewRunHelpers::poolsByToken(infos), ownAddresses, budget, stop, cancel);
  // The first pricing has no limit of its own, but the run's cancellation ends it and the run;
  // a pricing cut short by it stores nothing, so the price book writes no file for a run
  // nobody waits for.
  checkCancelled();
  reviewer.prices_->add(found.found, found.missed, granularity);
}

void ReviewRun::priceTransactions() {
  report(ReviewProgress::Pricing{static_cast<std::int64_t>(activities.size())});
  ownAddresses.clear();
  for (const auto& wallet : wallets) ownAddresses.insert(wallet.address);

  const auto wants = Ledger::priceWants(activities);
  // Offline, the fills quoted in dollars still price themselves; those in a coin wait.
  unlessOffline(Review::Waiting::coinPrices, [&] {
    const auto unknown = reviewer.prices_->loadAndUnknown(wants, {}, kTradeGranularity, cancel);
    if (!unknown.empty()) priceFromPools(unknown, kTradeGranularity, std::nullopt, nullptr);
  });
  snapshot = reviewer.prices_->snapshot();
}

void ReviewRun::nameTokens() {
  // The entries without a symbol, found in one pass: a second pass over a long history
  // would read every activity's assets again. (A coin is asked no name, but takes one.)
  struct Unnamed {
    TxActivity* activity;
    std::size_t entry;
  };
  std::vector<Unnamed> missing;
  std::set<AssetID> unnamed;
  for (auto& activity : activities) {
    std::size_t entry = 0;
    for (const auto& [asset, change] : activity.net) {
      if (!activity.symbols.contains(asset)) {
        missing.push_back({&activity, entry});
        if (!asset.isNative()) unnamed.insert(asset);
      }
      ++entry;
    }
  }
  if (unnamed.empty()) return;
  report(ReviewProgress::Naming{static_cast<std::int64_t>(unnamed.size())});
  const auto names = reviewer.tokens_->names(unnamed, cancel);
  for (const Unnamed& at : missing) {
    const AssetID& asset = (at.activity->net.begin() + static_cast<std::ptrdiff_t>(at.entry))->first;
    if (auto name = names.find(asset); name != names.end()) at.activity->symbols.insert_or_assign(asset, name->second);
  }
}

void ReviewRun::buildTrips() { ledger = Ledger::run(activities, snapshot, request.policy); }

void ReviewRun::loadContextPrices() {
  report(ReviewProgress::Context{});
  openTokenTrips.clear();
  for (const auto& trip : ledger.trips) {
    if (!trip.isClosed() && !Valuation::isCashAsset(trip.asset)) openTokenTrips.push_back(trip);
  }
  const auto wants = ReviewRunHelpers::contextPriceWants(ledger.trips, request.now);

  // A made-up trader's readings of the context reads need the built trips alone: they are
  // made beside the prices.
  const auto prices = [&] {
    unlessOffline(Review::Waiting::marketContext, [&] {
      // The market-context points are coins: they are loaded, and never go to the pools.
      const auto unknown =
          reviewer.prices_->loadAndUnknown(wants, marketContextWants(), Ledger::contextGranularity, cancel);
      if (!unknown.empty()) {
        priceFromPools(unknown, Ledger::contextGranularity, budget(PoolPrices::contextBudget), readStop.get());
      }
    });
  };
  const std::function<void()> sides[] = {prices, [&] { makeReadingsAhead(); }};
  parallelFor(2, defaultWorkers(2), [&](std::size_t side) { sides[side](); });
}

void ReviewRun::loadCurrentPrices() {
  std::vector<AssetID> assets;
  for (const auto& trip : ReviewRunHelpers::openTrips(ledger.trips)) assets.push_back(trip.asset);
  std::set<Network> networks;
  for (const auto& trip : ledger.trips) networks.insert(trip.asset.network);
  const bool anyOpen = !assets.empty();
  // Networks order by their place in the catalogue; each coin's address is "native".
  for (const auto& network : networks) assets.push_back(AssetID::native(network));

  currentPrices.clear();
  try {
    // Offline, the open positions stay unpriced until the network is back.
    unlessOffline(Review::Waiting::currentPrices, [&] {
      for (const auto& [asset, price] : reviewer.prices_->current(assets, cancel)) currentPrices[asset] = price;
    });
  } catch (const TransportError& error) {
    if (anyOpen || error.failure() == TransportFailure::cancelled) throw;
  } catch (...) {
    // Without an open position nothing needs a price now.
    if (anyOpen) throw;
  }
  snapshot = reviewer.prices_->snapshot();
  Ledger::addContext(ledger.trips, snapshot, currentPrices, FixedClock(request.now));
}

void ReviewRun::addAgesAndSupplies() {
  report(ReviewProgress::TokenAges{});
  const std::vector<const AssetID*> tradedAssets = sortedAssetsOf(ledger.trips);
  const auto readInfos = [&] { tokenInfos = reviewer.tokens_->info(tradedAssets, cancel); };
  readInfos();

  if (full() && !standIn()) {
    std::vector<AssetID> asks;
    const auto misses = reviewer.supplyMissesNow();
    for (const auto& trip : ReviewRunHelpers::supplyCandidates(ledger.trips)) {
      if (asks.size() >= kSupplyAsks) break;
      const AssetID& asset = trip.asset;
      if (Valuation::isCashAsset(asset) || misses.contains(asset)) continue;
      if (auto info = tokenInfos.find(asset); info != tokenInfos.end() && info->second.supply) continue;
      if (std::find(asks.begin(), asks.end(), asset) == asks.end()) asks.push_back(asset);
    }

    std::map<AssetID, double> supplies;
    const DataSources& sources = *reviewer.sources_;
    for (const auto& asset : asks) {
      std::optional<double> supply;
      switch (asset.network.family()) {
        case Network::Family::evm:
          supply = EVMProxy::totalSupply(sources.evm, asset.address, asset.network, cancel);
          break;
        case Network::Family::solana:
          try {
            supply = sources.solana.tokenSupply(asset.address, cancel);
          } catch (...) {
            supply.reset();
          }
          break;
        case Network::Family::hyperliquid:
        case Network::Family::venue:
          break;
      }
      // A read cut short by the run's cancellation says nothing about the token.
      checkCancelled();
      if (supply) {
        supplies[asset] = *supply;
      } else {
        reviewer.noteSupplyMisses({asset});
      }
    }
    if (!supplies.empty()) {
      reviewer.tokens_->addSupply(std::unordered_map<AssetID, double>(supplies.begin(), supplies.end()));
      readInfos();
    }
  }

  const auto known = ReviewRunHelpers::agesAndSupplies(tokenInfos);
  Ledger::addTokenAges(ledger.trips, known.firstTraded);
  Ledger::addMarketCaps(ledger.trips, known.supply);
  openTokenSnapshot.reset();
  if (!openTokenTrips.empty()) openTokenSnapshot = snapshot;

  reviewer.paths_->seed(tokenInfos);
}

}  // namespace qx
