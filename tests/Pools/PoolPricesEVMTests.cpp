// The EVM reading of the pool prices: pool facts, the own swap, reserves at a block.

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "PoolPricesFixture.h"
#include "Records/SourceError.h"

namespace qx {
namespace {
namespace pool_prices_evm_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using namespace pooltest;
using test::FixtureReply;
using test::FixtureRequest;
using Kind = PoolPrices::Pool::Kind;

// The explorer's block table is keyed by this moment as text ("1700000000"), so a new value here
// must be repeated in the tests that fill that table.
constexpr Date kAt = 1'700'000'000;
const std::string kWallet = "0x1111111111111111111111111111111111111111";
const std::string kPoolC = "0x00000000000000000000000000000000000000c3";
// 64 hex digits after the prefix, where a contract address has 40. The capitals are there to show
// that an id is lowered before it is used.
const std::string kPoolIDMixed = "0x" + std::string(60, '0') + "BEEF";

// Values are doubles because reserves such as 1e24 do not fit a 64-bit integer.
std::string words(std::initializer_list<double> values) {
  std::string out = "0x";
  for (const double value : values) out += hexWord(value);
  return out;
}

/// The Sync and Swap of a pair pool in one transaction; amounts signed from the pool's side.
std::vector<EVMLog> pairTrade(const std::string& pool, const std::string& tx, std::int64_t index, double in0,
                              double in1, double after0, double after1) {
  // The data order is in0, in1, out0, out1, and none of them is negative, so a signed amount lands
  // in its in or its out word. With in0 = -5e18 and in1 = 100e6 the words are 0, 100e6, 5e18, 0:
  // five tokens left the pool for 100 USDC.
  const std::string swap =
      words({std::max(in0, 0.0), std::max(in1, 0.0), std::max(-in0, 0.0), std::max(-in1, 0.0)});
  // A trade takes two log indices, index for the Sync and index + 1 for the Swap, so trades joined
  // into one transaction must start at least two apart.
  return {log(PoolReader::syncTopic(), words({after0, after1}), 1000, index, tx, {}, pool),
          log(PlaceInLine::swapTopicV2(), swap, 1000, index + 1, tx, {addressTopic(kWallet), addressTopic(kWallet)},
              pool)};
}

// The moved amount is fixed at one raw unit. Tests use a transfer to show which pool the token
// entered or left, while the expected prices follow from the Swap amounts.
EVMLog transfer(const std::string& token, const std::string& from, const std::string& to, std::int64_t index,
                const std::string& tx = "0xbuy") {
  return log(PoolPrices::transferTopic(), words({1}), 1000, index, tx, {addressTopic(from), addressTopic(to)}, token);
}

// Block and log index are the same for syncs made with the defaults, so within one reply it is the
// position in the list that makes a sync the latest. The default block need not lie in the range
// searched, because the replies built from it do not filter by block.
EVMLog sync(const std::string& pool, double reserve0, double reserve1, std::int64_t block = 990) {
  return log(PoolReader::syncTopic(), words({reserve0, reserve1}), block, 0, "0xs", {}, pool);
}

// The two amounts and the last word stay 0, since the tests that use this state a pool's price and
// depth through sqrtPriceX96 and liquidity alone.
EVMLog v3Swap(const std::string& pool, double sqrtPriceX96, double liquidity, std::int64_t block = 990) {
  return log(PlaceInLine::swapTopicV3(), words({0, 0, sqrtPriceX96, liquidity, 0}), block, 0, "0xs", {}, pool);
}

// Keeps the order of the parts, so the caller decides the log order. A single transfer must be
// wrapped in braces to count as a part.
std::vector<EVMLog> joined(std::initializer_list<std::vector<EVMLog>> parts) {
  std::vector<EVMLog> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The token has 18 decimals and USDC 6, so a raw USDC to token ratio needs a factor of 1e12 to
// become dollars. Reserves of 1e24 and 3e10 are 1,000,000 tokens against 30,000 USDC, a price of
// 0.03.
const PoolPrices::Pool kTokenUSDC{Kind::v2, kToken, kUSDC, 18, 6};
const PoolPrices::Pool kTokenWETH{Kind::v2, kToken, kWETH, 18, 18};

// Routes the explorer's log searches to a function that each test can set. A test that needs the
// raw reply replaces explorer.logs itself, and then events is not consulted.
class EVMPoolPrices : public PoolPricesTest {
 protected:
  /// Replies to the log search from the pool's address and range.
  std::function<std::vector<EVMLog>(const std::string& address, std::int64_t from, std::int64_t to)> events =
      [](const std::string&, std::int64_t, std::int64_t) { return std::vector<EVMLog>{}; };

  void SetUp() override {
    // The hook looks up events at the time of a request, so a test may assign it after SetUp, and
    // again between runs, without installing the hook anew.
    explorer.logs = [this](const FixtureRequest& request) {
      const std::string to = request.param("toBlock");
      // "latest" is not a number and would make std::stoll throw, so an open end reaches events as
      // -1.
      return FakeExplorer::page(events(request.param("address"), std::stoll(request.param("fromBlock")),
                                       to == "latest" ? -1 : std::stoll(to)));
    };
  }

  /// The (address, fromBlock, toBlock) of every log search.
  std::vector<std::tuple<std::string, std::string, std::string>> searches() const {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    for (const auto& r : explorer.logRequests()) out.emplace_back(r.param("address"), r.param("fromBlock"), r.param("toBlock"));
    return out;
  }

  // The pools are listed under the asset of the first want alone. The wants must therefore not be
  // empty and should share one asset; wants on different assets have to call prices() directly.
  PoolPrices::Result run(PoolPrices& prices, const std::vector<PriceWant>& wants,
                         const std::vector<TokenInfo::Pool>& pools, const ReadStop* stop = nullptr) {
    return prices.prices(wants, {{wants.front().asset, pools}}, {}, std::nullopt, stop);
  }
};

// ---- Pool facts ------------------------------------------------------------------------

TEST_F(EVMPoolPrices, PairsAndPoolsAreToldApartByTheirReserves) {
  contract(kPoolA, kToken, kWETH, true, 18, 18);
  contract(kPoolB, kToken, kUSDC, false, 18, 6);
  auto prices = make();
  EXPECT_EQ(prices->pool(kPoolA, Network::ethereum(), evmNode.node()), kTokenWETH);
  // The exact order is checked: both tokens, then the reserves, then the decimals of each token.
  // This has to come before pool B is read, because the node's list of calls keeps growing.
  EXPECT_EQ(evmNode.calls(), (std::vector<std::pair<std::string, std::string>>{{kPoolA, "0x0dfe1681"},
                                                                                {kPoolA, "0xd21220a7"},
                                                                                {kPoolA, "0x0902f1ac"},
                                                                                {kToken, "0x313ce567"},
                                                                                {kWETH, "0x313ce567"}}));
  // contract() made getReserves revert for pool B, and that revert is what turns the same
  // two-token contract into a v3 pool instead of a failure.
  EXPECT_EQ(prices->pool(kPoolB, Network::ethereum(), evmNode.node()), (PoolPrices::Pool{Kind::v3, kToken, kUSDC, 18, 6}));
}

TEST_F(EVMPoolPrices, APoolIDIsReadFromThePoolManagersInitializeEvent) {
  const std::string id = "0x" + std::string(60, '0') + "beef";
  events = [&](const std::string&, std::int64_t, std::int64_t) {
    // The id and the two currencies are in the topics and the data is empty, so the facts have to
    // come from the topics.
    return std::vector{log(PoolPrices::initializeTopic(), "0x", 5, 0, "0xi",
                           {id, addressTopic(std::string(PoolPrices::zeroAddress)), addressTopic(kToken)},
                           PoolPrices::poolManagers().at("ethereum"))};
  };
  // Nine decimals instead of the common 18, so that a value assumed rather than read would show in
  // the result.
  evmNode.set(kToken, "0x313ce567", "0x" + word(9));
  auto prices = make();
  // The zero address stands for the network's own coin, which gets 18 decimals without a call.
  EXPECT_EQ(prices->pool(id, Network::ethereum(), evmNode.node()),
            (PoolPrices::Pool{Kind::v4, std::string(PoolPrices::zeroAddress), kToken, 18, 9}));
  // The coin needs no call; the search runs over the whole chain at the manager.
  EXPECT_EQ(evmNode.calls(), (std::vector<std::pair<std::string, std::string>>{{kToken, "0x313ce567"}}));
  const auto search = explorer.logRequests().at(0);
  EXPECT_EQ(search.param("address"), PoolPrices::poolManagers().at("ethereum"));
  EXPECT_EQ(search.param("topic0"), PoolPrices::initializeTopic());
  EXPECT_EQ(search.param("topic1"), id);
  EXPECT_EQ(search.param("fromBlock"), "0");
  EXPECT_EQ(search.param("toBlock"), "latest");
}

// Each case asks twice. The first answer must be recorded in notPools, and the second must come
// from that record, with no further node call or log search.
TEST_F(EVMPoolPrices, WhatProvesNoPoolIsNotAskedAgainInThisProcess) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string address;
  };
  const Case cases[] = {
      {"token0() answers 0x", [&] { evmNode.set(kPoolA, "0x0dfe1681", "0x"); }, kPoolA},
      {"decimals() answers 64",
       [&] {
         contract(kPoolA, kToken, kUSDC, true, 18, 6);
         // This must follow contract(), which sets a valid decimals reply for the same token and
         // would otherwise overwrite the 64. The two cases below depend on the same order.
         evmNode.set(kToken, "0x313ce567", "0x" + word(64));
       },
       kPoolA},
      // The pool reads take an empty decimals() reply as none; the live pool state reads it
      // as 0 decimals.
      {"decimals() answers 0x",
       [&] {
         contract(kPoolA, kToken, kUSDC, true, 18, 6);
         evmNode.set(kUSDC, "0x313ce567", "0x");
       },
       kPoolA},
      {"decimals() reverts",
       [&] {
         contract(kPoolA, kToken, kUSDC, true, 18, 6);
         evmNode.revert(kUSDC, "0x313ce567");
       },
       kPoolA},
      {"a pool id without an Initialize event", [] {}, "0x" + std::string(60, '0') + "beef"},
  };
  for (const auto& c : cases) {
    evmNode.clear();
    c.arrange();
    // Without a facts file nothing can carry over from one case to the next, which matters because
    // four of them use the same pool address.
    auto prices = make(false);
    EXPECT_EQ(prices->pool(c.address, Network::ethereum(), evmNode.node()), std::nullopt) << c.what;
    EXPECT_EQ(prices->notPools(), (std::set<std::string>{"ethereum:" + c.address})) << c.what;
    // The counts are taken after the first ask, so the comparison below measures the second ask
    // alone.
    const auto calls = evmNode.calls().size();
    const auto searches = explorer.logRequests().size();
    EXPECT_EQ(prices->pool(c.address, Network::ethereum(), evmNode.node()), std::nullopt) << c.what;
    EXPECT_EQ(evmNode.calls().size(), calls) << c.what;
    EXPECT_EQ(explorer.logRequests().size(), searches) << c.what;
    explorer.server.clearRequests();
  }
}

TEST_F(EVMPoolPrices, AFailedReadIsPassedOnAndRemembersNothing) {
  contract(kPoolA, kToken, kUSDC, true, 18, 6);
  // A failure differs from a revert: it says that the node could not answer, not what the contract
  // is. Recording the pool as unusable here would shut it out after a passing fault, so the error
  // is thrown on and both records stay empty.
  evmNode.fail(kUSDC, "0x313ce567", "header not found");
  auto prices = make();
  EXPECT_THROW(prices->pool(kPoolA, Network::ethereum(), evmNode.node()), EVMNode::Failure);
  EXPECT_TRUE(prices->pools().empty());
  EXPECT_TRUE(prices->notPools().empty());
}

TEST_F(EVMPoolPrices, APoolIsKeyedInLowerCaseWhateverCaseItCameIn) {
  const std::string upperA = "0x00000000000000000000000000000000000000A1";
  contract(kPoolA, kToken, kUSDC, true, 18, 6);
  auto prices = make();
  ASSERT_TRUE(prices->pool(upperA, Network::ethereum(), evmNode.node()));
  // The second ask uses the other spelling. An unchanged count shows that both spellings reach the
  // same entry, which would fail if the key kept the caller's case.
  const auto calls = evmNode.calls().size();
  EXPECT_TRUE(prices->pool(kPoolA, Network::ethereum(), evmNode.node()));
  EXPECT_EQ(evmNode.calls().size(), calls);
  EXPECT_EQ(prices->pools().begin()->first, "ethereum:" + kPoolA);

  // A pool id is asked for and kept in lower case as well.
  EXPECT_FALSE(prices->pool(kPoolIDMixed, Network::ethereum(), evmNode.node()));
  EXPECT_EQ(explorer.logRequests().at(0).param("topic1"), asciiLowered(kPoolIDMixed));
  // No Initialize event is served here, so the id is recorded as no pool, under its lowered form.
  EXPECT_TRUE(prices->notPools().contains("ethereum:" + asciiLowered(kPoolIDMixed)));
}

TEST_F(EVMPoolPrices, WithoutANodeOnlyKnownPoolsAnswer) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}});
  auto prices = make();
  EXPECT_EQ(prices->pool(kPoolA, Network::ethereum(), std::nullopt), kTokenUSDC);
  // An unknown pool gives no answer here, but nothing was read that could disprove it, so it must
  // stay out of notPools and remain open for a later ask with a node.
  EXPECT_EQ(prices->pool(kPoolB, Network::ethereum(), std::nullopt), std::nullopt);
  EXPECT_TRUE(prices->notPools().empty());
}

