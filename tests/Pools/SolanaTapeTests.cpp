/*
 * Runs PoolBook::readSolanaTape against a fake Solana node and checks both the result and the
 * calls made on the way. The fixture files transactions by signature and lists an address's
 * signatures newest first; the reading lists what lies after the sale, between the buy and the
 * sale, and before the buy, then fetches the transactions it chose. It ends in a tape, in a note
 * saying why there is none, or in a thrown SourceError. The node records its calls, so tests that
 * count them over several cases start each case on a new node.
 */
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "PoolTestData.h"
#include "Pools/PoolBook.h"
#include "Records/SourceError.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace solana_tape_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using namespace pooltest;
using test::FakeSolanaNode;

// The seeds only have to differ. kTrader signs the trip's own transactions and is passed as the
// own wallet; kOther signs the rest.
const std::string kMint = key(1);
const std::string kTrader = key(3);
const std::string kOther = key(4);
const std::string kWSOL = std::string(SolanaSource::wrappedSOLMint);
constexpr Date kBuyTime = 1'700'000'000;
constexpr Date kSaleTime = kBuyTime + 600;

// GoogleTest makes a new fixture for each test, so no history or recorded call carries over from
// one to the next. The node sits behind a pointer so that a test can also replace it between its
// cases.
class SolanaTape : public ::testing::Test {
 protected:
  std::unique_ptr<FakeSolanaNode> node = std::make_unique<FakeSolanaNode>();
  test::FakeSleeper sleeper;
  // Derived from the mint, so the history filed under this address is found only if the reading
  // derives the same one.
  const std::string curve = *PlaceInLine::curve(kMint);

  // Without a node of the user's own, the fake's address goes in as the public endpoint. ownNode
  // hands the same address over as the user's node, so the two sources differ in their limits and
  // not in their data.
  SolanaSource publicSource() const {
    return SolanaSource(std::nullopt, std::nullopt, HttpClient::make(), sleeper, node->url());
  }
  SolanaSource ownNode() const { return SolanaSource(node->url(), std::nullopt, HttpClient::make(), sleeper); }

  // A curve trade of the mint in its own transaction, sent through the curve program.
  json curveTx(bool buy, Date time, const std::string& signer = kOther) const {
    // The event holds 1'000'000'000 token units, which at six decimals are the 1000 tokens the
    // tape must show. The reserves are the same in each trade, and `time` reaches only the block
    // time, not the event.
    json tx = transaction(signer, {"Program log: Instruction: " + std::string(buy ? "Buy" : "Sell"),
                                   "Program data: " + base64(tradeEvent(kMint, buy, 100'000'000, 1'000'000'000, signer,
                                                                        30'000'000'000, 1'000'000'000'000'000))},
                          time);
    // The program called here is what the tape's orders later name as the router.
    tx["transaction"]["message"]["instructions"] =
        json::array({{{"programId", std::string(PlaceInLine::pumpProgram)}, {"accounts", json::array()}}});
    return tx;
  }

  // The same signature for both fills makes a trip bought and sold in one transaction.
  RoundTrip curveTrip(std::string buyTx = "buy", std::string saleTx = "sale") const {
    return trip(Network::solana(), kMint,
                {fill(Fill::Side::buy, 1000, 20, kBuyTime, std::move(buyTx), std::nullopt, Venue::pumpCurve),
                 fill(Fill::Side::sell, 1000, 25, kSaleTime, std::move(saleTx), std::nullopt, Venue::pumpCurve)});
  }

