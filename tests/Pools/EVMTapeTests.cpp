/*
 * Checks how a pool's tape is read from a block explorer for one round trip, with a fake explorer
 * giving the answers. A test sets up receipts, logs and transactions, then calls
 * PoolBook::readEVMTape: the buy's receipt leads to the pool, the trip's blocks and times set the
 * window of logs, and the swap events found there become the tape. Both sides are compared, the
 * resulting tape and the requests the explorer received. Trips that cannot have a tape end with a
 * note, while explorer errors throw.
 */
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FakeExplorer.h"
#include "Market/PlaceInLine.h"
#include "PoolTestData.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolReader.h"
#include "Records/SourceError.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace pooltest;
using test::FixtureReply;
using test::FixtureRequest;

// The call data of a pair router's swapExactETHForTokens with a minimum out.
std::string swapExactETHForTokens(std::int64_t minimum) {
  // The selector is followed by four head words: minimum out, offset of the path, recipient and
  // deadline. The offset is 128 because those four words take 4 × 32 bytes; the path follows as
  // its length, 2, and two token addresses.
  return "0x7ff36ab5" + word(minimum) + word(128) + word(0x1111) + word(1'800'000'000) + word(2) + word(0xeeee) +
         word(0xaaaa);
}

// Members are built in the order declared, and the source takes the explorer's URL and the
// sleeper, so it has to come after both.
class EVMTape : public ::testing::Test {
 protected:
  FakeExplorer explorer;
  test::FakeSleeper sleeper;
  EVMSource source{"KEY", HttpClient::make(), EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()},
                   sleeper};
  const Date buyTime = 1'700'000'000;
  const Date saleTime = buyTime + 200;

  // A pair trip on base: 5 tokens bought in block 1000, sold in block 1100 (2 s a block).
  RoundTrip pairTrip(Network network = Network::base(), std::int64_t saleBlock = 1100, Date sold = 0) {
    // A `sold` of zero stands for saleTime, since a default argument cannot name a member of the
    // object. The default trip spans 100 blocks in 200 s, the source of the 2 s a block used in
    // the tests.
    return trip(network, "0xtoken",
                {fill(Fill::Side::buy, 5, 50, buyTime, "0xbuy", 1000),
                 fill(Fill::Side::sell, 5, 60, sold > 0 ? sold : saleTime, "0xsale", saleBlock)});
  }

  static std::vector<EVMLog> joined(std::initializer_list<std::vector<EVMLog>> parts) {
    std::vector<EVMLog> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }

  // Without this receipt the reader has no swap event to find the pair by. The raw amounts say
  // that 5e18 token units left for 1e17 of cash, with reserves of 8.5e18 and 2.1e18.
  void pairReceipt() {
    explorer.receipts["0xbuy"] =
        receiptOf(pairSwap("0xbuy", 1000, 5, true, 5'000'000'000'000'000'000, 100'000'000'000'000'000,
                           8'500'000'000'000'000'000, 2'100'000'000'000'000'000));
  }
};