// ---- The own swap ----------------------------------------------------------------------

TEST_F(EVMPoolPrices, TheDeepestPoolTheTokenMovedThroughGivesTheOwnSwapsPrice) {
  // Pool A sells 5 tokens for 100 USDC; pool B sells 5 tokens for 0.04 WETH (80 USD).
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolB, kTokenWETH}});
  coins->set(kETHKey, cashBucket(kAt), 2'000);
  struct Case {
    double usdcAfter;  // raw, 6 decimals
    double wethAfter;  // raw, 18 decimals
    double price;
  };
  // Depth is the cash side after the trade, in dollars: 3e12 raw USDC is 3,000,000, and 1e21 raw
  // WETH is 1,000 coins at 2,000, so 2,000,000. The prices are 100 / 5 = 20 in pool A and 0.04 *
  // 2,000 / 5 = 16 in pool B.
  const Case cases[] = {
      {3e12, 1e21, 20},    // 3,000,000 USD against 2,000,000 USD: A
      {1e12, 1e21, 16},    // 1,000,000 USD against 2,000,000 USD: B
      {2e12, 1e21, 20},    // equal: the first walked keeps it
  };
  auto prices = make();
  // The same object prices the same token and transaction three times with different logs, so a
  // result remembered by transaction would fail the second case.
  for (const auto& c : cases) {
    const auto logs = joined({{transfer(kToken, kPoolA, kWallet, 0), transfer(kToken, kPoolB, kWallet, 1)},
                              pairTrade(kPoolA, "0xbuy", 2, -5e18, 100e6, 1e24, c.usdcAfter),
                              pairTrade(kPoolB, "0xbuy", 4, -5e18, 4e16, 1e24, c.wethAfter)});
    const auto price = prices->swapPrice(ethToken(), logs, kAt, std::nullopt, {});
    ASSERT_TRUE(price);
    EXPECT_NEAR(*price, c.price, 1e-9);
  }
}

