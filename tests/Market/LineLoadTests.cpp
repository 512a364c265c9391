/*
 * Runs loads of place-in-line records against a fake Solana node and a fake EVM explorer, and
 * checks the counts, the sold-near reads, the pending number and the requests sent. A test
 * prepares the fakes, and in some cases a cache file, builds round trips, calls load on a store
 * and compares the returned lines with the store's entries. Stores made by the fixture share one
 * temporary cache path, so a second store over it stands for a new process. Signature lists are
 * written newest first, because counts and windows are cut by position as well as by time.
 */
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "Pools/FakeExplorer.h"
#include "Pools/PoolTestData.h"
#include "Records/RoundTrip.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using pooltest::fill;
using pooltest::key;
using test::FakeSolanaNode;
using test::FixtureReply;
using test::FixtureRequest;

// 500,000 seconds, nearly six days, lie between these two dates, so the minute after a buy is long
// over when a load runs.
constexpr Date kNow = 1'700'500'000;
constexpr Date kBuy = 1'700'000'000;

// Members are built in the order of their declaration. The sources take the URLs of node and
// explorer and also the sleeper, and cache is made from dir, so those four must stay above the
// members that use them.
class LineLoad : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeClock clock{kNow};
  // Measures the budget of a load, apart from the wall clock above, which dates entries and ages
  // misses. It stands still unless a test moves it, so a slow test run cannot spend a budget of
  // 45.
  test::FakeClock continuous{0};
  test::FakeSleeper sleeper;
  std::unique_ptr<FakeSolanaNode> node = std::make_unique<FakeSolanaNode>();
  pooltest::FakeExplorer explorer;
  DataSources sources{EVMSource("KEY", HttpClient::make(),
                                EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()}, sleeper),
                      SolanaSource(node->url(), std::nullopt, HttpClient::make(), sleeper)};
  std::filesystem::path cache = dir / "line-v1.json";

  // Each call gives a store with empty memory over the same cache file and clocks. What a second
  // store knows must therefore have come from the file.
  PlaceInLine store() { return PlaceInLine(cache, clock, continuous); }

  // Buys 1,000 on the curve and sells them ten minutes later. The bought 1,000 is the divisor of
  // the sold-near share. Without a sale id the sale is named after the buy, so "c5" sells as "sc5"
  // and ids stay distinct within a test.
  static RoundTrip curveTrip(const std::string& mint, const std::string& buyTx, Date opened, std::string saleTx = "") {
    std::vector<Fill> fills{fill(Fill::Side::buy, 1000, 20, opened, buyTx, std::nullopt, Venue::pumpCurve)};
    fills.push_back(fill(Fill::Side::sell, 1000, 25, opened + 600, saleTx.empty() ? "s" + buyTx : saleTx, std::nullopt,
                         Venue::pumpCurve));
    return pooltest::trip(Network::solana(), mint, std::move(fills));
  }

  // The default block 100 is the 0x64 of the receipts below. The sale comes 50 blocks later and so
  // lies outside a count that ends at the buy's block.
  static RoundTrip evmTrip(const std::string& buyTx, Date opened, std::int64_t block = 100) {
    return pooltest::trip(Network::base(), "0x00000000000000000000000000000000000000cc",
                          {fill(Fill::Side::buy, 5, 50, opened, buyTx, block), fill(Fill::Side::sell, 5, 60, opened + 200, "0xs" + buyTx, block + 50)});
  }

  // The creators object is written even when empty, since a cache without that key loads as an
  // empty store and the entries would be lost with it.
  void writeCache(const json& entries) {
    std::ofstream(cache) << json{{"entries", entries}, {"creators", json::object()}}.dump();
  }

  // A cached count that is not a lower bound. With nearTried false it still owes a sold-near read
  // if it is one of the curve buys that get one; an EVM buy owes nothing more.
  static json counted(std::int64_t count, bool nearTried, Date fetchedAt = kNow) {
    return json{{"count", count}, {"atLeast", false}, {"nearTried", nearTried}, {"fetchedAt", referenceSecondsFromDate(fetchedAt)}};
  }

  // The buy's receipt: its Swap log of the pair at (block, index).
  void receipt(const std::string& tx, std::int64_t block, std::int64_t index, const std::string& pair = pooltest::kPair) {
    // Only the log carries the given block and index, which fix the buy's place among the pool's
    // swaps. The receipt's own blockNumber stays 0x64 whatever block is passed.
    explorer.receipts[tx] = json{{"blockNumber", "0x64"},
                                 {"logs", pooltest::FakeExplorer::page({pooltest::log(PlaceInLine::swapTopicV2(), "0x", block, index, tx, {}, pair)})},
                                 {"status", "0x1"}};
  }

  // A Swap log of the pair in a block, with its index.
  static EVMLog swapAt(std::int64_t block, std::int64_t index) {
    return pooltest::log(PlaceInLine::swapTopicV2(), "0x", block, index, "0xother", {}, pooltest::kPair);
  }
};

