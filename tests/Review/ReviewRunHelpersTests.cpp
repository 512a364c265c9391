/*
 * Checks, on hand-built trips, wallets and movements, the helpers that sort trips into groups, add
 * up cash, choose which prices to ask for and work out from when failed tries are known. Closed
 * trips start out scored, and a test then changes the field it is about, so a trip that drops out
 * of a result does so for that reason. Results are mostly compared as whole lists or maps, which
 * checks the order and the absence of extra entries too. The tests on tries form a chain:
 * tryCoverage gives a date per network, coveredForTries holds a trip against it, and
 * Attempts::addTries writes a count or leaves it unknown. The tests share only constants and
 * builders, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "Ledger/Enrichment.h"
#include "Market/Attempts.h"
#include "Review/ReviewRunHelpers.h"

namespace qx {
namespace {
namespace review_run_helpers_tests {  // the file's own names, apart from its folder's in the unity build

namespace H = ReviewRunHelpers;

const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";
const std::string kSolUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kAlice = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
const std::string kBob = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
constexpr Date kNow = 1'780'000'000;

AssetID token(const std::string& address, Network network = Network::base()) { return AssetID{network, address}; }

// A trip closed by a sale with a cost, scored unless a field below is changed.
RoundTrip closedTrip(const std::string& address, Date opened, Network network = Network::base()) {
  RoundTrip trip;
  trip.asset = token(address, network);
  // The address doubles as the symbol, so tests can name the trips they expect back.
  trip.symbol = address;
  trip.openedAt = opened;
  trip.closedAt = opened + 3600;
  trip.costOfSold = 100;
  trip.invested = 100;
  trip.proceeds = 110;
  // The measure for unmatchedQty: with a peak of 1000, up to 50 unmatched tokens (5%) still leave
  // the trip scored.
  trip.peak = 1000;
  Fill buy;
  buy.network = network;
  buy.txID = address + "-buy";
  buy.time = opened;
  buy.qty = 1000;
  buy.usd = 100;
  trip.fills.push_back(buy);
  return trip;
}

// Takes the whole AssetID because closedTrip makes a token from the address alone; putting the
// asset back afterwards keeps a native coin native. The symbol is still the asset's address.
RoundTrip openTrip(const AssetID& asset, Date opened) {
  auto trip = closedTrip(asset.address, opened, asset.network);
  trip.asset = asset;
  trip.closedAt.reset();
  trip.costOfSold = 0;
  return trip;
}

// Keeps the order of the trips, so comparing the result checks the sequence as well as the choice.
std::vector<std::string> symbols(TripView trips) {
  std::vector<std::string> out;
  for (const auto& trip : trips) out.push_back(trip.symbol);
  return out;
}


Wallet wallet(std::string address, std::vector<Network> networks) {
  return Wallet{.address = std::move(address), .label = {}, .networks = std::move(networks)};
}

// The second call adds to the first: 1.0 + 0.5 ETH and 10 + 5 USDC, while DAI, new in that call,
// starts at its own 2. Solana's coin goes under its own network. The sums are exact in binary, so
// comparing with == holds.
TEST(ReviewRunHelpers, CashAddsUpPerNetworkAndAsset) {
  CapitalFlows::CashNow cash;
  const AssetID usdc = token(kUSDC);
  const AssetID eth = AssetID::native(Network::base());
  const AssetID dai = token("0x50c5725949a6f0c72e6c4a641f24049a917db0cb");
  H::addCash(cash, Network::base(), {{eth, 1.0}, {usdc, 10}});
  H::addCash(cash, Network::base(), {{eth, 0.5}, {usdc, 5}, {dai, 2}});
  H::addCash(cash, Network::solana(), {{AssetID::native(Network::solana()), 3}});
  EXPECT_EQ(cash, (CapitalFlows::CashNow{{Network::base(), {{eth, 1.5}, {usdc, 15}, {dai, 2}}},
                                         {Network::solana(), {{AssetID::native(Network::solana()), 3}}}}));
  // A network for which no cash was added has no entry at all, rather than an empty one.
  EXPECT_FALSE(cash.contains(Network::ethereum()));
}

// One trip for each way out of the scores: 60 unmatched of a peak of 1000 (0.06, over the bound),
// no cost, an end by transfer, and still open. Only the trip exactly at 0.05 stays in.
TEST(ReviewRunHelpers, ScoredTripsAtTheirBoundsAndWhatTheNotesCount) {
  auto within = closedTrip("within", 1);
  within.unmatchedQty = 50;  // 0.05 × peak
  auto beyond = closedTrip("beyond", 2);
  beyond.unmatchedQty = 60;
  auto noCost = closedTrip("noCost", 3);
  noCost.costOfSold = 0;
  auto transfer = closedTrip("transfer", 4);
  transfer.endedByTransfer = true;
  const auto open = openTrip(token("open"), 5);
  const std::vector<RoundTrip> trips{within, beyond, open, noCost, transfer};

  EXPECT_EQ(symbols(H::contextTrips(trips)), (std::vector<std::string>{"within"}));
  // The result points into the caller's vector, so that vector must outlive it and must not be
  // resized while it is in use.
  EXPECT_EQ(&H::contextTrips(trips).front(), &trips.front()) << "the trip itself, not a copy";
  EXPECT_EQ(symbols(H::openTrips(trips)), (std::vector<std::string>{"open"}));
  const auto unscored = H::unscoredCloses(trips);
  EXPECT_EQ(symbols(unscored), (std::vector<std::string>{"beyond", "noCost", "transfer"}));
  EXPECT_EQ(symbols(H::closedByTransfer(unscored)), (std::vector<std::string>{"transfer"}));
  // Counted over all five trips. The next line shows that a trip within the bound and one ended by
  // transfer add nothing, so the 2 comes from the others.
  EXPECT_EQ(H::soldBeyondBought(trips), 2);
  EXPECT_EQ(H::soldBeyondBought({within, transfer}), 0);
}

// Trip c opened last, at 400, but is left out because it is open. b and d both opened at 300 and
// keep their input order, so the sort has to be stable.
TEST(ReviewRunHelpers, SupplyCandidatesAreScoredNewestFirstKeepingTies) {
  const std::vector<RoundTrip> trips{closedTrip("a", 100), closedTrip("b", 300), openTrip(token("c"), 400),
                                     closedTrip("d", 300), closedTrip("e", 200)};
  EXPECT_EQ(symbols(H::supplyCandidates(trips)), (std::vector<std::string>{"b", "d", "e", "a"}));
}

// Of three open trips only the meme token gets a week-ago want: the native coin and USDC get none,
// nor does the closed trip. The time asked for is kNow less 604,800 seconds (seven days), even
// though the trip opened only 300 seconds before kNow.
TEST(ReviewRunHelpers, WeekAgoPricesOnlyForOpenTokensThenTheLedgersWants) {
  const AssetID meme = token("0x00000000000000000000000000000000000000aa");
  const std::vector<RoundTrip> trips{openTrip(AssetID::native(Network::base()), kNow - 500),
                                     openTrip(token(kUSDC), kNow - 400), openTrip(meme, kNow - 300),
                                     closedTrip("0x00000000000000000000000000000000000000bb", kNow - 90 * 86400)};
  // Turns the references into values of their own, so both lists can be compared by content.
  const auto owned = [](const std::vector<PriceWantRef>& pointing) {
    std::vector<PriceWant> wants;
    for (const PriceWantRef& wanted : pointing) wants.push_back(wanted.owned());
    return wants;
  };
  const auto wants = owned(H::contextPriceWants(trips, kNow));
  const auto ledger = owned(Ledger::contextWants(trips, kNow));
  // Stops the test here on a wrong size, since front() and begin() + 1 below need at least one
  // element.
  ASSERT_EQ(wants.size(), ledger.size() + 1);
  EXPECT_EQ(wants.front(), (PriceWant{meme, kNow - 604'800, std::nullopt, std::nullopt, false}));
  EXPECT_EQ(std::vector<PriceWant>(wants.begin() + 1, wants.end()), ledger);
}

TEST(ReviewRunHelpers, TokenInformationByToken) {
  TokenInfo meme;
  meme.pools = {{"PoolB", "raydium", {}, {}}, {"PoolA", "orca", {}, {}}};
  meme.firstTraded = 100;
  meme.supply = 1e9;
  TokenInfo known;
  known.firstTraded = 50;
  known.supply = 7;
  TokenInfo ageOnly;
  ageOnly.firstTraded = 20;
  const std::map<AssetID, TokenInfo> infos{{token("meme", Network::solana()), meme},
                                           {token("aged", Network::solana()), ageOnly},
                                           {token(kSolUSDC, Network::solana()), known},
                                           {AssetID::native(Network::base()), known},
                                           {AssetID::native(Network::hyperliquid()), known}};
  // The pools keep the order they were given in, PoolB before PoolA; they are not sorted by
  // address.
  EXPECT_EQ(H::poolAddresses(infos).at(token("meme", Network::solana())), (std::vector<std::string>{"PoolB", "PoolA"}));
  EXPECT_EQ(H::poolsByToken(infos).at(token("meme", Network::solana())), meme.pools);
  // Tokens without a pool keep an entry with an empty list, so all five are present.
  EXPECT_EQ(H::poolsByToken(infos).size(), infos.size());
  // ETH on Base stays; USDC and Hyperliquid's own dollar go; a token without a supply
  // keeps its age.
  const auto kept = H::agesAndSupplies(infos);
  EXPECT_EQ(kept.firstTraded, (std::map<AssetID, Date>{{AssetID::native(Network::base()), 50},
                                                       {token("meme", Network::solana()), 100},
                                                       {token("aged", Network::solana()), 20}}));
  EXPECT_EQ(kept.supply, (std::map<AssetID, double>{{AssetID::native(Network::base()), 7},
                                                    {token("meme", Network::solana()), 1e9}}));
}

Movement movementAt(Network network, Date time) {
  Movement movement;
  movement.network = network;
  movement.time = time;
  return movement;
}

// An EVM network is covered from its earliest movement: Base from nine, not nine + 3600. Solana
// ignores its movements, even the one a day earlier, and takes the latest of its wallets' dates,
// here March 5, because only from then on are both wallets covered.
TEST(ReviewRunHelpers, TryCoverageFromEarliestEVMMovementsAndEverySolanaWallet) {
  constexpr Date nine = 1'772'355'600;  // 1 March 2026, 09:00 UTC
  constexpr Date march5 = nine + 4 * 86400;
  const std::vector<Movement> held{movementAt(Network::base(), nine + 3600), movementAt(Network::base(), nine),
                                   movementAt(Network::solana(), nine - 86400),
                                   movementAt(Network::arbitrum(), nine + 60)};
  // Pointers into held, which therefore has to stay alive and unchanged while the span is used.
  std::vector<const Movement*> pointed;
  for (const Movement& movement : held) pointed.push_back(&movement);
  const std::span<const Movement* const> movements(pointed);
  const std::map<std::string, Date> covered{{kAlice, nine}, {kBob, march5}};

  EXPECT_EQ(H::tryCoverage(movements, {kAlice, kBob}, covered),
            (std::map<Network, Date>{{Network::base(), nine}, {Network::arbitrum(), nine + 60}, {Network::solana(), march5}}));
  // Dates for wallets that were not asked about add no coverage.
  EXPECT_EQ(H::tryCoverage({}, {}, covered), (std::map<Network, Date>{}));
  // A Solana wallet whose failed transactions were never read leaves Solana uncovered,
  // whatever the other wallets' dates.
  EXPECT_EQ(H::tryCoverage(movements, {kAlice, "Unread111"}, covered),
            (std::map<Network, Date>{{Network::base(), nine}, {Network::arbitrum(), nine + 60}}));
}

// Without a date for kBob Solana is uncovered, so the trip's tries stay empty, meaning unknown.
// With kAlice alone the trip opens a day after the covered date, and finding no attempts then
// means a known 0. Code reading tries must keep the two apart.
TEST(ReviewRunHelpers, AnUnreadSolanaWalletsTripsKeepAnUnknownNumberOfTries) {
  constexpr Date since = 1'772'000'000;
  const std::map<std::string, Date> covered{{kAlice, since}};
  auto trips = std::vector<RoundTrip>{closedTrip("memeOfBob", since + 86400, Network::solana())};

  Attempts::addTries(trips, {}, [&](const RoundTrip& trip) {
    return H::coveredForTries(H::tryCoverage({}, {kAlice, kBob}, covered), trip);
  });
  EXPECT_EQ(trips[0].tries, std::nullopt);

  Attempts::addTries(trips, {}, [&](const RoundTrip& trip) {
    return H::coveredForTries(H::tryCoverage({}, {kAlice}, covered), trip);
  });
  EXPECT_EQ(trips[0].tries, 0);
}

// The bound is inclusive: 1000 + 120 = 1120 is covered and 1119 is not. A network missing from the
// map is never covered, however late the trip.
TEST(ReviewRunHelpers, ATripIsCoveredFrom120SecondsAfterItsNetworksDate) {
  const std::map<Network, Date> coverage{{Network::base(), 1000}};
  EXPECT_FALSE(H::coveredForTries(coverage, closedTrip("a", 1119)));
  EXPECT_TRUE(H::coveredForTries(coverage, closedTrip("a", 1120)));
  EXPECT_FALSE(H::coveredForTries(coverage, closedTrip("a", 5000, Network::arbitrum())));
}

// A wallet counts only if its "network|address" key is among those seen, which leaves out
// Skipped1. The result follows the first appearance in the wallet list, so kBob comes before
// kAlice.
TEST(ReviewRunHelpers, SolanaWalletsAreThoseReadOnSolanaEachOnce) {
  const std::vector<Wallet> wallets{wallet(kBob, {Network::solana()}), wallet("0xabc", {Network::base()}),
                                    wallet(kAlice, {Network::solana()}), wallet(kBob, {Network::solana()}),
                                    wallet("Skipped1", {Network::solana()})};
  const std::set<std::string> seen{"solana|" + kAlice, "solana|" + kBob, "base|0xabc"};
  EXPECT_EQ(H::solanaWallets(wallets, seen), (std::vector<std::string>{kBob, kAlice}));
}

// Hyperliquid and Kraken are left out of the on-chain networks, and Ethereum, held by two wallets,
// appears once. The trips' networks are also listed once each, but not in trip order: Solana comes
// first in the input and last in the result.
TEST(ReviewRunHelpers, NetworksOfTheWalletsAndOfTheTrips) {
  EXPECT_EQ(H::onChainNetworks({wallet("0xabc", {Network::hyperliquid(), Network::ethereum()}),
                                wallet(kAlice, {Network::solana()}), wallet("0xdef", {Network::ethereum()}),
                                wallet("import:kraken:1", {Network::kraken()})}),
            (std::vector<Network>{Network::ethereum(), Network::solana()}));
  EXPECT_EQ(H::marketContextNetworks({closedTrip("a", 1, Network::solana()), closedTrip("b", 2, Network::base()),
                                      closedTrip("c", 3, Network::arbitrum()), closedTrip("d", 4, Network::solana())}),
            (std::vector<Network>{Network::arbitrum(), Network::base(), Network::solana()}));
}

// Three fills lead to the same order and count as 1. The fill "other" and the buy that closedTrip
// adds have no entry in the map and count for nothing.
TEST(ReviewRunHelpers, MatchedOrdersCountEachOrderOnce) {
  auto trip = closedTrip("a", 1);
  for (const char* tx : {"fill1", "fill2", "fill3", "other"}) {
    Fill fill;
    fill.txID = tx;
    trip.fills.push_back(fill);
  }
  const std::map<std::string, std::string> filled{{"fill1", "order"}, {"fill2", "order"}, {"fill3", "order"}};
  EXPECT_EQ(H::matchedOrderCount({trip}, filled), 1);
  EXPECT_EQ(H::matchedOrderCount({trip}, {}), 0);
}

// The base case sends 5 of an asset through a venue, started by the user, with nothing coming in.
// Each variant breaks one condition: no venue, an order program, another initiator, or a token
// received in return.
TEST(ReviewRunHelpers, PaymentsThroughAVenueWithNothingBack) {
  const auto send = [](const AssetID& asset) {
    TxActivity activity;
    activity.network = asset.network;
    activity.initiatedByUser = true;
    activity.venue = Venue::pumpSwap;
    activity.net[asset] = -5;
    return activity;
  };
  const AssetID usdc = token(kSolUSDC, Network::solana());
  auto noVenue = send(usdc);
  noVenue.venue.reset();
  auto viaOrder = send(usdc);
  viaOrder.orderProgram = Boxed<std::string>(std::string("jupiterLimit"));
  auto notMine = send(usdc);
  notMine.initiatedByUser = false;
  auto swap = send(usdc);
  swap.net[token("meme", Network::solana())] = 10;

  EXPECT_EQ(H::paidForNothing({send(usdc)}), 1);
  EXPECT_EQ(H::paidForNothing({send(AssetID::native(Network::solana()))}), 1);
  // The last entry pays with the meme token: sending out an ordinary token is not counted, while
  // USDC and the native coin are.
  EXPECT_EQ(H::paidForNothing({noVenue, viaOrder, notMine, swap, send(token("meme", Network::solana()))}), 0);
}

}  // namespace review_run_helpers_tests
}  // namespace
}  // namespace qx
