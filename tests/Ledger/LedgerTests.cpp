#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ledger/Ledger.h"
#include "Sources/ActivityBuilder.h"

namespace qx {
namespace {

const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";  // a base stablecoin
const std::string kBurn = "0x000000000000000000000000000000000000dead";

AssetID tok(std::string address) { return AssetID{Network::base(), std::move(address)}; }
AssetID eth() { return AssetID::native(Network::base()); }
AssetID usdc() { return tok(kUSDC); }

/// A price book at fixed prices per asset, in the bucket of every time the test uses.
struct Prices {
  PriceSnapshot snapshot;
  void set(const AssetID& asset, Date at, double price) {
    snapshot.set(asset, *PriceSnapshot::bucket(at, 300), price);
  }
};

TxActivity activity(std::string tx, Date time, std::map<AssetID, double> net, double fee = 0, bool mine = true) {
  TxActivity a;
  a.network = Network::base();
  a.txID = std::move(tx);
  a.time = time;
  a.initiatedByUser = mine;
  a.fee = fee;
  a.net = std::move(net);
  return a;
}

/// Swaps against USDC at the given dollar amounts.
TxActivity buy(std::string tx, Date time, const AssetID& token, double qty, double usd) {
  return activity(std::move(tx), time, {{usdc(), -usd}, {token, qty}});
}
TxActivity sell(std::string tx, Date time, const AssetID& token, double qty, double usd) {
  return activity(std::move(tx), time, {{token, -qty}, {usdc(), usd}});
}

TEST(LedgerRun, NoActivityGivesAnEmptyResult) {
  auto result = Ledger::run({}, PriceSnapshot{}, LedgerPolicy{});
  EXPECT_TRUE(result.trips.empty());
  EXPECT_TRUE(result.byNetwork.empty());
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(result.beforeWindow, 0);
}

TEST(LedgerRun, FifoLotsWithAPartialAndAFullCloseAtOnePercentOfPeak) {
  auto result = Ledger::run({buy("b", 1000, tok("0xt"), 100, 50), sell("s1", 2000, tok("0xt"), 60, 45)},
                            PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 1u);
  const RoundTrip& partial = result.trips[0];
  EXPECT_FALSE(partial.isClosed());
  EXPECT_DOUBLE_EQ(partial.costOfSold, 30);
  EXPECT_DOUBLE_EQ(partial.proceeds, 45);
  EXPECT_DOUBLE_EQ(partial.held, 40);
  EXPECT_EQ(partial.lots, (std::vector<RoundTrip::Lot>{{40, 0.5}}));

  result = Ledger::run({buy("b", 1000, tok("0xt"), 100, 50), sell("s1", 2000, tok("0xt"), 60, 45),
                        sell("s2", 3000, tok("0xt"), 39.5, 20)},
                       PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 1u);
  const RoundTrip& trip = result.trips[0];
  EXPECT_EQ(trip.closedAt, 3000);
  EXPECT_DOUBLE_EQ(trip.costOfSold, 49.75);
  EXPECT_DOUBLE_EQ(trip.proceeds, 65);
  EXPECT_DOUBLE_EQ(trip.held, 0);
  EXPECT_DOUBLE_EQ(trip.peak, 100);
  EXPECT_TRUE(trip.lots.empty());
  EXPECT_FALSE(trip.endedByTransfer);
  EXPECT_TRUE(trip.isScored());
  ASSERT_EQ(trip.fills.size(), 3u);
  EXPECT_EQ(trip.fills[0].id, "b:buy");
  EXPECT_EQ(trip.fills[0].counter, usdc());
  EXPECT_EQ(trip.fills[2].id, "s2:sell");
  EXPECT_EQ(result.counts(Network::base()).swaps, 3);

  // Held just above 1 % of the peak keeps the trip open.
  result = Ledger::run({buy("b", 1000, tok("0xt"), 100, 50), sell("s", 2000, tok("0xt"), 98.9, 60)}, PriceSnapshot{},
                       LedgerPolicy{});
  EXPECT_FALSE(result.trips[0].isClosed());
}

/// One token's trip over several lots: each step is a buy or sale against USDC, a receipt
/// with a stated value, or a send of the trader's own (to a friend, or to the burn address).
TEST(LedgerRun, FifoAcrossSeveralLots) {
  enum class Step { buy, sell, receive, send, burn };
  struct Move {
    Step step;
    double qty;
    double usd;  ///< paid, received or stated; unused for sends
  };
  struct Case {
    std::string name;
    std::vector<Move> moves;
    double costOfSold;
    double proceeds;
    double held;
    double peak;
    std::vector<RoundTrip::Lot> lots;
    bool closed;
    double unmatchedQty;
    double lastFillUSD;  ///< a send is valued at the average cost of all open lots
  };
  const std::vector<Case> cases = {
      {"a sale spans two lots",
       {{Step::buy, 100, 50}, {Step::buy, 100, 100}, {Step::sell, 150, 180}},
       100, 180, 50, 200, {{50, 1}}, false, 0, 180},
      {"a sale empties the first lot exactly and leaves the third whole",
       {{Step::buy, 10, 10}, {Step::buy, 10, 20}, {Step::buy, 10, 30}, {Step::sell, 15, 60}},
       20, 60, 15, 30, {{5, 2}, {10, 3}}, false, 0, 60},
      {"a partial send at average cost takes the oldest lot",
       {{Step::buy, 100, 50}, {Step::buy, 100, 150}, {Step::send, 50, 0}},
       0, 0, 150, 200, {{50, 0.5}, {100, 1.5}}, false, 0, 50},
      {"after a partial send the sale costs what is left, oldest first",
       {{Step::buy, 100, 50}, {Step::buy, 100, 150}, {Step::send, 50, 0}, {Step::sell, 150, 300}},
       175, 300, 0, 200, {}, true, 0, 300},
      {"a received lot counts first at its stated value",
       {{Step::receive, 100, 20}, {Step::buy, 100, 100}, {Step::sell, 150, 300}},
       70, 300, 50, 200, {{50, 1}}, false, 0, 300},
      {"a rebuy after a partial sale raises the peak and closes at 1 % of it",
       {{Step::buy, 100, 50}, {Step::sell, 60, 45}, {Step::buy, 100, 100}, {Step::sell, 139, 200}},
       149, 245, 0, 140, {}, true, 0, 200},
      {"an oversell beyond every lot",
       {{Step::buy, 10, 10}, {Step::buy, 10, 20}, {Step::sell, 25, 50}},
       30, 40, 0, 20, {}, true, 5, 50},
      {"a burn costs every lot and brings nothing",
       {{Step::buy, 10, 10}, {Step::buy, 10, 30}, {Step::burn, 20, 0}},
       40, 0, 0, 20, {}, true, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<TxActivity> activities;
    Date time = 1000;
    for (const auto& move : c.moves) {
      const std::string tx = "t" + std::to_string(activities.size());
      time += 600;
      switch (move.step) {
        case Step::buy:
          activities.push_back(buy(tx, time, tok("0xt"), move.qty, move.usd));
          break;
        case Step::sell:
          activities.push_back(sell(tx, time, tok("0xt"), move.qty, move.usd));
          break;
        case Step::receive:
          activities.push_back(activity(tx, time, {{tok("0xt"), move.qty}}));
          activities.back().values = {{tok("0xt"), move.usd}};
          break;
        case Step::send:
        case Step::burn:
          activities.push_back(activity(tx, time, {{tok("0xt"), -move.qty}}));
          activities.back().sentTo = {{tok("0xt"), move.step == Step::burn ? kBurn : "0xfriend"}};
          break;
      }
    }
    auto result = Ledger::run(activities, PriceSnapshot{}, LedgerPolicy{});
    ASSERT_EQ(result.trips.size(), 1u) << c.name;
    const RoundTrip& trip = result.trips[0];
    EXPECT_DOUBLE_EQ(trip.costOfSold, c.costOfSold) << c.name;
    EXPECT_DOUBLE_EQ(trip.proceeds, c.proceeds) << c.name;
    EXPECT_DOUBLE_EQ(trip.held, c.held) << c.name;
    EXPECT_DOUBLE_EQ(trip.peak, c.peak) << c.name;
    EXPECT_EQ(trip.lots, c.lots) << c.name;
    EXPECT_EQ(trip.isClosed(), c.closed) << c.name;
    EXPECT_FALSE(trip.endedByTransfer) << c.name;
    EXPECT_DOUBLE_EQ(trip.unmatchedQty, c.unmatchedQty) << c.name;
    ASSERT_EQ(trip.fills.size(), c.moves.size()) << c.name;
    EXPECT_DOUBLE_EQ(trip.fills.back().usd, c.lastFillUSD) << c.name;
    if (trip.isClosed()) {
      EXPECT_EQ(trip.closedAt, trip.fills.back().time) << c.name;
    }
  }
}

TEST(LedgerRun, OversellCountsTheUnmatchedQuantity) {
  auto result = Ledger::run({buy("b", 1000, tok("0xt"), 100, 50), sell("s", 2000, tok("0xt"), 150, 90)},
                            PriceSnapshot{}, LedgerPolicy{});
  const RoundTrip& trip = result.trips.at(0);
  EXPECT_DOUBLE_EQ(trip.unmatchedQty, 50);
  EXPECT_DOUBLE_EQ(trip.proceeds, 60);  // 100/150 of the sale
  EXPECT_DOUBLE_EQ(trip.costOfSold, 50);
  EXPECT_TRUE(trip.isClosed());
  EXPECT_FALSE(trip.isScored());  // 50 sold beyond a peak of 100
}

TEST(LedgerRun, OrphanSellsCountAndTheBoughtSideStillOpens) {
  Prices prices;
  prices.set(tok("0xa"), 1000, 2);
  prices.set(tok("0xb"), 1000, 0.5);
  auto result = Ledger::run({sell("s", 500, tok("0xnever"), 10, 5),
                             activity("x", 1000, {{tok("0xa"), -10}, {tok("0xb"), 40}}, 0.001)},
                            prices.snapshot, LedgerPolicy{});
  EXPECT_EQ(result.counts(Network::base()).orphanSells, 2);
  ASSERT_EQ(result.trips.size(), 1u);
  EXPECT_EQ(result.trips[0].asset, tok("0xb"));
  EXPECT_DOUBLE_EQ(result.trips[0].invested, 20);  // valued by what went out
}

TEST(LedgerRun, SendsAndBurns) {
  struct Case {
    std::string name;
    std::string recipient;
    bool mine;
    bool endedByTransfer;
    double costOfSold;
    Fill::Side side;
  };
  const std::vector<Case> cases = {
      {"burn", kBurn, true, false, 50, Fill::Side::sell},
      {"other address", "0xfriend", true, true, 0, Fill::Side::sent},
      {"not the trader's", kBurn, false, true, 0, Fill::Side::sent},
  };
  for (const auto& c : cases) {
    auto send = activity("t", 2000, {{tok("0xt"), -100}}, 0, c.mine);
    send.sentTo = {{tok("0xt"), c.recipient}};
    auto result = Ledger::run({buy("b", 1000, tok("0xt"), 100, 50), send}, PriceSnapshot{}, LedgerPolicy{});
    const RoundTrip& trip = result.trips.at(0);
    EXPECT_TRUE(trip.isClosed()) << c.name;
    EXPECT_EQ(trip.endedByTransfer, c.endedByTransfer) << c.name;
    EXPECT_DOUBLE_EQ(trip.costOfSold, c.costOfSold) << c.name;
    EXPECT_DOUBLE_EQ(trip.proceeds, 0) << c.name;
    EXPECT_EQ(trip.fills.back().side, c.side) << c.name;
    EXPECT_EQ(trip.fills.back().isBurn(), c.side == Fill::Side::sell) << c.name;
    EXPECT_EQ(trip.fills.back().recipient.has_value(), c.mine) << c.name;
    if (c.side == Fill::Side::sent) {
      EXPECT_DOUBLE_EQ(trip.fills.back().usd, 50) << c.name;  // at average cost
    }
  }

  // A send without an open trip changes and counts nothing.
  auto result = Ledger::run({activity("t", 1, {{tok("0xt"), -5}})}, PriceSnapshot{}, LedgerPolicy{});
  EXPECT_TRUE(result.trips.empty());
  EXPECT_EQ(result.counts(Network::base()), (LedgerResult::Counts{}));
}

TEST(LedgerRun, ReceivedDustIsIgnoredAtTheDollarLine) {
  for (double value : {0.99, 1.0}) {
    auto receipt = activity("r", 1000, {{tok("0xt"), 10}});
    receipt.values = {{tok("0xt"), value}};
    auto result = Ledger::run({receipt}, PriceSnapshot{}, LedgerPolicy{});
    ASSERT_EQ(result.trips.size(), value >= 1 ? 1u : 0u) << value;
    if (!result.trips.empty()) {
      EXPECT_TRUE(result.trips[0].basisFromTransfer);
      EXPECT_EQ(result.trips[0].fills[0].side, Fill::Side::received);
      EXPECT_DOUBLE_EQ(result.trips[0].invested, 1.0);
    }
  }
  // Without a value or a price, a receipt is ignored.
  EXPECT_TRUE(Ledger::run({activity("r", 1000, {{tok("0xt"), 10}})}, PriceSnapshot{}, LedgerPolicy{}).trips.empty());
}

TEST(LedgerRun, NativeCoinIsCashOrAPosition) {
  Prices prices;
  prices.set(eth(), 1000, 3000);
  const auto swap = activity("c", 1000, {{eth(), -1}, {usdc(), 3000}});

  auto asCash = Ledger::run({swap}, prices.snapshot, LedgerPolicy{});
  EXPECT_TRUE(asCash.trips.empty());
  EXPECT_EQ(asCash.counts(Network::base()).swaps, 1);
  EXPECT_EQ(asCash.counts(Network::base()).cashConversions, 1);

  auto asPosition = Ledger::run({swap}, prices.snapshot, LedgerPolicy{.nativeIsPosition = true});
  EXPECT_EQ(asPosition.counts(Network::base()).cashConversions, 0);
  EXPECT_EQ(asPosition.counts(Network::base()).orphanSells, 1);

  // Bought with USDC first, the ETH position is then sold.
  auto round = Ledger::run({activity("b", 500, {{usdc(), -2900}, {eth(), 1}}), swap}, prices.snapshot,
                           LedgerPolicy{.nativeIsPosition = true});
  ASSERT_EQ(round.trips.size(), 1u);
  EXPECT_EQ(round.trips[0].asset, eth());
  EXPECT_EQ(round.trips[0].symbol, "ETH");
  EXPECT_DOUBLE_EQ(round.trips[0].realizedPnL(), 100);
}

TEST(LedgerRun, UnpricedSwapsAreCountedWithoutFills) {
  // Token for token with neither side priced.
  auto result = Ledger::run({activity("x", 1000, {{tok("0xa"), -10}, {tok("0xb"), 40}})}, PriceSnapshot{},
                            LedgerPolicy{});
  EXPECT_TRUE(result.trips.empty());
  EXPECT_EQ(result.counts(Network::base()).unpricedSkipped, 1);
  EXPECT_EQ(result.counts(Network::base()).swaps, 0);
  // A buy for a native coin without a price.
  result = Ledger::run({activity("x", 1000, {{eth(), -1}, {tok("0xb"), 40}})}, PriceSnapshot{}, LedgerPolicy{});
  EXPECT_EQ(result.counts(Network::base()).unpricedSkipped, 1);
}

TEST(LedgerRun, SwapsTheTraderDidNotStartNeedAFairTrade) {
  Prices prices;
  prices.set(tok("0xa"), 2000, 1);
  prices.set(tok("0xb"), 2000, 1);
  for (double inQty : {40.0, 60.0}) {
    auto swap = activity("x", 2000, {{tok("0xa"), -100}, {tok("0xb"), inQty}}, 0, false);
    auto result = Ledger::run({buy("b", 1000, tok("0xa"), 100, 100), swap}, prices.snapshot, LedgerPolicy{});
    const bool fair = inQty >= 50;
    EXPECT_EQ(result.counts(Network::base()).swaps, fair ? 2 : 1) << inQty;
    ASSERT_EQ(result.trips.size(), 2u);
    EXPECT_EQ(result.trips[0].endedByTransfer, !fair) << inQty;
    EXPECT_EQ(result.trips[1].basisFromTransfer, !fair) << inQty;
    EXPECT_EQ(result.trips[1].fills[0].side, fair ? Fill::Side::buy : Fill::Side::received) << inQty;
  }
}

TEST(LedgerRun, FeeSplitsHalfAndHalfOnTokenForTokenSwaps) {
  Prices prices;
  prices.set(eth(), 1000, 2000);
  prices.set(tok("0xa"), 1000, 1);
  prices.set(tok("0xb"), 1000, 2);
  auto opening = buy("b", 1000, tok("0xa"), 100, 100);
  auto swap = activity("x", 1000, {{tok("0xa"), -100}, {tok("0xb"), 50}}, 0.001);
  auto result = Ledger::run({opening, swap}, prices.snapshot, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 2u);
  const Fill& sold = result.trips[0].fills.back();
  const Fill& bought = result.trips[1].fills.front();
  EXPECT_DOUBLE_EQ(sold.feeUSD, 1);
  EXPECT_DOUBLE_EQ(bought.feeUSD, 1);
  EXPECT_DOUBLE_EQ(sold.bill->network, 1);
  EXPECT_DOUBLE_EQ(bought.bill->network, 1);
  EXPECT_DOUBLE_EQ(sold.usd, 100);
  EXPECT_DOUBLE_EQ(bought.usd, 100);
  ASSERT_TRUE(bought.counter && bought.counterSymbol);
  EXPECT_EQ(*bought.counter, tok("0xa"));
  EXPECT_EQ(*bought.counterSymbol, "0xa\u20260xa");  // no symbol: the address's ends
  EXPECT_DOUBLE_EQ(result.counts(Network::base()).feeUSD, 2);
  EXPECT_DOUBLE_EQ(result.counts(Network::base()).bill.network, 2);
}

TEST(LedgerRun, WindowEdges) {
  const Date from = 10'000;
  auto result = Ledger::run({buy("b1", 1000, tok("0xa"), 10, 10), sell("s1", from - 1, tok("0xa"), 10, 20),
                             buy("b2", 1000, tok("0xb"), 10, 10), sell("s2", from, tok("0xb"), 10, 20),
                             buy("b3", 2000, tok("0xc"), 10, 10),
                             activity("k", 3000, {{tok("0xd"), -1}, {tok("0xe"), -1}, {tok("0xf"), 2}})},
                            PriceSnapshot{}, LedgerPolicy{}, from);
  EXPECT_EQ(result.beforeWindow, 1);
  ASSERT_EQ(result.trips.size(), 2u);
  EXPECT_EQ(result.trips[0].asset, tok("0xb"));  // closed exactly at the window's start
  EXPECT_EQ(result.trips[1].asset, tok("0xc"));  // still open
  EXPECT_EQ(result.counts(Network::base()).swaps, 1);  // only s2 lies in the window
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(result.counts(Network::base()).complexTxs, 0);
}

TEST(LedgerRun, ComplexTransactionsAreListedWithSortedLegs) {
  auto tx = activity("k", 3000, {{tok("0xd"), -2}, {tok("0xe"), -1}, {tok("0xf"), 2}});
  tx.symbols = {{tok("0xd"), "ZED"}, {tok("0xe"), "ALF"}};
  auto result = Ledger::run({tx}, PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].id(), "base:k");
  EXPECT_EQ(result.skipped[0].sent, (std::vector<SkippedTx::Leg>{{"ALF", 1}, {"ZED", 2}}));
  EXPECT_EQ(result.skipped[0].got, (std::vector<SkippedTx::Leg>{{"0xf\u20260xf", 2}}));
  EXPECT_EQ(result.total().complexTxs, 1);
}

// A buy and the sale that closes it often share a time (an exchange's second, a block), and
// readers list them either way round: at one time, a sale never takes from nothing while a
// buy of its asset follows, and a sale the position covers keeps its place.
TEST(LedgerRun, ASaleAtOneTimeClosesTheBuyOfThatTime) {
  const AssetID t = tok("0xt");
  struct Case {
    const char* name;
    std::vector<TxActivity> activities;
    std::size_t trips;
    double unmatched;  // of the first trip
    bool lastOpen;
  };
  const std::vector<Case> cases = {
      // Bought 0.0039, sold 0.00417 at one time: one trip, closed, 0.00027 sold beyond it.
      {"oversell, buy first", {buy("b", 1000, t, 0.0039, 13.7), sell("s", 1000, t, 0.00417, 14.4)}, 1, 0.00027, false},
      {"oversell, sale first", {sell("s", 1000, t, 0.00417, 14.4), buy("b", 1000, t, 0.0039, 13.7)}, 1, 0.00027, false},
      {"round trip, sale first", {sell("s", 1000, t, 10, 12), buy("b", 1000, t, 10, 10)}, 1, 0, false},
      // Held before the tie: the sale empties the earlier trip, the buy opens the next.
      {"held, sale then buy",
       {buy("b0", 500, t, 10, 10), sell("s", 1000, t, 10, 12), buy("b", 1000, t, 4, 4)}, 2, 0, true},
      // Two buys at the time, the sale waits for the one that covers it.
      {"sale waits for two buys",
       {sell("s", 1000, t, 10, 12), buy("b1", 1000, t, 6, 6), buy("b2", 1000, t, 4, 4)}, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Ledger::run(c.activities, PriceSnapshot{}, LedgerPolicy{});
    ASSERT_EQ(result.trips.size(), c.trips);
    EXPECT_TRUE(result.trips[0].isClosed());
    EXPECT_NEAR(result.trips[0].unmatchedQty, c.unmatched, 1e-12);
    EXPECT_EQ(!result.trips.back().isClosed(), c.lastOpen);
    EXPECT_EQ(result.counts(Network::base()).orphanSells, 0);
  }
  // The trip of the oversell is the review's oversold kind: closed, not scored.
  const auto oversold = Ledger::run(cases[1].activities, PriceSnapshot{}, LedgerPolicy{});
  EXPECT_FALSE(oversold.trips[0].isScored());
  EXPECT_EQ(oversold.trips[0].fills[0].side, Fill::Side::buy);
}

// A token-for-token swap at the tie is a sale too; with no buy at its time a sale of nothing
// stays an orphan, at any place.
TEST(LedgerRun, ASwapAtOneTimeWaitsLikeASaleAndASaleOfNothingStaysAnOrphan) {
  Prices prices;
  prices.set(tok("0xa"), 1000, 2);
  prices.set(tok("0xb"), 1000, 0.5);
  const auto swap = activity("x", 1000, {{tok("0xa"), -10}, {tok("0xb"), 40}});
  const auto result = Ledger::run({swap, buy("b", 1000, tok("0xa"), 10, 20), sell("s", 1000, tok("0xnever"), 1, 1)},
                                  prices.snapshot, LedgerPolicy{});
  EXPECT_EQ(result.counts(Network::base()).orphanSells, 1);  // the sale of 0xnever
  ASSERT_EQ(result.trips.size(), 2u);
  for (const auto& trip : result.trips) {
    // The buy of 0xa came before the swap sold it; 0xb is held.
    EXPECT_EQ(trip.isClosed(), trip.asset == tok("0xa")) << trip.asset.address;
  }
}

// A chain's buy and sale in one block share its time, and their hashes order them at random:
// the sale's hash sorts first here. One round trip, as the block ran them.
TEST(LedgerRun, ABuyAndASaleInOneBlockAreOneRoundTrip) {
  const std::string wallet = "0x1111111111111111111111111111111111111111";
  const auto move = [&](std::string hash, std::map<std::string, double> deltas) {
    Movement made;
    made.network = Network::base();
    made.txID = std::move(hash);
    made.time = 1'700'000'000;
    made.block = 9'000'000;
    made.wallet = wallet;
    made.initiated = true;
    made.deltas = std::move(deltas);
    return made;
  };
  const auto activities = ActivityBuilder::build({move("0xff01", {{kUSDC, -100}, {"0xt", 50}}),
                                                  move("0x0a02", {{"0xt", -50}, {kUSDC, 130}})});
  ASSERT_EQ(activities.front().txID, "0x0a02");  // the sale first
  const auto result = Ledger::run(activities, PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 1u);
  EXPECT_TRUE(result.trips[0].isScored());
  EXPECT_DOUBLE_EQ(result.trips[0].proceeds - result.trips[0].costOfSold, 30);
  EXPECT_EQ(result.counts(Network::base()).orphanSells, 0);
}

TEST(LedgerRun, TripsComeInOpeningOrderAndReopenWithANewId) {
  auto result = Ledger::run({buy("b1", 1000, tok("0xa"), 10, 10), buy("b2", 1500, tok("0xb"), 10, 10),
                             sell("s1", 2000, tok("0xa"), 10, 20), buy("b3", 3000, tok("0xa"), 5, 5)},
                            PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 3u);
  EXPECT_EQ(result.trips[0].id(), "base:0xa:1000.0");
  EXPECT_EQ(result.trips[1].id(), "base:0xb:1500.0");
  EXPECT_EQ(result.trips[2].id(), "base:0xa:3000.0");
}

// Trips opened at one time list in the order they closed, the open ones after them, each
// with its own fills, and those closed before the window are dropped from among them.
TEST(LedgerRun, TripsOpenedAtOneTimeListInClosingOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> bought;  // all at one time
    std::vector<std::string> sold;    // one after another, in this order
    std::optional<Date> from;
    std::vector<std::string> listed;
    int beforeWindow = 0;
  };
  const std::vector<Case> cases = {
      {"last closes first", {"a", "b", "c"}, {"c", "a"}, std::nullopt, {"c", "a", "b"}},
      {"first dropped", {"a", "b", "c"}, {"c", "a"}, 2500, {"a", "b"}, 1},
      {"each moves", {"a", "b", "c", "d"}, {"d", "b", "a"}, std::nullopt, {"d", "b", "a", "c"}},
      {"middle dropped", {"a", "b", "c", "d"}, {"d", "b", "a"}, 3500, {"a", "c"}, 2},
  };
  for (const Case& test : cases) {
    std::vector<TxActivity> activities;
    for (const auto& name : test.bought) activities.push_back(buy("b" + name, 1000, tok("0x" + name), 10, 10));
    Date time = 2000;
    for (const auto& name : test.sold) {
      activities.push_back(sell("s" + name, time, tok("0x" + name), 10, 20));
      time += 1000;
    }
    const auto result = Ledger::run(activities, PriceSnapshot{}, LedgerPolicy{}, test.from);
    std::vector<std::string> listed;
    for (const RoundTrip& trip : result.trips) {
      listed.push_back(trip.asset.address.substr(2));
      for (const Fill& fill : trip.fills) EXPECT_EQ(fill.txID.substr(1), listed.back()) << test.name;
    }
    EXPECT_EQ(listed, test.listed) << test.name;
    EXPECT_EQ(result.beforeWindow, test.beforeWindow) << test.name;
  }
}

// A history trades against a few counter assets: the fills paid in one share one box of it,
// and those whose transactions name it alike share one box of the symbol, while each fill
// still reads the symbol its own transaction gave.
TEST(LedgerRun, FillsInOneCounterAssetShareItsBoxAndTheirSymbolsBox) {
  std::vector<TxActivity> activities = {buy("a", 1000, tok("0xa"), 10, 10), buy("b", 1100, tok("0xb"), 10, 10),
                                        buy("c", 1200, tok("0xc"), 10, 10), buy("d", 1300, tok("0xd"), 10, 10),
                                        buy("e", 1400, tok("0xe"), 10, 10)};
  activities[0].symbols = {{usdc(), "USDC"}};
  activities[1].symbols = {{usdc(), "USDC"}};
  activities[2].symbols = {{usdc(), "USD Coin"}};
  activities[4].symbols = {{usdc(), "USDC"}};
  const auto result = Ledger::run(activities, PriceSnapshot{}, LedgerPolicy{});
  ASSERT_EQ(result.trips.size(), 5u);
  std::vector<Fill> fills;
  for (const RoundTrip& trip : result.trips) {
    ASSERT_EQ(trip.fills.size(), 1u);
    fills.push_back(trip.fills[0]);
    ASSERT_TRUE(fills.back().counter && fills.back().counterSymbol) << trip.id();
    EXPECT_EQ(*fills.back().counter, usdc()) << trip.id();
  }
  for (const Fill& fill : fills) EXPECT_TRUE(fill.counter.sharesWith(fills[0].counter)) << fill.id;
  EXPECT_EQ(*fills[0].counterSymbol, "USDC");
  EXPECT_TRUE(fills[1].counterSymbol.sharesWith(fills[0].counterSymbol));
  EXPECT_EQ(*fills[2].counterSymbol, "USD Coin");
  EXPECT_EQ(*fills[3].counterSymbol, usdc().shortName());  // no symbol: the address's ends
  EXPECT_EQ(*fills[4].counterSymbol, "USDC");
}

// A long history holds a token for nearly every trip, their addresses alike but for a few
// letters, and one address may stand for tokens on two networks: each stays one position
// however many come after it, and a sale finds the buy it closes among them all.
TEST(LedgerRun, EachOfThousandsOfTokensKeepsItsOwnPosition) {
  constexpr int kTokens = 3000;
  const auto address = [](int index) {
    std::string text = "0x" + std::to_string(1'000'000 + index);
    text.resize(42, '0');
    return text;
  };
  const AssetID coin = AssetID::native(Network::arbitrum());
  const AssetID twin{Network::arbitrum(), address(0)};  // the first base token's address
  Prices prices;
  prices.set(coin, 1000, 2000);
  prices.set(coin, 9000, 2000);
  const auto onArbitrum = [](std::string tx, Date time, std::map<AssetID, double> net) {
    TxActivity made = activity(std::move(tx), time, std::move(net));
    made.network = Network::arbitrum();
    return made;
  };
  std::vector<TxActivity> activities;
  activities.push_back(onArbitrum("twin-buy", 1000, {{coin, -1}, {twin, 7}}));
  for (int index = 0; index < kTokens; ++index) {
    activities.push_back(buy("b" + std::to_string(index), 2000 + index, tok(address(index)), 10 + index, 10));
  }
  // Sold last first, so a sale meets every slot made after its token's.
  for (int index = kTokens - 1; index >= 0; --index) {
    activities.push_back(sell("s" + std::to_string(index), 6000 + (kTokens - index), tok(address(index)), 10 + index, 20));
  }
  activities.push_back(onArbitrum("twin-sell", 9000, {{twin, -7}, {coin, 2}}));
  const auto result = Ledger::run(activities, prices.snapshot, LedgerPolicy{});

  ASSERT_EQ(result.trips.size(), static_cast<std::size_t>(kTokens) + 1);
  EXPECT_EQ(result.byNetwork.at(Network::base()).orphanSells, 0);
  EXPECT_EQ(result.byNetwork.at(Network::arbitrum()).orphanSells, 0);
  EXPECT_EQ(result.trips[0].asset, twin);
  EXPECT_EQ(result.trips[0].closedAt, 9000);
  EXPECT_DOUBLE_EQ(result.trips[0].proceeds, 4000);
  for (int index = 0; index < kTokens; ++index) {
    const RoundTrip& trip = result.trips[static_cast<std::size_t>(index) + 1];
    ASSERT_EQ(trip.asset, tok(address(index)));
    ASSERT_EQ(trip.fills.size(), 2u) << trip.id();
    EXPECT_EQ(trip.fills[1].id, "s" + std::to_string(index) + ":sell");
    EXPECT_EQ(trip.closedAt, 6000 + (kTokens - index)) << trip.id();
    EXPECT_DOUBLE_EQ(trip.costOfSold, 10) << trip.id();
    EXPECT_DOUBLE_EQ(trip.unmatchedQty, 0) << trip.id();
  }
}

TEST(LedgerPriceWants, AnchorForOwnSwapsBothSidesOtherwise) {
  auto own = activity("o", 10, {{eth(), -1}, {tok("0xa"), 5}});
  own.block = 9;
  auto notMine = activity("n", 20, {{eth(), -1}, {tok("0xa"), 5}}, 0, false);
  auto receipt = activity("r", 30, {{tok("0xa"), 5}});
  receipt.feeAsset = tok("0xfee");
  auto dollars = activity("d", 40, {{usdc(), 5}});
  const std::vector<TxActivity> activities = {own, notMine, receipt, dollars};
  std::vector<PriceWant> wants;
  for (const PriceWantRef& want : Ledger::priceWants(activities)) wants.push_back(want.owned());
  const std::vector<PriceWant> expected = {
      {eth(), 10, "o", 9, false},           {eth(), 10, "o", 9, false},
      {eth(), 20, "n", std::nullopt, false}, {eth(), 20, "n", std::nullopt, true},
      {tok("0xa"), 20, "n", std::nullopt, true},
      {eth(), 30, "r", std::nullopt, false}, {tok("0xfee"), 30, "r", std::nullopt, false},
      {tok("0xa"), 30, "r", std::nullopt, true},
      {eth(), 40, "d", std::nullopt, false},
  };
  EXPECT_EQ(wants, expected);
}

TEST(LedgerDollarAsset, EveryStablecoinAndNoNearMiss) {
  std::size_t stablecoins = 0;
  for (const Network& network : Network::all()) {
    for (const std::string& coin : network.stablecoins()) {
      ++stablecoins;
      EXPECT_TRUE(Ledger::isDollarAsset(AssetID{network, coin})) << network.id() << " " << coin;
      std::string lastChanged = coin;
      lastChanged.back() = lastChanged.back() == '0' ? '1' : '0';
      std::string firstChanged = coin;
      firstChanged.front() = firstChanged.front() == 'z' ? 'y' : 'z';
      for (const std::string& near : {lastChanged, firstChanged, coin + "0", coin.substr(0, coin.size() - 1)}) {
        if (network.stablecoins().contains(near)) continue;
        EXPECT_FALSE(Ledger::isDollarAsset(AssetID{network, near})) << network.id() << " " << near;
      }
    }
  }
  EXPECT_GT(stablecoins, 10u);
  // A stablecoin is one only on its own network.
  EXPECT_TRUE(Ledger::isDollarAsset(AssetID{Network::base(), kUSDC}));
  EXPECT_FALSE(Ledger::isDollarAsset(AssetID{Network::solana(), kUSDC}));
  EXPECT_FALSE(Ledger::isDollarAsset(AssetID{Network::base(), "0x8335"}));
  EXPECT_FALSE(Ledger::isDollarAsset(AssetID{Network::base(), ""}));
  EXPECT_FALSE(Ledger::isDollarAsset(AssetID::native(Network::base())));
}

}  // namespace
}  // namespace qx