TEST_F(EVMPoolPrices, AnOwnSwapIsPricedOnlyWhereTheTokenMovedAgainstCash) {
  // Pool B does not hold the token at all; it is the second hop, and its cash amounts must not be
  // taken for the token's price.
  knownPools({{"ethereum:" + kPoolA, kTokenWETH}, {"ethereum:" + kPoolB, {Kind::v2, kWETH, kUSDC, 18, 6}},
              {"ethereum:" + kPoolC, kTokenUSDC}});
  coins->set(kETHKey, cashBucket(kAt), 2'000);
  auto prices = make();

  // A sale over two hops, token → WETH in A, WETH → USDC in B, and a deep pool C of the
  // token that swapped in the same transaction while the token never went in or out of it.
  const auto hops = joined({{transfer(kToken, kWallet, kPoolA, 0)},
                            pairTrade(kPoolA, "0xbuy", 1, 5e18, -5e16, 1e24, 1e20),
                            pairTrade(kPoolB, "0xbuy", 3, 5e16, -100e6, 1e20, 1e12),
                            pairTrade(kPoolC, "0xbuy", 5, -1e18, 1e9, 1e24, 1e15)});
  // Pool A took 5 tokens for 0.05 WETH, 0.01 each. Pool C is far deeper, with 1e15 raw USDC or a
  // billion dollars, and its swap would give 1,000 per token, so choosing by depth without looking
  // at the transfers would fail here.
  EXPECT_NEAR(*prices->swapPrice(ethToken(), hops, kAt, std::nullopt, {}), 0.01 * 2'000, 1e-9);

  // Token and cash both went into the pool: no price.
  const auto sameWay = joined({{transfer(kToken, kWallet, kPoolC, 0)}, pairTrade(kPoolC, "0xbuy", 1, 5e18, 1e8, 1e24, 1e12)});
  EXPECT_EQ(prices->swapPrice(ethToken(), sameWay, kAt, std::nullopt, {}), std::nullopt);
}

TEST_F(EVMPoolPrices, AStopFlagCutsTheOwnSwapBeforeItsFirstPool) {
  auto prices = make();
  ReadStop stop;
  stop.stop();
  const PoolPrices::Limits limits{.deadline = std::nullopt, .stop = &stop, .cancel = {}};
  // Pool A is not among the known facts, so going on would mean asking the node. The stop has to
  // be noticed before that.
  const auto trade = joined({{transfer(kToken, kPoolA, kWallet, 0)}, pairTrade(kPoolA, "0xbuy", 1, -5e18, 1e8, 1e24, 1e12)});
  EXPECT_THROW(prices->swapPrice(ethToken(), trade, kAt, evmNode.node(), limits), PoolPrices::Cut);
  // With a transfer but no swap there is no pool to price from, so the set flag is not an error
  // here and the result is simply no price.
  EXPECT_EQ(prices->swapPrice(ethToken(), {transfer(kToken, kPoolA, kWallet, 0)}, kAt, evmNode.node(), limits),
            std::nullopt);
  EXPECT_TRUE(evmNode.calls().empty());
}

// ---- Wants -----------------------------------------------------------------------------

TEST_F(EVMPoolPrices, ABoughtWantIsPricedFromItsOwnSwapWithoutReadingAPool) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}});
  explorer.receipts["0xbuy"] = receiptOf(
      joined({{transfer(kToken, kPoolA, kWallet, 0)}, pairTrade(kPoolA, "0xbuy", 1, -5e18, 100e6, 1e24, 2e12)}));
  auto prices = make();
  const auto bought = want(ethToken(), kAt, "0xbuy");
  const auto result = run(*prices, {bought}, {listed(kPoolA)});
  // 100 USDC for 5 tokens is exactly 20. The want carries no block, yet the receipt alone is
  // enough, so neither a log search nor a block lookup follows.
  EXPECT_EQ(result.found, (std::unordered_map<PriceWant, double>{{bought, 20}}));
  EXPECT_TRUE(explorer.logRequests().empty());
  EXPECT_TRUE(explorer.requests("getblocknobytime").empty());
}