TEST_F(EVMTape, APairTapeReadsEveryLogOfThePairWithOrdersAndCoverage) {
  pairReceipt();
  auto buy = pairSwap("0xbuy", 1000, 5, true, 5'000'000'000'000'000'000, 100'000'000'000'000'000,
                      8'500'000'000'000'000'000, 2'100'000'000'000'000'000);
  // Only the buy's logs carry a time of their own. The swap in block 990 has to be timed from its
  // distance to the buy: 10 blocks at 2 s make buyTime - 20.
  buy[0].time = buy[1].time = buyTime;
  const auto logs = joined({pairSwap("0xother", 990, 0, true, 1'000'000'000'000'000'000, 20'000'000'000'000'000,
                                     9'000'000'000'000'000'000, 2'000'000'000'000'000'000),
                            buy,
                            pairSwap("0xsale", 1100, 2, false, 5'000'000'000'000'000'000, 110'000'000'000'000'000,
                                     9'000'000'000'000'000'000, 1'990'000'000'000'000'000)});
  explorer.logs = [&](const FixtureRequest&) { return FakeExplorer::page(logs); };
  explorer.transactions["0xbuy"] = {{"from", kWallet}, {"to", kRouter}, {"input", swapExactETHForTokens(4'500'000'000'000'000'000)}};
  // The selector belongs to no call the reader knows, so the order keeps its router but gets no
  // tolerance.
  explorer.transactions["0xsale"] = {{"from", kWallet}, {"to", kRouter}, {"input", "0xdeadbeef" + word(1)}};

  const auto read = PoolBook::readEVMTape(pairTrip(), {}, source, 3600);
  ASSERT_TRUE(read.tape) << read.note.value_or("");
  const PoolTape& tape = *read.tape;
  EXPECT_EQ(tape.pool, kPair);
  EXPECT_EQ(tape.kind, PoolTape::Kind::v2);
  EXPECT_TRUE(tape.complete);
  EXPECT_EQ(tape.covered, saleTime + 3600);

  // One unfiltered page: the window is 60 blocks before the buy and 1,800 after the sale.
  const auto requests = explorer.logRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("address"), kPair);
  EXPECT_FALSE(requests[0].hasParam("topic0"));
  EXPECT_EQ(requests[0].param("fromBlock"), "940");
  EXPECT_EQ(requests[0].param("toBlock"), "2900");

  // Token amounts in whole tokens by the buy's quantity, cash unscaled; a log without its
  // own time is timed by its block.
  ASSERT_EQ(tape.swaps.size(), 3u);
  EXPECT_EQ(tape.swaps[0].time, buyTime - 20);
  // Amounts are signed from the pool's side: tokens leaving are negative, cash arriving positive.
  // The buy's 5e18 raw units for 5 tokens give 1e18 units a token, which turns the 8.5e18 reserve
  // into 8.5. The index is 6, not the 5 given to pairSwap, because the swap event is not the first
  // log it makes.
  EXPECT_EQ(tape.swaps[1], (PoolSwap{.time = buyTime, .block = 1000, .index = 6, .txID = "0xbuy", .trader = kWallet,
                                     .tokenIn = -5, .cashIn = 1e17, .token = 8.5, .cash = 2.1e18}));
  EXPECT_EQ(tape.swaps[2].tokenIn, 5);
  EXPECT_EQ(tape.swaps[2].cashIn, -1.1e17);
  // Positions in the tape's swaps, not log indexes: the foreign swap is at 0, the trip's buy at 1
  // and its sale at 2.
  EXPECT_EQ(tape.own(pairTrip()), (PoolTape::Own{{1}, {2}}));

  // The buy asked for at least 4.5 of the 5 tokens; the sale's call is none the reader knows.
  ASSERT_TRUE(tape.orders);
  EXPECT_EQ(tape.orders->size(), 2u);
  EXPECT_EQ(tape.orders->at("0xbuy").router, kRouter);
  // The minimum of 4.5 against the 5 received allows a shortfall of 1 - 4.5 / 5 = 0.1.
  EXPECT_NEAR(*tape.orders->at("0xbuy").tolerance, 0.1, 1e-12);
  EXPECT_EQ(tape.orders->at("0xsale"), (SwapOrder{kRouter, std::nullopt}));
}