  // The curve's history, newest first: `tail` after the sale, `between` the buy and the
  // sale, `before` the buy; each a successful curve trade unless named in `failed`.
  void history(int tail, int between, int before, const std::set<std::string>& failed = {}) {
    std::vector<json> list;
    // A failed signature still gets a transaction with a trade in it, so a reading that fetched it
    // by mistake would find a swap.
    const auto add = [&](const std::string& signature, Date time, bool buy) {
      list.push_back(FakeSolanaNode::entry(signature, time, failed.contains(signature)));
      node->setTransaction(signature, curveTx(buy, time));
    };
    for (int i = tail; i >= 1; --i) add("t" + std::to_string(i), kSaleTime + i, true);
    add("sale", kSaleTime, false);
    // Replaces the transaction add has just filed under kOther, as the sale must be signed by the
    // trip's trader; the buy below is treated alike.
    node->setTransaction("sale", curveTx(false, kSaleTime, kTrader));
    // Spreads the trades evenly over the first 500 of the 600 seconds, strictly after the buy and
    // before the sale: with three between they fall at 125, 250 and 375.
    for (int i = between; i >= 1; --i) add("m" + std::to_string(i), kBuyTime + i * 500.0 / (between + 1), true);
    add("buy", kBuyTime, true);
    node->setTransaction("buy", curveTx(true, kBuyTime, kTrader));
    for (int i = 1; i <= before; ++i) add("p" + std::to_string(i), kBuyTime - i, true);
    node->setSignatures(curve, list);
  }