TEST_F(EVMPoolPrices, TheReceiptIsReadOnlyWhereItCanTellSomething) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}});
  explorer.receipts["0xgift"] = receiptOf({});  // block 1000
  // Only this second has a block. The last case asks seven seconds later, finds none and so has no
  // range to search.
  explorer.blocks["1700000000"] = 2'000;
  struct Case {
    const char* what;
    PriceWant want;
    std::size_t receipts;
    std::size_t blockReads;
    std::string toBlock;  // of the log searches; empty when none is made
  };
  // A received token has no own swap to price, so its receipt is worth reading only for the block
  // it names, 1000. With a known block it is skipped, and with no transaction the block comes from
  // the time lookup. A want whose block stays unknown is still reported as missed.
  const Case cases[] = {
      {"received, block known", want(ethToken(), kAt, "0xgift", 1'500, true), 0, 0, "1500"},
      {"received, block unknown", want(ethToken(), kAt, "0xgift", std::nullopt, true), 1, 0, "1000"},
      {"no transaction, no block", want(ethToken(), kAt), 0, 1, "2000"},
      {"a moment without a block", want(ethToken(), kAt + 7), 0, 1, ""},
  };
  for (const auto& c : cases) {
    explorer.server.clearRequests();
    auto prices = make();
    const auto result = run(*prices, {c.want}, {listed(kPoolA)});
    EXPECT_EQ(result.missed, std::vector{c.want}) << c.what;
    EXPECT_EQ(explorer.requests("eth_getTransactionReceipt").size(), c.receipts) << c.what;
    EXPECT_EQ(explorer.requests("getblocknobytime").size(), c.blockReads) << c.what;
    const auto made = searches();
    // The default events reply is empty, so a want with a block goes through all three look-back
    // windows of its one pool.
    EXPECT_EQ(made.size(), c.toBlock.empty() ? 0u : 3u) << c.what;
    for (const auto& search : made) EXPECT_EQ(std::get<2>(search), c.toBlock) << c.what;
  }
}

TEST_F(EVMPoolPrices, OnlyTheFirstTwoPoolsThatExistedAtTheMomentAreTried) {
  std::map<std::string, PoolPrices::Pool> known;
  std::vector<TokenInfo::Pool> pools;
  for (char c = '1'; c <= '5'; ++c) {
    const std::string address = "0x" + std::string(39, '0') + c;
    known["ethereum:" + address] = kTokenUSDC;
    // The first pool is created one second after the moment and must be skipped. The others are
    // created exactly at it, which counts as existing.
    pools.push_back(listed(address, c == '1' ? std::optional<Date>(kAt + 1) : std::optional<Date>(kAt)));
  }
  knownPools(known);
  auto prices = make();
  EXPECT_EQ(run(*prices, {want(ethToken(), kAt, std::nullopt, 1'000, true)}, pools).missed.size(), 1u);
  std::set<std::string> searched;
  for (const auto& search : searches()) searched.insert(std::get<0>(search));
  // Both pools were tried because the searches came back empty. The last two would fit as well but
  // lie beyond the limit of two.
  EXPECT_EQ(searched, (std::set<std::string>{pools[1].address, pools[2].address}));

  // No fitting pool: nothing is read beyond the own transaction.
  explorer.server.clearRequests();
  // One second earlier no pool exists yet. The receipt is still read, because an own swap would
  // not need a listed pool.
  const auto later = run(*prices, {want(ethToken(), kAt - 1, "0xbuy")}, pools);
  EXPECT_EQ(later.missed.size(), 1u);
  EXPECT_EQ(explorer.server.requests().size(), 1u);
  EXPECT_EQ(explorer.requests("eth_getTransactionReceipt").size(), 1u);
}

TEST_F(EVMPoolPrices, TheLookBackWindowsFollowTheNetworksBlockTime) {
  struct Case {
    Network network;
    std::int64_t block;
    std::vector<std::string> from;  // of the 600-, 3,600- and 21,600-second windows
  };
  // Each start is the block less the window divided by the block time. On ethereum 600 seconds at
  // 12 per block are 50 blocks, so 999,950; on arbitrum, at a quarter second, they are 2,400
  // blocks, so 997,600. At block 30 the subtraction would go below zero, so the start is held at
  // 0.
  const Case cases[] = {
      {Network::ethereum(), 1'000'000, {"999950", "999700", "998200"}},
      {Network::arbitrum(), 1'000'000, {"997600", "985600", "913600"}},
      {Network::bsc(), 1'000'000, {"999200", "995200", "971200"}},
      {Network::base(), 1'000'000, {"999700", "998200", "989200"}},
      {Network::ethereum(), 30, {"0", "0", "0"}},
  };
  for (const auto& c : cases) {
    explorer.server.clearRequests();
    const AssetID token = AssetID::token(c.network, kToken);
    // Paired with the network's coin, which every network has.
    knownPools({{c.network.id() + ":" + kPoolA, {Kind::v2, kToken, std::string(PoolPrices::zeroAddress), 18, 18}}});
    auto prices = make();
    const auto result = run(*prices, {want(token, kAt, std::nullopt, c.block)}, {listed(kPoolA)});
    EXPECT_EQ(result.missed.size(), 1u) << c.network.id();
    std::vector<std::string> from;
    for (const auto& [address, first, last] : searches()) {
      from.push_back(first);
      EXPECT_EQ(last, std::to_string(c.block));
    }
    EXPECT_EQ(from, c.from) << c.network.id();
  }
}

TEST_F(EVMPoolPrices, AFullPageIsNarrowedTowardTheBlock) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}});
  // Must be set before make(), which hands the paging to the source it builds.
  paging.pageSize = 10;
  // Only the last log carries the cash under test. The others state 1e9 raw USDC, a price of
  // 0.001, so reading any log but the last shows up as a wrong price.
  const auto page = [](std::size_t count, double lastCash) {
    std::vector<EVMLog> logs(count, sync(kPoolA, 1e24, 1e9));
    logs.back() = sync(kPoolA, 1e24, lastCash);
    return logs;
  };
  const PriceWant bought = want(ethToken(), kAt, std::nullopt, 1'000'000);
  struct Case {
    const char* what;
    std::function<std::vector<EVMLog>(std::int64_t from)> reply;
    std::vector<std::string> from;
    std::optional<double> price;
  };
  const Case cases[] = {
      {"9 logs of a 10-log page are read as they are", [&](std::int64_t) { return page(9, 3e10); }, {"999950"}, 0.03},
      {"a full page of 10 is narrowed to half the range",
       [&](std::int64_t from) { return from == 999'950 ? page(10, 9e10) : page(9, 2e10); },
       {"999950", "999975"},
       0.02},
      {"an empty half moves the range back",
       [&](std::int64_t from) {
         // A full page may have cut off later events, so its last log cannot be trusted to be the
         // latest; using it would give 0.09. The upper half from 999,975 is empty, so the events
         // lie in 999,950 to 999,974, and the middle of that is 999,962.
         if (from == 999'950) return page(10, 9e10);
         if (from == 999'975) return std::vector<EVMLog>{};
         return page(5, 4e10);
       },
       {"999950", "999975", "999962"},
       0.04},
  };
  for (const auto& c : cases) {
    explorer.server.clearRequests();
    events = [&](const std::string&, std::int64_t from, std::int64_t) { return c.reply(from); };
    auto prices = make();
    const auto result = run(*prices, {bought}, {listed(kPoolA)});
    std::vector<std::string> from;
    for (const auto& search : searches()) from.push_back(std::get<1>(search));
    EXPECT_EQ(from, c.from) << c.what;
    ASSERT_TRUE(result.found.contains(bought)) << c.what;
    EXPECT_NEAR(result.found.at(bought), *c.price, 1e-12) << c.what;
  }
}

TEST_F(EVMPoolPrices, ABlockCrowdedPastOnePageIsAMissThePriceBookKeeps) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolB, kTokenUSDC}});
  paging.pageSize = 10;
  const json full = FakeExplorer::page(std::vector<EVMLog>(10, sync(kPoolA, 1e24, 1e9)));
  // Replaces the hook from SetUp, so each search gets a full page whatever its range and the
  // narrowing can end only at a single block.
  explorer.logs = [&](const FixtureRequest&) { return full; };
  const PriceWant crowded = want(ethToken(), kAt, std::nullopt, 1'000'000);
  auto prices = make();
  const auto result = run(*prices, {crowded}, {listed(kPoolA), listed(kPoolB)});
  EXPECT_TRUE(result.found.empty());
  EXPECT_EQ(result.missed, std::vector{crowded});
  // Halving 999,950..1,000,000 down to the block itself; the second pool is not tried.
  std::vector<std::string> from;
  for (const auto& search : searches()) {
    EXPECT_EQ(std::get<0>(search), kPoolA);
    from.push_back(std::get<1>(search));
  }
  // Halves are rounded up: 999,975 to 1,000,000 continues at 999,988, then 999,994, 999,997 and
  // 999,999. Without the rounding the last range of two blocks would start at the same block
  // again.
  EXPECT_EQ(from, (std::vector<std::string>{"999950", "999975", "999988", "999994", "999997", "999999", "1000000"}));

  // The price book remembers the miss, so the next run does not read the want again.
  PriceBook book(std::nullopt, HttpClient::make(), coins);
  // Asked once before the add, to show that it is the recorded miss and not the want itself that
  // empties the list afterwards.
  EXPECT_EQ(book.unknown({crowded}, 300).size(), 1u);
  book.add(result.found, result.missed, 300);
  EXPECT_TRUE(book.unknown({crowded}, 300).empty());
}