TEST_F(EVMTape, APoolManagerSwapIsReadByItsPoolIDAtTheManager) {
  // The swapper paid 1e18 of token0 for 4e18 of token1, at √P = 1 and liquidity 1e20.
  const std::string body = data({-1'000'000'000'000'000'000, 4'000'000'000'000'000'000}) + "0000000000000000000000000000000000000001000000000000000000000000" +
                           word(9'000'000'000'000'000'000);
  // The third word of the body is 2^96, which is 1 in the Q64.96 form of the root price. Amounts
  // in this event are signed from the swapper's side, so the -1e18 paid becomes +1e18 of cash into
  // the pool.
  const EVMLog swap = log(PlaceInLine::swapTopicV4(), body, 1000, 7, "0xbuy", {kPoolID, addressTopic(kRouter)}, kManager);
  // A swap at another pool in the same transaction; the pool ID handed to the reader has to decide
  // between the two.
  const EVMLog otherPool = log(PlaceInLine::swapTopicV3(), data({1, -1, 1, 1}), 1000, 9, "0xbuy", {}, kPair);
  explorer.receipts["0xbuy"] = receiptOf({swap, otherPool});
  explorer.logs = [&](const FixtureRequest&) { return FakeExplorer::page({swap}); };

  const auto read = PoolBook::readEVMTape(pairTrip(), {kPoolID}, source, 3600);
  ASSERT_TRUE(read.tape) << read.note.value_or("");
  EXPECT_EQ(read.tape->pool, kPoolID);
  EXPECT_EQ(read.tape->kind, PoolTape::Kind::v3);
  ASSERT_EQ(read.tape->swaps.size(), 1u);
  EXPECT_EQ(read.tape->swaps[0].tokenIn, -5);  // token1 left the pool: 4e18 raw units are the 5 tokens
  EXPECT_EQ(read.tape->swaps[0].cashIn, 1e18);

  const auto request = explorer.logRequests().at(0);
  // The manager emits the events of many pools from one address, so the address alone is not
  // enough: event and pool ID are both filtered on, and "and" demands that both match. A pair's
  // own address needs no such filter.
  EXPECT_EQ(request.param("address"), kManager);
  EXPECT_EQ(request.param("topic0"), PlaceInLine::swapTopicV4());
  EXPECT_EQ(request.param("topic1"), kPoolID);
  EXPECT_EQ(request.param("topic0_1_opr"), "and");
}

TEST_F(EVMTape, FullPagesEndTheReadingAtTheFifthAndTheSaleBlockIsReadOnceMore) {
  pairReceipt();
  const auto buy = pairSwap("0xbuy", 1000, 5, true, 5'000'000'000'000'000'000, 100'000'000'000'000'000,
                            8'500'000'000'000'000'000, 2'100'000'000'000'000'000);
  const auto dup = pairSwap("0xdup", 1100, 0, true, 1'000'000'000'000'000'000, 20'000'000'000'000'000,
                            8'400'000'000'000'000'000, 2'120'000'000'000'000'000);
  const auto sale = pairSwap("0xsale", 1100, 2, false, 5'000'000'000'000'000'000, 110'000'000'000'000'000,
                             8'900'000'000'000'000'000, 2'010'000'000'000'000'000);
  // Pages of 10 reserve events; the first holds the buy, the fifth ends with `lastPage`.
  const EVMSource smallPages{"KEY", HttpClient::make(),
                             EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()}, sleeper,
                             EVMPaging{.pageSize = 10}};
  // The returned handler copies what it uses, because `lastPage` is a parameter and is gone by the
  // time the server calls it.
  const auto fullPages = [&](std::vector<EVMLog> lastPage) {
    return [=](const FixtureRequest& request) {
      // Only the extra reading of the sale block asks for a range of one block; it gets that
      // block's full content whatever the page.
      if (request.param("fromBlock") == request.param("toBlock")) return FakeExplorer::page(joined({dup, sale}));
      const int page = std::stoi(request.param("page"));
      std::vector<EVMLog> logs = page == 1 ? buy : std::vector<EVMLog>{};
      // Fills the page to exactly 10 logs, so that no short page ends the reading early. Page 2
      // gets ten fillers; page 5 gets nine when `lastPage` is a single log.
      const std::size_t filler = 10 - logs.size() - (page == 5 ? lastPage.size() : 0);
      for (std::size_t i = 0; i < filler; ++i) {
        // Fillers lie in blocks 1010 to 1050, before the sale block 1100, so `lastPage` alone
        // decides where the fifth page ends. They are reserve events without a swap and must not
        // show up on the tape.
        logs.push_back(log(PoolReader::syncTopic(), data({1, 1}), 1000 + page * 10, static_cast<std::int64_t>(i) + 10,
                           "0xfill" + std::to_string(page), {}, kPair));
      }
      if (page == 5) logs.insert(logs.end(), lastPage.begin(), lastPage.end());
      return FakeExplorer::page(logs);
    };
  };

  // The fifth page ends after the sale block: complete, but the tail is not known.
  explorer.logs = fullPages({log(PoolReader::syncTopic(), data({1, 1}), 1101, 0, "0xlater", {}, kPair)});
  auto read = PoolBook::readEVMTape(pairTrip(), {}, smallPages, 3600);
  ASSERT_TRUE(read.tape);
  // The last log read is in block 1101, so all of the sale block 1100 has been seen. How far the
  // tail reaches stays open, because reading stopped at a full page.
  EXPECT_TRUE(read.tape->complete);
  EXPECT_EQ(read.tape->covered, std::nullopt);
  ASSERT_EQ(explorer.logRequests().size(), 5u);
  for (const auto& request : explorer.logRequests()) EXPECT_EQ(request.param("offset"), "10");

  // It ends inside the sale block: that block is read on its own, and the swaps it repeats
  // are kept once.
  explorer.server.clearRequests();
  // Now the fifth page stops within block 1100, after 0xdup and before the sale, so the sale can
  // only come from the extra reading.
  explorer.logs = fullPages(dup);
  read = PoolBook::readEVMTape(pairTrip(), {}, smallPages, 3600);
  ASSERT_TRUE(read.tape);
  EXPECT_FALSE(read.tape->complete);
  EXPECT_EQ(read.tape->covered, std::nullopt);
  const auto requests = explorer.logRequests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[5].param("fromBlock"), "1100");
  EXPECT_EQ(requests[5].param("toBlock"), "1100");
  EXPECT_EQ(requests[5].param("page"), "1");
  EXPECT_EQ(requests[5].param("offset"), "10");
  std::vector<std::string> txs;
  for (const auto& swap : read.tape->swaps) txs.push_back(swap.txID.str());
  // 0xdup arrived twice, on the fifth page and with the sale block, yet is listed once and in
  // chain order.
  EXPECT_EQ(txs, (std::vector<std::string>{"0xbuy", "0xdup", "0xsale"}));
}