  // Sorted because reads may run side by side and arrive in no fixed order, and because the binary
  // search in the sampling test needs it. The order is that of text ("m10" before "m2"), and a
  // signature read twice appears twice.
  std::vector<std::string> read() const {
    std::vector<std::string> out;
    for (const auto& params : node->calls("getTransaction")) out.push_back(params[0].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<std::pair<std::string, std::int64_t>> indexes(const PoolTape& tape) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& swap : tape.swaps) out.emplace_back(swap.txID, swap.index);
  return out;
}

TEST_F(SolanaTape, ACurveTapeListsTheCurveReadsItsTradesAndSkipsFailedOnes) {
  // Files the transactions; the list it makes is then replaced by one written out by hand, with
  // the same times and "late" in front.
  history(3, 3, 6, {"p2", "m2"});
  // A tail entry later than the sale plus the tail is left out; the node has no transaction
  // for "m3", which therefore simply has no swap.
  node->setSignatures(curve, [&] {
    auto list = std::vector<json>{FakeSolanaNode::entry("late", kSaleTime + 7200, false)};
    for (int i = 3; i >= 1; --i) list.push_back(FakeSolanaNode::entry("t" + std::to_string(i), kSaleTime + i, false));
    list.push_back(FakeSolanaNode::entry("sale", kSaleTime, false));
    list.push_back(FakeSolanaNode::entry("m3", kBuyTime + 375, false));
    list.push_back(FakeSolanaNode::entry("m2", kBuyTime + 250, true));
    list.push_back(FakeSolanaNode::entry("m1", kBuyTime + 125, false));
    list.push_back(FakeSolanaNode::entry("buy", kBuyTime, false));
    for (int i = 1; i <= 6; ++i) list.push_back(FakeSolanaNode::entry("p" + std::to_string(i), kBuyTime - i, i == 2));
    return list;
  }());
  // "m3" succeeded according to the list, so it is asked for and keeps index 6 although it gives
  // no swap. That is why the expected indexes jump from 5 for "m1" to 7 for the sale.
  node->setTransaction("m3", nullptr);
  node->setTransaction("late", curveTx(true, kSaleTime + 7200));

  const auto result = PoolBook::readSolanaTape(curveTrip(), {kTrader}, publicSource(), 3600);
  ASSERT_TRUE(result.tape) << result.note.value_or("");
  const PoolTape& tape = *result.tape;
  EXPECT_EQ(tape.pool, curve);
  EXPECT_EQ(tape.kind, PoolTape::Kind::curve);
  EXPECT_TRUE(tape.complete);
  // The tail was listed and read to its end, so the tape vouches for the whole hour after the
  // sale, not just up to "t3".
  EXPECT_EQ(tape.covered, kSaleTime + 3600);
  // Five before the buy ("p2" failed, so four), oldest first; no index for a failed one.
  EXPECT_EQ(indexes(tape), (std::vector<std::pair<std::string, std::int64_t>>{
                               {"p5", 0}, {"p4", 1}, {"p3", 2}, {"p1", 3}, {"buy", 4}, {"m1", 5}, {"sale", 7},
                               {"t1", 8}, {"t2", 9}, {"t3", 10}}));
  // Amounts are seen from the pool: a buy takes tokens out of it and is negative.
  EXPECT_EQ(tape.swaps[4].tokenIn, -1000);
  EXPECT_EQ(tape.swaps[4].trader, kTrader);
  // The orders of the trip's own transactions: the curve program was the router.
  ASSERT_TRUE(tape.orders);
  // Only the buy and the sale have an order, though eight other swaps are on the tape.
  EXPECT_EQ(tape.orders->size(), 2u);
  EXPECT_EQ(tape.orders->at("buy").router, std::string(PlaceInLine::pumpProgram));

  const auto lists = node->calls("getSignaturesForAddress");
  // One listing for each stretch, the newest first. The last asks for five signatures, so "p6"
  // never shows up, and the failed "p2" uses up one of the five without being replaced.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0][1], (json{{"limit", 1000}, {"until", "sale"}}));
  EXPECT_EQ(lists[1][1], (json{{"limit", 1000}, {"before", "sale"}, {"until", "buy"}}));
  EXPECT_EQ(lists[2][1], (json{{"limit", 5}, {"before", "buy"}}));
  // "m3" is among the reads, while "late", "m2" and "p2" are ruled out from the list alone.
  EXPECT_EQ(read(), (std::vector<std::string>{"buy", "m1", "m3", "p1", "p3", "p4", "p5", "sale", "t1", "t2", "t3"}));
}

// Sixty is the last count read in full; with 61 the reading picks a sample, and the tape must say
// that it has gaps.
TEST_F(SolanaTape, MoreThanSixtyBetweenOnThePublicEndpointAreSampled) {
  for (int between : {60, 61}) {
    node = std::make_unique<FakeSolanaNode>();
    history(2, between, 0);
    RoundTrip trip = curveTrip();
    auto& fills = trip.fills.edit();
    // A third fill of the trip between the other two, so that one of the middle transactions is
    // its own and must survive the sampling.
    fills.insert(fills.begin() + 1,
                 fill(Fill::Side::buy, 10, 1, kBuyTime + 300, "m30", std::nullopt, Venue::pumpCurve));
    const auto result = PoolBook::readSolanaTape(trip, {kTrader}, publicSource(), 3600);
    ASSERT_TRUE(result.tape);
    const auto reads = read();
    const auto middle = std::count_if(reads.begin(), reads.end(), [](const auto& s) { return s[0] == 'm'; });
    if (between == 60) {
      EXPECT_TRUE(result.tape->complete);
      EXPECT_EQ(result.tape->covered, kSaleTime + 3600);
      EXPECT_EQ(middle, 60);
    } else {
      EXPECT_FALSE(result.tape->complete);
      // The two trades after the sale would fit the limit, yet a sampled tape claims no covered
      // time.
      EXPECT_EQ(result.tape->covered, std::nullopt);
      EXPECT_LE(middle, 60);
      // The trip's own transaction in the middle and its neighbours, and both ends, are read.
      for (const char* kept : {"m29", "m30", "m31", "m1", "m10", "m52", "m61"}) {
        // Besides the trip's own, the names mark the borders of the ten at each end: "m1" to "m10"
        // and "m52" to "m61".
        EXPECT_TRUE(std::binary_search(reads.begin(), reads.end(), kept)) << kept;
      }
      // Indexes still count every signature of the list, read or not.
      EXPECT_EQ(result.tape->swaps.back().txID, "t2");
      // The buy has index 0, the 61 between take 1 to 61, the sale 62, "t1" 63 and "t2" 64.
      EXPECT_EQ(result.tape->swaps.back().index, 61 + 3);
    }
  }
}

// Unlike the stretch between the fills, a tail over the limit is not sampled: none of it is read
// and the tape just claims no covered time.
TEST_F(SolanaTape, ALongTailIsDroppedWithoutTouchingCompleteness) {
  struct Case {
    int tail;
    bool covered;
    long tailReads;
  };
  // Listings of 100: 60 after the sale are read, 61 are over the public endpoint's limit,
  // a full listing may go on past what it shows.
  for (const Case c : {Case{60, true, 60}, Case{61, false, 0}, Case{100, false, 0}}) {
    node = std::make_unique<FakeSolanaNode>();
    history(c.tail, 1, 0);
    // A window of 1e6 seconds keeps the time limit out of play, so only the counts decide. The
    // last argument makes a listing full at 100 signatures instead of 1000.
    const auto result = PoolBook::readSolanaTape(curveTrip(), {kTrader}, publicSource(), 1e6, {}, 100);
    ASSERT_TRUE(result.tape);
    EXPECT_TRUE(result.tape->complete) << c.tail;
    EXPECT_EQ(result.tape->covered.has_value(), c.covered) << c.tail;
    const auto reads = read();
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const auto& s) { return s[0] == 't'; }), c.tailReads)
        << c.tail;
  }
}