TEST_F(EVMPoolPrices, TheLatestReadableEventStatesTheReserves) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolB, kTokenUSDC},
              {"ethereum:" + kPoolC, {Kind::v3, kToken, kUSDC, 18, 6}}});
  // The field is the root of the price times 2^96, so 2^72 stands for 2^72 / 2^96 = 2^-24, and the
  // raw price is 2^-48.
  const double sqrtPriceX96 = std::ldexp(1.0, 72);  // √P = 2^-24
  events = [&](const std::string& address, std::int64_t, std::int64_t) {
    // The earlier Sync would give a price of 0.05. Getting 0.07 from pool B shows that the reader
    // did not fall back to it.
    if (address == kPoolA) return std::vector{sync(kPoolA, 1e24, 5e10), sync(kPoolA, 1e24, 0)};
    if (address == kPoolB) return std::vector{sync(kPoolB, 1e24, 7e10)};
    return std::vector{v3Swap(kPoolC, sqrtPriceX96, 1e24), v3Swap(kPoolC, sqrtPriceX96, 0),
                       v3Swap(kPoolC, 0, 1e24)};
  };
  auto prices = make();
  // A pair whose last Sync states an empty side gives way to the next pool, earlier Syncs
  // unread.
  const auto pair = want(ethToken(), kAt, std::nullopt, 1'000);
  EXPECT_NEAR(run(*prices, {pair}, {listed(kPoolA), listed(kPoolB)}).found.at(pair), 0.07, 1e-12);
  // A pool's Swaps without liquidity or price are passed over for the one before them.
  const auto pool = want(ethToken(), kAt, std::nullopt, 1'000);
  // The raw price of 2^-48 is scaled by 1e12 for the 18 and 6 decimals, about 0.0036 dollars. It
  // comes from the first of the three Swaps, as the later two lack liquidity or price.
  EXPECT_NEAR(run(*prices, {pool}, {listed(kPoolC)}).found.at(pool), std::ldexp(1.0, -48) * 1e12, 1e-15);
}

TEST_F(EVMPoolPrices, AReceivedTokenIsPricedOnlyFromADeepPool) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolC, {Kind::v3, kToken, kUSDC, 18, 6}}});
  // Captured by reference in events, so the loop below can change the pair's reserve from case to
  // case.
  double usdcReserve = 0;
  const double sqrtPriceX96 = std::ldexp(1.0, 72);
  events = [&](const std::string& address, std::int64_t, std::int64_t) {
    if (address == kPoolA) return std::vector{sync(kPoolA, 1e24, usdcReserve)};
    return std::vector{v3Swap(kPoolC, sqrtPriceX96, 1e24)};  // some 60 billion USD deep
  };
  struct Case {
    const char* what;
    double usdc;
    TokenInfo::Pool pool;
    bool received;
    bool priced;
  };
  // The limit of 10,000 USD is inclusive and applies to received tokens, not to bought ones. A
  // pair is measured by its cash reserve, a v3 pool by its listed liquidity; a missing listing
  // counts as not deep, however much the Swap event states.
  const Case cases[] = {
      {"a pair with 9,999 USD", 9'999e6, listed(kPoolA), true, false},
      {"a pair with 10,000 USD", 10'000e6, listed(kPoolA), true, true},
      {"a pair with 9,999 USD, bought", 9'999e6, listed(kPoolA), false, true},
      {"a pool without listed liquidity", 0, listed(kPoolC), true, false},
      {"a pool listed at 9,999 USD", 0, listed(kPoolC, std::nullopt, 9'999), true, false},
      {"a pool listed at 10,000 USD", 0, listed(kPoolC, std::nullopt, 10'000), true, true},
  };
  auto prices = make();
  for (const auto& c : cases) {
    usdcReserve = c.usdc;
    const auto w = want(ethToken(), kAt, std::nullopt, 1'000, c.received);
    const auto result = run(*prices, {w}, {c.pool});
    EXPECT_EQ(result.found.contains(w), c.priced) << c.what;
    EXPECT_EQ(result.missed.size(), c.priced ? 0u : 1u) << c.what;
  }
}

TEST_F(EVMPoolPrices, CashIsADollarOrTheCoinAtTheWantsBucket) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolB, kTokenWETH}});
  events = [](const std::string& address, std::int64_t, std::int64_t) {
    return std::vector{address == kPoolA ? sync(kPoolA, 1e24, 3e10) : sync(kPoolB, 1e24, 1e22)};
  };
  coins->set(kETHKey, cashBucket(kAt), 2'000);
  auto prices = make();
  const auto dollar = want(ethToken(), kAt, std::nullopt, 1'000);
  EXPECT_NEAR(run(*prices, {dollar}, {listed(kPoolA)}).found.at(dollar), 0.03, 1e-12);
  // A stablecoin counts as one dollar, so pricing against USDC must not ask for a coin price.
  EXPECT_TRUE(coins->asked().empty());
  const auto coin = want(ethToken(), kAt, std::nullopt, 1'000);
  // 1e22 raw WETH against 1e24 raw tokens is 10,000 coins for 1,000,000 tokens, 0.01 each, times
  // the 2,000 dollars set above.
  EXPECT_NEAR(run(*prices, {coin}, {listed(kPoolB)}).found.at(coin), 0.01 * 2'000, 1e-9);
  EXPECT_EQ(coins->asked(), (std::vector<std::pair<std::string, std::int64_t>>{{kETHKey, cashBucket(kAt)}}));

  // A coin price of 0 would price the token at 0: no price, the want is missed.
  coins->set(kETHKey, cashBucket(kAt + 3'600), 0);
  const auto free = want(ethToken(), kAt + 3'600, std::nullopt, 1'000);
  const auto result = run(*prices, {free}, {listed(kPoolB)});
  EXPECT_TRUE(result.found.empty());
  EXPECT_EQ(result.missed, std::vector{free});
}

TEST_F(EVMPoolPrices, AStopMetInTheMiddleOfAWantDropsItAndEndsTheBatch) {
  knownPools({{"ethereum:" + kPoolA, kTokenUSDC}});
  auto stop = ReadStop::make();
  explorer.blocks["1700000000"] = 1'000;
  // The flag is set while the explorer answers the block read.
  explorer.server.handle("/v2/api", [&](const FixtureRequest&) {
    stop->stop();
    return FixtureReply::json(R"({"status":"1","message":"OK","result":"1000"})");
  });
  auto prices = make();
  // The second want already has its block and could go straight to a log search, so a single
  // request in total shows that the batch ended as well.
  const auto result =
      run(*prices, {want(ethToken(), kAt), want(ethToken(), kAt + 60, std::nullopt, 5)}, {listed(kPoolA)}, stop.get());
  EXPECT_TRUE(result.found.empty());
  // A want dropped by a stop must not be listed as missed, because the price book keeps misses and
  // would not ask for it again.
  EXPECT_TRUE(result.missed.empty());
  EXPECT_EQ(explorer.server.requests().size(), 1u);
}

TEST_F(EVMPoolPrices, WantsOnNetworksTheReaderCannotReadArePassedOver) {
  // The pool is known on both networks, so missing pool facts cannot be the reason the base want
  // is passed over.
  knownPools({{"base:" + kPoolA, kTokenUSDC}, {"ethereum:" + kPoolA, kTokenUSDC}});
  auto prices = make(true, std::nullopt);  // no explorer key
  const auto onBase = want(AssetID::token(Network::base(), kToken), kAt, std::nullopt, 5);
  const auto onEthereum = want(ethToken(), kAt, std::nullopt, 5);
  const auto result = prices->prices({onBase, onEthereum}, {{onBase.asset, {listed(kPoolA)}}, {onEthereum.asset, {listed(kPoolA)}}},
                                     {}, std::nullopt);
  // The base want is neither found nor missed. Listing it as missed would record an answer for a
  // want that was never read.
  EXPECT_EQ(result.missed, std::vector{onEthereum});
  EXPECT_EQ(searches().size(), 3u);  // the three windows of the ethereum want only
}

}  // namespace pool_prices_evm_tests
}  // namespace
}  // namespace qx