TEST_F(EVMTape, TheWindowFollowsTheTripsBlockTimeOrTheNetworksAndCapsTheTail) {
  pairReceipt();
  const auto buy = pairSwap("0xbuy", 1000, 5, true, 5'000'000'000'000'000'000, 100'000'000'000'000'000,
                            8'500'000'000'000'000'000, 2'100'000'000'000'000'000);
  explorer.logs = [&](const FixtureRequest&) { return FakeExplorer::page(buy); };
  // `from` and `to` are the block numbers the request must carry as text; `covered` tells whether
  // the tape may claim to reach the end of the tail.
  struct Case {
    Network network;
    std::int64_t saleBlock;
    Date saleTime;
    double tail;
    const char* from;
    const char* to;
    bool covered;
  };
  // In all rows the window opens 120 s before the buy in block 1000 and closes `tail` seconds
  // after the sale. Ethereum at 12 s a block gives 1000 - 10 = 990 and 1000 + 300 = 1300; Arbitrum
  // at 0.25 s gives 520 and 15400; BSC at 0.75 s gives 840 and 1100 + 4800 = 5900. The last row
  // needs 40,002 / 2 = 20,001 blocks, one over the cap, so it ends at the same block as the row
  // before.
  const Case cases[] = {
      // Bought and sold in one block, or at one time: the network's own block time.
      {Network::ethereum(), 1000, buyTime + 30, 3600, "990", "1300", true},
      {Network::arbitrum(), 1000, buyTime + 30, 3600, "520", "15400", true},
      {Network::bsc(), 1100, buyTime, 3600, "840", "5900", true},
      {Network::polygon(), 1000, buyTime, 3600, "940", "2800", true},
      // 2 s a block from the trip: 20,000 tail blocks are read whole, 20,001 are capped.
      {Network::base(), 1100, buyTime + 200, 40'000, "940", "21100", true},
      {Network::base(), 1100, buyTime + 200, 40'002, "940", "21100", false},
  };
  for (const auto& c : cases) {
    explorer.server.clearRequests();
    const auto read = PoolBook::readEVMTape(pairTrip(c.network, c.saleBlock, c.saleTime), {}, source, c.tail);
    ASSERT_TRUE(read.tape) << c.network.id();
    const auto request = explorer.logRequests().at(0);
    EXPECT_EQ(request.param("fromBlock"), c.from) << c.network.id();
    EXPECT_EQ(request.param("toBlock"), c.to) << c.network.id();
    // The cap shortens only the part after the sale, so the trip itself stays complete and just
    // `covered` is lost.
    EXPECT_TRUE(read.tape->complete);
    EXPECT_EQ(read.tape->covered.has_value(), c.covered) << c.tail;
  }
}

TEST_F(EVMTape, TripsWithoutATapeCompleteWithTheirNote) {
  pairReceipt();
  // An ERC-20 Transfer event: the receipt exists and has a log, but none that names a pool.
  explorer.receipts["0xnoswap"] = receiptOf(
      {log("0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef", data({1}), 1000, 0, "0xnoswap")});
  // The swap moved nothing. Token units are scaled by what the buy received, and zero units give
  // no scale.
  explorer.receipts["0xzero"] = receiptOf(pairSwap("0xzero", 1000, 0, true, 0, 0, 1, 1));
  // 0xbuy is left out on purpose: its receipt still leads to the pair, but the pair's events do
  // not contain it.
  explorer.logs = [&](const FixtureRequest&) {
    return FakeExplorer::page(joined({pairSwap("0xother", 1000, 0, true, 1, 1, 1, 1), pairSwap("0xzero", 1000, 3, true, 0, 0, 1, 1)}));
  };
  const auto withBuy = [&](std::string tx, std::optional<std::int64_t> block) {
    RoundTrip t = pairTrip();
    t.fills.edit()[0].txID = std::move(tx);
    t.fills.edit()[0].block = block;
    return t;
  };
  RoundTrip noSale = pairTrip();
  noSale.fills.edit().pop_back();
  RoundTrip saleWithoutBlock = pairTrip();
  saleWithoutBlock.fills.edit()[1].block.reset();

  // 0xmissing has no receipt at all and ends with the same note as a receipt without a swap. The
  // three "no block" rows lack an end of the window: the buy's block, the sale, or the sale's
  // block.
  const std::pair<RoundTrip, std::string> cases[] = {
      {withBuy("0xbuy", std::nullopt), "no block"},
      {noSale, "no block"},
      {saleWithoutBlock, "no block"},
      {withBuy("0xmissing", 1000), "no swap event"},
      {withBuy("0xnoswap", 1000), "no swap event"},
      {withBuy("0xbuy", 1000), "buy not in the pool's events"},
      {withBuy("0xzero", 1000), "no tokens out"},
  };
  for (const auto& [trip, expected] : cases) {
    const auto read = PoolBook::readEVMTape(trip, {}, source, 3600);
    EXPECT_EQ(read, (PoolBook::Read{std::nullopt, expected})) << expected;
  }
}

TEST_F(EVMTape, AnExplorerErrorFailsTheRead) {
  pairReceipt();
  // The explorer's error text comes where a list of logs belongs. It has to throw rather than end
  // in a note, or an outage would look like a trip that has no tape.
  explorer.logs = [](const FixtureRequest&) { return json("Invalid API Key"); };
  EXPECT_THROW(PoolBook::readEVMTape(pairTrip(), {}, source, 3600), SourceError);
  explorer.receipts["0xbuy"] = "Max rate limit reached, please use API Key for higher rate limit";
  EXPECT_THROW(PoolBook::readEVMTape(pairTrip(), {}, source, 3600), SourceError);
}

}  // namespace
}  // namespace qx