TEST_F(SolanaTape, ATripBoughtAndSoldInOneTransactionListsNothingBetween) {
  history(1, 0, 1);
  node->setTransaction("buy", curveTx(true, kBuyTime, kTrader));
  const auto result = PoolBook::readSolanaTape(curveTrip("buy", "buy"), {kTrader}, publicSource(), 3600);
  ASSERT_TRUE(result.tape);
  const auto lists = node->calls("getSignaturesForAddress");
  // One listing after the trip and one before it. The second has no "until", which shows that it
  // is the one before the buy and that none was made for the stretch between.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_FALSE(lists[1][1].contains("until"));
  const auto reads = node->calls("getTransaction");
  // Both fills name this transaction, but it is fetched once.
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const json& p) { return p[0] == "buy"; }), 1);
}

TEST_F(SolanaTape, AReadThatThrowsFailsTheTripOnEitherEndpoint) {
  history(5, 20, 3);
  for (const bool publicEndpoint : {true, false}) {
    // An error from the node differs from a missing transaction: the latter only leaves out its
    // swap, while an error must end the reading, or a tape with an unnoticed gap could pass as
    // complete.
    node->failNext("getTransaction", test::FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node is behind")));
    const SolanaSource source = publicEndpoint ? publicSource() : ownNode();
    EXPECT_THROW(PoolBook::readSolanaTape(curveTrip(), {kTrader}, source, 3600), SourceError) << publicEndpoint;
  }
  node->failNext("getSignaturesForAddress", test::FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node is behind")));
  EXPECT_THROW(PoolBook::readSolanaTape(curveTrip(), {kTrader}, publicSource(), 3600), SourceError);
  // With nothing failing, the node with eight reads at once gives the same tape as the
  // public endpoint.
  EXPECT_EQ(PoolBook::readSolanaTape(curveTrip(), {kTrader}, ownNode(), 3600),
            PoolBook::readSolanaTape(curveTrip(), {kTrader}, publicSource(), 3600));
}

TEST_F(SolanaTape, APoolTripIsReadFromTheVaultsOfItsBuy) {
  // A pool outside the curve has no address derived from the mint here; its two vaults have to be
  // found in the balances of the buy.
  const std::string pool = key(20), tokenVault = key(21), cashVault = key(22);
  const auto poolTx = [&](const std::string& signer, double tokensBefore, double tokensAfter, double cashBefore,
                          double cashAfter, Date time) {
    json tx = transaction(signer, {}, time);
    // The signer holds the same mint in an account of its own, so the mint alone does not tell
    // which account is the pool's vault.
    account(tx, key(30), signer, kMint, 0, 1);
    account(tx, tokenVault, pool, kMint, tokensBefore, tokensAfter);
    account(tx, cashVault, pool, kWSOL, cashBefore, cashAfter);
    return tx;
  };
  node->setTransaction("buy", poolTx(kTrader, 1'000'000, 999'000, 100, 100.1, kBuyTime));
  node->setTransaction("m1", poolTx(kOther, 999'000, 998'000, 100.1, 100.2, kBuyTime + 10));
  node->setTransaction("sale", poolTx(kTrader, 998'000, 999'000, 100.2, 100.1, kSaleTime));
  // Filed under the token vault, the address the reading must list and then report as the tape's
  // pool.
  node->setSignatures(tokenVault, {FakeSolanaNode::entry("sale", kSaleTime), FakeSolanaNode::entry("m1", kBuyTime + 10),
                                  FakeSolanaNode::entry("buy", kBuyTime)});
  RoundTrip trip = curveTrip();
  // Both fills need the new venue, since a trip with two different ones ends with a note and no
  // tape.
  for (auto& f : trip.fills.edit()) f.venue = Venue::pumpSwap;

  const auto result = PoolBook::readSolanaTape(trip, {kTrader}, ownNode(), 3600);
  ASSERT_TRUE(result.tape) << result.note.value_or("");
  EXPECT_EQ(result.tape->pool, tokenVault);
  EXPECT_EQ(result.tape->kind, PoolTape::Kind::product);
  EXPECT_EQ(indexes(*result.tape),
            (std::vector<std::pair<std::string, std::int64_t>>{{"buy", 0}, {"m1", 1}, {"sale", 2}}));
  // The difference of two balances, 100.2 - 100.1, is not exactly 0.1 in floating point.
  EXPECT_NEAR(result.tape->swaps[1].cashIn, 0.1, 1e-9);
  EXPECT_EQ(result.tape->swaps[1].trader, kOther);
}

// These readings finish normally: the result holds no tape and a note with the reason, where a
// failing node throws.
TEST_F(SolanaTape, TripsWithoutATapeCompleteWithTheirNote) {
  history(0, 0, 0);
  const auto withVenues = [&](std::optional<Venue> buy, std::optional<Venue> sale) {
    RoundTrip t = curveTrip();
    t.fills.edit()[0].venue = buy;
    t.fills.edit()[1].venue = sale;
    return t;
  };
  RoundTrip noSale = curveTrip();
  noSale.fills.edit().pop_back();
  RoundTrip badMint = curveTrip();
  badMint.asset.address = "not-a-mint";
  RoundTrip missingBuy = withVenues(Venue::raydiumAMM, Venue::raydiumAMM);
  // The node knows no transaction of this name, so there are no balances to find vaults in.
  missingBuy.fills.edit()[0].txID = "gone";
  RoundTrip foreignBuy = curveTrip();
  foreignBuy.fills.edit()[0].txID = "foreign";
  // Listed under the curve and signed by the trader, but without a trade event, so the list alone
  // does not make it a buy.
  node->setTransaction("foreign", transaction(kTrader, {"Program log: nothing"}));
  node->setSignatures(curve, {FakeSolanaNode::entry("sale", kSaleTime), FakeSolanaNode::entry("foreign", kBuyTime)});

  const std::pair<RoundTrip, std::string> cases[] = {
      {noSale, "no venue"},
      {withVenues(std::nullopt, Venue::pumpCurve), "no venue"},
      {withVenues(Venue::pumpCurve, Venue::pumpSwap), "the token changed pools"},
      {withVenues(Venue::pumpCurve, std::nullopt), "the token changed pools"},
      {badMint, "not a Solana token"},
      {missingBuy, "no pool in the buy"},
      {withVenues(Venue::pumpSwap, Venue::pumpSwap), "no pool in the buy"},  // the buy moved no pool's vaults
      {foreignBuy, "buy not in the pool's transactions"},
  };
  for (const auto& [trip, expected] : cases) {
    EXPECT_EQ(PoolBook::readSolanaTape(trip, {kTrader}, publicSource(), 3600), (PoolBook::Read{std::nullopt, expected}))
        << expected;
  }
}

// The reading gives up after five full listings instead of paging on.
TEST_F(SolanaTape, FiveFullPagesBetweenTheBuyAndTheSaleAreTooMany) {
  // Five full listings of 100 between the buy and the sale.
  std::vector<json> list{FakeSolanaNode::entry("sale", kSaleTime)};
  for (int i = 500; i >= 1; --i) list.push_back(FakeSolanaNode::entry("m" + std::to_string(i), kBuyTime + 0.1 * i));
  list.push_back(FakeSolanaNode::entry("buy", kBuyTime));
  node->setSignatures(curve, list);
  EXPECT_EQ(PoolBook::readSolanaTape(curveTrip(), {kTrader}, publicSource(), 3600, {}, 100),
            (PoolBook::Read{std::nullopt, "too many transactions between the buy and the sale"}));
  // One listing after the sale, which is empty, and five of 100 between the sale and the buy.
  EXPECT_EQ(node->count("getSignaturesForAddress"), 6u);
  for (const auto& call : node->calls("getSignaturesForAddress")) EXPECT_EQ(call[1]["limit"], 100);
  // The decision falls while listing, before a single transaction is fetched, which is why the
  // test files none.
  EXPECT_EQ(node->count("getTransaction"), 0u);
}

}  // namespace solana_tape_tests
}  // namespace
}  // namespace qx
