#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Pools/PoolPrices.h"
#include "Records/CapitalFlows.h"
#include "Records/PriceWant.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "Records/TokenInfo.h"
#include "Records/TxActivity.h"
#include "Review/LiveCash.h"
#include "Sources/Movement.h"

// The small selections, orders and merges a review run applies between its reads. Pure and
// cheap: one pass over the input each, orders stable, selections in input order, so later
// reads see trips and assets in a repeatable order.
namespace qx::ReviewRunHelpers {

/// Network id, "|", the wallet address exactly as stored: the key of a wallet on a network.
std::string pairKey(const Network& network, const std::string& address);

// ---- Cash -------------------------------------------------------------------------------

/// Adds one pair's cash into its network's entry (made when missing), summing equal assets.
void addCash(CapitalFlows::CashNow& cash, const Network& network, const LiveCash::Held& held);

// ---- Token information ------------------------------------------------------------------

/// Each token's pools in their order: what pool pricing is given.
PoolPrices::PoolLists poolsByToken(const std::map<AssetID, TokenInfo>& infos);

/// Each token's pool addresses in their order: what the pool tapes and the place in line are
/// given.
std::map<AssetID, std::vector<std::string>> poolAddresses(const std::map<AssetID, TokenInfo>& infos);

/// The first-trade times and supplies the entries know, by token.
struct AgesAndSupplies {
  std::map<AssetID, Date> firstTraded;
  std::map<AssetID, double> supply;
};
/// The ages and supplies of the tokens that are not stablecoins (the native coin counts as
/// one only where it is a dollar): a stablecoin's age and supply say nothing about a trade.
AgesAndSupplies agesAndSupplies(const std::map<AssetID, TokenInfo>& infos);

// ---- Trips ------------------------------------------------------------------------------

// The selections point at the trips they are given rather than copying them: each is
// valid while those trips are.

/// The open trips, in trip order: their tokens get current prices.
TripRefs openTrips(TripView trips);

/// The scored trips, in trip order: those the price paths, pool tapes and place in line
/// are read for.
TripRefs contextTrips(TripView trips);

/// The scored trips, newest opening first (stable): the order supplies are read in.
TripRefs supplyCandidates(TripView trips);

/// One price a week before `now` for every open trip whose token is not cash, in trip order,
/// then the ledger's context wants: everything the context prices load. They point at the
/// trips' assets.
std::vector<PriceWantRef> contextPriceWants(const std::vector<RoundTrip>& trips, Date now);

// ---- Failed-try coverage ----------------------------------------------------------------

/// The addresses of the wallets read on Solana in this run (their Solana pair taken up by
/// the wallet reads), in wallet order, each once.
std::vector<std::string> solanaWallets(const std::vector<Wallet>& wallets, const std::set<std::string>& seenPairs);

/// From when each network's failed tries are known: every EVM network with movements from its
/// earliest movement (its history carries its failed transactions); Solana from the latest
/// of its wallets' covered dates, and only when every Solana wallet has one, since a trip of
/// a wallet whose failed transactions were never read must not count as tried 0 times.
std::map<Network, Date> tryCoverage(std::span<const Movement* const> movements,
                                    const std::vector<std::string>& solanaWallets,
                                    const std::map<std::string, Date>& coveredSince);

/// A trip counts as covered when its network has a date and it opened at least 120 seconds
/// after it (a failed attempt may precede the buy by up to that much).
bool coveredForTries(const std::map<Network, Date>& coverage, const RoundTrip& trip);

// ---- Orders, networks and notes ---------------------------------------------------------

/// How many distinct orders the trips' fills were matched to (`filled`: fill transaction id
/// to order id).
std::int64_t matchedOrderCount(const std::vector<RoundTrip>& trips, const std::map<std::string, std::string>& filled);

/// The distinct networks of the wallets that are EVM or Solana, in catalogue order.
std::vector<Network> onChainNetworks(const std::vector<Wallet>& wallets);

/// The closed trips that are not scored, in trip order.
TripRefs unscoredCloses(TripView trips);

/// The trips that ended with a transfer out, in trip order.
TripRefs closedByTransfer(TripView trips);

/// Unscored closed trips not ended by a transfer: positions where more was sold than these
/// wallets bought.
std::int64_t soldBeyondBought(const std::vector<RoundTrip>& trips);

/// Transactions the trader sent through a trading venue paying the native coin or a
/// stablecoin with nothing coming back (no order program waits to pay out).
std::int64_t paidForNothing(const std::vector<TxActivity>& activities);

/// The distinct networks of the trips' tokens, by network id text: the order of the market
/// context insights.
std::vector<Network> marketContextNetworks(const std::vector<RoundTrip>& trips);

}  // namespace qx::ReviewRunHelpers