// The 450 counted trips and the two misses make 452 scored trips, and 400 are considered. The two
// misses are the newest, which leaves 398 places, so the 52 oldest trips, 0 to 51, drop out.
TEST_F(LineLoad, AZeroBudgetAnswersFromTheCacheForTheFourHundredNewestScoredTrips) {
  std::vector<RoundTrip> trips;
  json entries = json::object();
  for (int i = 0; i < 450; ++i) {
    trips.push_back(evmTrip("0xb" + std::to_string(i), kBuy + i));
    entries["base:0xb" + std::to_string(i)] = counted(i, false);
  }
  RoundTrip open = evmTrip("0xopen", kBuy + 1000);
  // Without a closing date the trip is not scored. It has a cached count and is newer than the 450
  // trips above, so its absence from the result can only come from its being open.
  open.closedAt.reset();
  trips.push_back(open);
  entries["base:0xopen"] = counted(1, false);
  // A miss six days old waits; one eight days old is owed.
  trips.push_back(evmTrip("0xfresh", kBuy + 2000));
  trips.push_back(evmTrip("0xstale", kBuy + 2001));
  entries["base:0xfresh"] = json{{"atLeast", false}, {"nearTried", false}, {"note", "no receipt"},
                                 {"fetchedAt", referenceSecondsFromDate(kNow - 6 * 86'400)}};
  entries["base:0xstale"] = json{{"atLeast", false}, {"nearTried", false}, {"note", "no receipt"},
                                 {"fetchedAt", referenceSecondsFromDate(kNow - 8 * 86'400)}};
  writeCache(entries);

  auto line = store();
  // With a budget of 0 no read may begin, yet cached counts are still handed out and owed reads
  // still add to pending.
  const auto loaded = line.load(trips, {}, {}, sources, 0);
  EXPECT_TRUE(explorer.server.requests().empty());
  // 402 scored trips: the newest 400 are the two misses and trips 52 to 449.
  EXPECT_EQ(loaded.lines.size(), 398u);
  EXPECT_TRUE(loaded.lines.contains(trips[449].id()));
  EXPECT_TRUE(loaded.lines.contains(trips[52].id()));
  EXPECT_FALSE(loaded.lines.contains(trips[51].id()));
  EXPECT_FALSE(loaded.lines.contains(open.id()));
  EXPECT_EQ(loaded.lines.at(trips[300].id()), (LineInfo{300, false, std::nullopt}));
  // Only 0xstale is owed. The counted trips have nearTried false as well, but they are EVM buys
  // and have no sold-near read to wait for.
  EXPECT_EQ(loaded.pending, 1);
}

// All 101 buys have a cached count, so pending can only come from sold-near reads. Buy i opens i
// seconds before kBuy, which makes c0 the newest and c100 the one beyond the hundred.
TEST_F(LineLoad, TheFirstHundredCurveBuysOweASoldNearRead) {
  std::vector<RoundTrip> trips;
  json entries = json::object();
  for (int i = 0; i < 101; ++i) {
    trips.push_back(curveTrip(key(static_cast<std::uint8_t>(i)), "c" + std::to_string(i), kBuy - i));
    entries["solana:c" + std::to_string(i)] = counted(i, false);
  }
  writeCache(entries);
  auto line = store();
  const auto loaded = line.load(trips, {}, {}, sources, 0);
  EXPECT_EQ(loaded.lines.size(), 101u);
  EXPECT_EQ(loaded.pending, 100);
  // needsRead does not know the limit of a hundred; the caller says whether a sold-near read is
  // wanted. The same entry is settled for its count and owed for the other read.
  EXPECT_FALSE(line.needsRead("solana:c99", false));
  EXPECT_TRUE(line.needsRead("solana:c99", true));
}

TEST_F(LineLoad, ACurveBuyIsCountedAndWhoSoldInTheMinuteAfterItIsRead) {
  const std::string mint = key(1);
  const std::string curve = *PlaceInLine::curve(mint);
  const std::string creator = key(2), seller = key(3), big = key(4), own = key(5), buyer = key(6);
  // Builds a transaction in which the signer's holding of the mint goes from before to after. A
  // fall is a sale and a rise is a purchase, as w6 shows with 0 to 500.
  const auto sale = [&](const std::string& signer, Date time, double before, double after) {
    json tx = pooltest::transaction(signer, {}, time);
    pooltest::account(tx, key(50), signer, mint, before, after);
    return tx;
  };

  // Newest first: after the trader's sale; the sale; 35 successful transactions in the
  // minute after the buy and a failed one; one after the minute; the buy; 280 before it,
  // 30 of them failed, the oldest made by the creator.
  std::vector<json> list{FakeSolanaNode::entry("after", kBuy + 900), FakeSolanaNode::entry("sale", kBuy + 600),
                         FakeSolanaNode::entry("late", kBuy + 61)};
  for (int i = 35; i >= 1; --i) list.push_back(FakeSolanaNode::entry("w" + std::to_string(i), kBuy + i));
  list.push_back(FakeSolanaNode::entry("wfailed", kBuy + 30, true));
  list.push_back(FakeSolanaNode::entry("buy", kBuy));
  // Every ninth entry up to 270 failed, which is 30, so 280 - 30 = 250 trades stand ahead of the
  // buy. The oldest, p280, succeeded, and its signer becomes the mint's known creator.
  for (int i = 1; i <= 280; ++i) list.push_back(FakeSolanaNode::entry("p" + std::to_string(i), kBuy - i, i % 9 == 0 && i <= 270));
  node->setSignatures(curve, list);
  node->setTransaction("p280", pooltest::transaction(creator, {}, kBuy - 280));
  node->setTransaction("w1", sale(seller, kBuy + 1, 100, 40));
  node->setTransaction("w2", sale(seller, kBuy + 2, 50, 20));
  node->setTransaction("w3", sale(own, kBuy + 3, 100, 0));
  node->setTransaction("w4", sale(big, kBuy + 4, 20'000'000, 19'999'000));
  node->setTransaction("w5", sale(creator, kBuy + 5, 10, 0));
  node->setTransaction("w6", sale(buyer, kBuy + 6, 0, 500));
  // A transaction the node answers with null still takes one of the 20 fetches and is counted in
  // read.
  node->setTransaction("w7", nullptr);
  node->setTransaction("w30", sale(key(7), kBuy + 30, 100, 0));  // the 30th: not fetched

  auto line = store();
  const RoundTrip trip = curveTrip(mint, "buy", kBuy, "sale");
  const auto loaded = line.load(std::vector<RoundTrip>{trip}, {own}, {}, sources, 45);
  const auto entry = line.entries().at("solana:buy");
  EXPECT_EQ(entry.count, 250);
  EXPECT_FALSE(entry.atLeast);
  EXPECT_TRUE(entry.nearTried);
  EXPECT_EQ(entry.fetchedAt, kNow);
  EXPECT_EQ(line.knownCreators().at(mint), creator);
  ASSERT_TRUE(entry.soldNear);
  const SoldNear& near = *entry.soldNear;
  // Four sales count: w1 and w2 by seller, w4 by big and w5 by the creator. The sale in w3 is left
  // out because its signer is one of the trader's own wallets, and w6 is a purchase.
  EXPECT_EQ(near.sells, 4);
  // The amounts sold are 100 - 40, 50 - 20, 20,000,000 - 19,999,000 and 10 - 0. Their sum of 1,100
  // against the 1,000 bought gives 1.1, so a share may exceed 1.
  EXPECT_DOUBLE_EQ(near.share, (60.0 + 30 + 1000 + 10) / 1000);
  EXPECT_EQ(near.bigHolders, 1);
  EXPECT_TRUE(near.creatorSold);
  EXPECT_EQ(near.read, 20);
  // The window holds 35 successful transactions and 20 were fetched, so the record has to say that
  // it is partial.
  EXPECT_FALSE(near.complete);
  // A wallet is listed once, at its first sale, although seller sold twice.
  EXPECT_EQ(near.sellers, (std::vector<std::string>{seller, big, creator}));
  EXPECT_EQ(loaded.lines.at(trip.id()), entry.line());
  EXPECT_EQ(loaded.pending, 0);

  // The sold-near listing ran from the sale back to the buy; the fetches were the 20 oldest
  // of the window, oldest first.
  const auto pages = node->calls("getSignaturesForAddress");
  EXPECT_EQ(pages.back()[1]["before"], "sale");
  EXPECT_EQ(pages.back()[1]["until"], "buy");
  std::vector<std::string> fetched;
  for (const auto& params : node->calls("getTransaction")) fetched.push_back(params[0].get<std::string>());
  // One fetch finds the creator in p280, and 20 go to the window.
  ASSERT_EQ(fetched.size(), 21u);
  EXPECT_EQ(fetched.front(), "p280");
  EXPECT_EQ(fetched[1], "w1");
  EXPECT_EQ(fetched.back(), "w20");

  // Read once: a second load in a new process reads nothing.
  const auto requests = node->server().requests().size();
  auto again = store();
  EXPECT_EQ(again.load(std::vector<RoundTrip>{trip}, {own}, {}, sources, 45).lines, loaded.lines);
  EXPECT_EQ(node->server().requests().size(), requests);
}

TEST_F(LineLoad, ABusyCurveOrAGraduatedBuyHasNoSoldNearAndAGraduatedCountIsALowerBound) {
  const std::string mint = key(1);
  const std::string curve = *PlaceInLine::curve(mint);
  std::vector<json> list;
  // The steps of 0.01 put all 3,000 entries between 50 and about 20 seconds after the buy, inside
  // its minute. The sold-near listing, which starts at the newest, meets three pages of 1,000
  // before it could reach the buy.
  for (int i = 0; i < 3000; ++i) list.push_back(FakeSolanaNode::entry("m" + std::to_string(i), kBuy + 50 - i * 0.01));
  list.push_back(FakeSolanaNode::entry("buy", kBuy));
  for (int i = 0; i < 12; ++i) list.push_back(FakeSolanaNode::entry("p" + std::to_string(i), kBuy - i - 1));
  node->setSignatures(curve, list);
  node->setTransaction("p11", pooltest::transaction(key(2), {}, kBuy - 12));

  RoundTrip busy = curveTrip(mint, "buy", kBuy);
  busy.fills.edit().back().venue.reset();  // no curve sale: the listing starts at the newest
  RoundTrip graduated = pooltest::trip(Network::solana(), mint,
                                       {fill(Fill::Side::buy, 5, 1, kBuy + 5000, "gbuy", std::nullopt, Venue::pumpSwap),
                                        fill(Fill::Side::sell, 5, 2, kBuy + 6000, "gsale", std::nullopt, Venue::pumpSwap)});
  const std::string other = key(9);
  RoundTrip unknownToken = pooltest::trip(Network::solana(), other,
                                          {fill(Fill::Side::buy, 5, 1, kBuy + 7000, "ubuy", std::nullopt, Venue::pumpSwap),
                                           fill(Fill::Side::sell, 5, 2, kBuy + 8000, "usale", std::nullopt, Venue::pumpSwap)});
  // The four characters of this mint are the ones base58 leaves out, so no curve address can be
  // derived from it and the buy gets a note in place of a count.
  RoundTrip notSolana = curveTrip("0OIl", "xbuy", kBuy + 9000);

  auto line = store();
  line.load(std::vector<RoundTrip>{busy, graduated, unknownToken, notSolana}, {}, {}, sources, 45);
  const auto entries = line.entries();
  EXPECT_EQ(entries.at("solana:buy").count, 12);
  // The attempt is marked although it gave no record, so the busy curve is not listed again at the
  // next load.
  EXPECT_TRUE(entries.at("solana:buy").nearTried);
  EXPECT_EQ(entries.at("solana:buy").soldNear, std::nullopt);
  // Bought after the curve: its whole history counts, up to the cap.
  EXPECT_EQ(entries.at("solana:gbuy").count, 3000);
  EXPECT_TRUE(entries.at("solana:gbuy").atLeast);
  EXPECT_EQ(entries.at("solana:ubuy").note, "not a pump.fun token");
  EXPECT_EQ(entries.at("solana:ubuy").count, std::nullopt);
  EXPECT_EQ(entries.at("solana:xbuy").note, "not a Solana token");
  EXPECT_FALSE(entries.at("solana:xbuy").nearTried);
}

// The query runs to the buy's own block and so returns the buy and the swap after it too. They are
// dropped by log index: 10 earlier blocks plus indexes 2 and 5 make 12, while 7 and 9 do not
// count.
TEST_F(LineLoad, AnEVMBuyCountsThePoolsSwapEventsAheadOfItsOwnUpToTheCap) {
  // Ten Swap events in earlier blocks, two earlier in the buy's block, the buy's own and one after.
  receipt("0xbuy", 100, 7);
  std::vector<EVMLog> logs;
  for (int i = 0; i < 10; ++i) logs.push_back(swapAt(90 + i, 3));
  logs.push_back(swapAt(100, 2));
  logs.push_back(swapAt(100, 5));
  logs.push_back(swapAt(100, 7));
  logs.push_back(swapAt(100, 9));
  explorer.logs = [&](const FixtureRequest& request) -> json {
    if (request.param("address") != pooltest::kPair) return json::array();
    return pooltest::FakeExplorer::page(logs);
  };
  auto line = store();
  line.load(std::vector<RoundTrip>{evmTrip("0xbuy", kBuy)}, {}, {}, sources, 45);
  EXPECT_EQ(line.entries().at("base:0xbuy").count, 12);
  EXPECT_FALSE(line.entries().at("base:0xbuy").atLeast);
  const auto request = explorer.logRequests().back();
  EXPECT_EQ(request.param("topic0"), PlaceInLine::swapTopicV2());
  EXPECT_EQ(request.param("fromBlock"), "0");
  EXPECT_EQ(request.param("toBlock"), "100");

  // 3,500 earlier events: three full pages reach the cap; the fourth is never asked.
  receipt("0xbusy", 5000, 1);
  explorer.logs = [&](const FixtureRequest& request) -> json {
    const int page = std::stoi(request.param("page"));
    std::vector<EVMLog> full;
    // The highest block here is 3 * 1000 + 899 = 3899 on the full pages, below the buy's 5000, so
    // each event is ahead of it. The remainder repeats 100 positions on a full page, and these
    // count as well.
    for (int i = 0; i < (page <= 3 ? 1000 : 500); ++i) full.push_back(swapAt(page * 1000 + i % 900, 0));
    return pooltest::FakeExplorer::page(full);
  };
  const auto before = explorer.logRequests().size();
  line.load(std::vector<RoundTrip>{evmTrip("0xbusy", kBuy + 10, 5000)}, {}, {}, sources, 45);
  EXPECT_EQ(line.entries().at("base:0xbusy").count, 3000);
  EXPECT_TRUE(line.entries().at("base:0xbusy").atLeast);
  EXPECT_EQ(explorer.logRequests().size() - before, 3u);

  // No receipt, or none of the three Swap events, or a pool that is no contract address.
  explorer.receipts["0xnoswap"] = json{{"blockNumber", "0x64"}, {"logs", json::array()}};
  receipt("0xodd", 100, 1, "0xpair");
  line.load(std::vector<RoundTrip>{evmTrip("0xnone", kBuy + 20), evmTrip("0xnoswap", kBuy + 30), evmTrip("0xodd", kBuy + 40)}, {}, {}, sources, 45);
  EXPECT_EQ(line.entries().at("base:0xnone").note, "no receipt");
  EXPECT_EQ(line.entries().at("base:0xnoswap").note, "no swap event");
  EXPECT_EQ(line.entries().at("base:0xodd").note, "no swap event");
  // Still three since the mark: none of the three misses led to a log query. The pool "0xpair" is
  // rejected before it could be used as an address.
  EXPECT_EQ(explorer.logRequests().size() - before, 3u);
}

TEST_F(LineLoad, TheStopFlagEndsTheLoopAfterTheReadUnderWayAndTheCacheIsWrittenOnceAtTheEnd) {
  for (const char* tx : {"0xa", "0xb", "0xc"}) receipt(tx, 100, 1);
  const auto stop = ReadStop::make();
  std::vector<bool> fileDuringReads;
  explorer.logs = [&](const FixtureRequest&) -> json {
    fileDuringReads.push_back(std::filesystem::exists(cache));
    // The flag is raised in the middle of the second read. That read must still be completed and
    // stored, and the flag takes effect before the third.
    if (fileDuringReads.size() == 2) stop->stop();
    return pooltest::FakeExplorer::page({swapAt(50, 0)});
  };
  const std::vector<RoundTrip> trips{evmTrip("0xa", kBuy + 3), evmTrip("0xb", kBuy + 2), evmTrip("0xc", kBuy + 1)};
  auto line = store();
  const auto loaded = line.load(trips, {}, {}, sources, 45, stop.get());
  // The second read finished and was stored; the third was never begun.
  EXPECT_EQ(fileDuringReads, (std::vector<bool>{false, false}));
  EXPECT_EQ(loaded.lines.size(), 2u);
  EXPECT_EQ(loaded.pending, 1);
  EXPECT_EQ(PlaceInLine(cache).entries(), line.entries());

  // A budget spent during a read ends the loop the same way.
  continuous.set(100);
  PlaceInLine spent(dir / "other.json", clock, continuous);
  explorer.logs = [&](const FixtureRequest&) -> json {
    continuous.advance(50);
    return pooltest::FakeExplorer::page({swapAt(50, 0)});
  };
  EXPECT_EQ(spent.load(trips, {}, {}, sources, 45).pending, 2);
  EXPECT_EQ(spent.entries().size(), 1u);
}

TEST_F(LineLoad, AFailedReadIsNeitherReadAgainNorPendingInThisProcessAndKeepsItsCachedCount) {
  const std::string mint = key(1);
  writeCache({{"solana:buy", counted(7, false)}});
  // Only the next listing fails. A second attempt in this process would reach a working node and
  // raise the request count, which is how the test would notice it.
  node->failNext("getSignaturesForAddress", FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node trouble")));
  explorer.server.handle("/v2/api", [](const FixtureRequest&) {
    return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})");
  });
  const RoundTrip curveBuy = curveTrip(mint, "buy", kBuy);
  const RoundTrip evmBuy = evmTrip("0xe", kBuy + 5);

  auto line = store();
  const auto first = line.load(std::vector<RoundTrip>{curveBuy, evmBuy}, {}, {}, sources, 45);
  EXPECT_EQ(line.failed(), (std::set<std::string>{"base:0xe", "solana:buy"}));
  EXPECT_EQ(first.pending, 0);
  EXPECT_EQ(first.lines.at(curveBuy.id()), (LineInfo{7, false, std::nullopt}));
  // The failure is remembered by key and not in the entry. Were nearTried set or a miss stored
  // here, the cache would keep the next process from trying again.
  EXPECT_FALSE(line.entries().at("solana:buy").nearTried);
  EXPECT_FALSE(line.entries().contains("base:0xe"));
  EXPECT_FALSE(line.needsRead("solana:buy", true));

  const auto requests = node->server().requests().size() + explorer.server.requests().size();
  line.load(std::vector<RoundTrip>{curveBuy, evmBuy}, {}, {}, sources, 45);
  EXPECT_EQ(node->server().requests().size() + explorer.server.requests().size(), requests);
  // Kept in memory only: a new process tries again.
  EXPECT_TRUE(store().needsRead("solana:buy", true));
}

}  // namespace
}  // namespace qx
