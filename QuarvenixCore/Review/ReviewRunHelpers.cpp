/*
 * Picks out and reshapes what the stages of a review run need from trips, wallets, token facts and
 * movements, and counts what its notes report. The functions keep no state between calls, so each
 * result depends on its arguments alone. The trip selections share one filter and keep the order
 * of the trips given, except the supply candidates, which are sorted newest first. For failed
 * buys, the wallets chosen here lead to a coverage date per network, and that date then decides
 * whether a trip's tries can be judged.
 */
#include "Review/ReviewRunHelpers.h"

#include <algorithm>
#include <utility>

#include "Capital/Valuation.h"
#include "Foundation/TextNumbers.h"
#include "Ledger/Enrichment.h"
#include "Ledger/HashedKeys.h"

namespace qx::ReviewRunHelpers {
namespace {

// A failed buy may come up to this long before the buy that landed.
constexpr double kTryLead = 120;

// The result refers to the caller's trips, so these must stay in place while it is used.
template <class Keep>
TripRefs tripsWhere(TripView trips, Keep keep) {
  TripRefs kept;
  for (const auto& trip : trips) {
    if (keep(trip)) kept.push_back(trip);
  }
  return kept;
}

}  // namespace

// Seen pairs are looked up by this exact text, so whatever fills that set has to build its keys
// the same way.
std::string pairKey(const Network& network, const std::string& address) { return network.id() + "|" + address; }

// Amounts are added to what the network already holds: 5 and then 7 of one asset make 12. A
// network with nothing held still gets an entry.
void addCash(CapitalFlows::CashNow& cash, const Network& network, const LiveCash::Held& held) {
  auto& entry = cash[network];
  for (const auto& [asset, amount] : held) entry[asset] += amount;
}

PoolPrices::PoolLists poolsByToken(const std::map<AssetID, TokenInfo>& infos) {
  PoolPrices::PoolLists pools;
  // Both tables are in key order, so each entry goes in at the end.
  for (const auto& [asset, info] : infos) pools.emplace_hint(pools.end(), asset, info.pools);
  return pools;
}

std::map<AssetID, std::vector<std::string>> poolAddresses(const std::map<AssetID, TokenInfo>& infos) {
  std::map<AssetID, std::vector<std::string>> addresses;
  for (const auto& [asset, info] : infos) {
    // A token without pools keeps an empty list, so every token in the table has a key here.
    auto& list = addresses.emplace_hint(addresses.end(), asset, std::vector<std::string>{})->second;
    list.reserve(info.pools.size());
    for (const auto& pool : info.pools) list.push_back(pool.address);
  }
  return addresses;
}

AgesAndSupplies agesAndSupplies(const std::map<AssetID, TokenInfo>& infos) {
  AgesAndSupplies kept;
  // The entries come in key order, so each goes in at the end of its table.
  for (const auto& [asset, info] : infos) {
    // Stable assets are left out of both tables, even when their age or supply is known.
    if (asset.isStable()) continue;
    if (info.firstTraded) kept.firstTraded.emplace_hint(kept.firstTraded.end(), asset, *info.firstTraded);
    if (info.supply) kept.supply.emplace_hint(kept.supply.end(), asset, *info.supply);
  }
  return kept;
}

TripRefs openTrips(TripView trips) {
  return tripsWhere(trips, [](const RoundTrip& trip) { return !trip.isClosed(); });
}

TripRefs contextTrips(TripView trips) {
  return tripsWhere(trips, [](const RoundTrip& trip) { return trip.isScored(); });
}

TripRefs supplyCandidates(TripView trips) {
  auto scored = contextTrips(trips).pointers();
  // The stable sort leaves trips opened at the same moment in their ledger order, so the result is
  // the same on every run.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  TripRefs newestFirst;
  newestFirst.reserve(scored.size());
  for (const RoundTrip* trip : scored) newestFirst.push_back(*trip);
  return newestFirst;
}

std::vector<PriceWantRef> contextPriceWants(const std::vector<RoundTrip>& trips, Date now) {
  std::vector<PriceWantRef> wants;
  for (const auto& trip : trips) {
    if (!trip.isClosed() && !Valuation::isCashAsset(trip.asset)) {
      // The want points at the asset inside the trip, so the trips must outlive the wants and not
      // be moved meanwhile.
      wants.push_back(PriceWantRef{&trip.asset, now - kSecondsPerWeek, nullptr, std::nullopt, false});
    }
  }
  const auto context = Ledger::contextWants(trips, now);
  wants.insert(wants.end(), context.begin(), context.end());
  return wants;
}

std::vector<std::string> solanaWallets(const std::vector<Wallet>& wallets, const std::set<std::string>& seenPairs) {
  const Network solana = Network::solana();
  std::vector<std::string> addresses;
  for (const auto& wallet : wallets) {
    if (std::find(wallet.networks.begin(), wallet.networks.end(), solana) == wallet.networks.end()) continue;
    // A wallet that lists Solana counts only if its Solana pair was seen. An address listed twice
    // is returned once, at its first place.
    if (!seenPairs.contains(pairKey(solana, wallet.address))) continue;
    if (std::find(addresses.begin(), addresses.end(), wallet.address) == addresses.end()) {
      addresses.push_back(wallet.address);
    }
  }
  return addresses;
}

// An EVM network is covered from its earliest movement. Solana is covered from the latest start
// among its wallets, since only from then on are all of them covered: starts of 100 and 300 give
// 300.
std::map<Network, Date> tryCoverage(std::span<const Movement* const> movements,
                                    const std::vector<std::string>& solanaWallets,
                                    const std::map<std::string, Date>& coveredSince) {
  std::map<Network, Date> coverage;
  for (const Movement* movement : movements) {
    if (movement->network.family() != Network::Family::evm) continue;
    const auto [it, added] = coverage.emplace(movement->network, movement->time);
    if (!added) it->second = std::min(it->second, movement->time);
  }
  std::optional<Date> latest;
  for (const auto& address : solanaWallets) {
    const auto it = coveredSince.find(address);
    // One wallet without a start leaves Solana out altogether, and its trips then count as not
    // covered.
    if (it == coveredSince.end()) return coverage;
    latest = latest ? std::max(*latest, it->second) : it->second;
  }
  if (latest) coverage[Network::solana()] = *latest;
  return coverage;
}

bool coveredForTries(const std::map<Network, Date>& coverage, const RoundTrip& trip) {
  const auto it = coverage.find(trip.asset.network);
  // The whole lead before the first buy must be covered: a trip opened at 1000 needs coverage from
  // 880 or earlier. A network without an entry is never covered.
  return it != coverage.end() && trip.openedAt - kTryLead >= it->second;
}

std::int64_t matchedOrderCount(const std::vector<RoundTrip>& trips, const std::map<std::string, std::string>& filled) {
  if (filled.empty()) return 0;
  const Ledger::HashedKeys<std::map<std::string, std::string>, AddressHash> placementOf(filled);
  // Only how many placements there are is told: they are numbered as views into the map.
  TextNumbers orders;
  for (const auto& trip : trips) {
    for (const auto& fill : trip.fills) {
      // Several fills of one placement share a number, so an order filled in three parts counts
      // once.
      if (const std::string* placement = placementOf.find(fill.txID)) orders.number(*placement);
    }
  }
  return static_cast<std::int64_t>(orders.size());
}

std::vector<Network> onChainNetworks(const std::vector<Wallet>& wallets) {
  // The set drops networks that several wallets share and puts the rest in order.
  std::set<Network> networks;
  for (const auto& wallet : wallets) {
    for (const auto& network : wallet.networks) {
      const auto family = network.family();
      if (family == Network::Family::evm || family == Network::Family::solana) networks.insert(network);
    }
  }
  return {networks.begin(), networks.end()};
}

TripRefs unscoredCloses(TripView trips) {
  return tripsWhere(trips, [](const RoundTrip& trip) { return trip.isClosed() && !trip.isScored(); });
}

TripRefs closedByTransfer(TripView trips) {
  return tripsWhere(trips, [](const RoundTrip& trip) { return trip.endedByTransfer; });
}

std::int64_t soldBeyondBought(const std::vector<RoundTrip>& trips) {
  return std::count_if(trips.begin(), trips.end(), [](const RoundTrip& trip) {
    // Closes that ended by a transfer are left out here, though the unscored closes include them.
    return trip.isClosed() && !trip.isScored() && !trip.endedByTransfer;
  });
}

std::int64_t paidForNothing(const std::vector<TxActivity>& activities) {
  return std::count_if(activities.begin(), activities.end(), [](const TxActivity& activity) {
    if (!activity.initiatedByUser || activity.orderProgram || !activity.venue) return false;
    const auto shape = activity.shape();
    // The outgoing side is read only once the pattern is known to be a plain send, so the order of
    // these two tests matters.
    return shape.pattern == TxActivity::Shape::Pattern::sent && Valuation::isCashAsset(shape.out->first);
  });
}

std::vector<Network> marketContextNetworks(const std::vector<RoundTrip>& trips) {
  std::vector<Network> networks;
  for (const auto& trip : trips) {
    if (std::find(networks.begin(), networks.end(), trip.asset.network) == networks.end()) {
      networks.push_back(trip.asset.network);
    }
  }
  // Sorting by id makes the list independent of the order in which the trips came.
  std::stable_sort(networks.begin(), networks.end(), [](const Network& a, const Network& b) { return a.id() < b.id(); });
  return networks;
}

}  // namespace qx::ReviewRunHelpers
