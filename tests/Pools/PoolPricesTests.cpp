// The pricing pass, the cash of a pool and the facts file.

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "Foundation/ReadStop.h"
#include "PoolPricesFixture.h"

namespace qx {
namespace {
namespace pool_prices_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using namespace pooltest;
using test::FakeSolanaNode;
using test::FixtureReply;

constexpr Date kAt = 1'700'000'000;
const std::string kMint = key(1);
const std::string kTrader = key(3);

// A pump.fun buy of 1,000 tokens for 0.1 SOL by the trader, as its own transaction holds it.
json curveBuy(Date time) {
  json tx = transaction(kTrader, {"Program data: " + base64(tradeEvent(kMint, true, 100'000'000, 1'000'000'000, kTrader,
                                                                       30'000'000'000, 1'000'000'000'000'000))},
                        time);
  return tx;
}

// A file that cannot be opened gives an empty string and no error, so a caller that cares whether
// the file exists has to check that separately.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- The pass --------------------------------------------------------------------------

TEST_F(PoolPricesTest, AFixedSourceAnswersEveryWantFromItsFunctionWhateverTheBudgetOrFlag) {
  // With a function as its source the object reads no chain. Both an empty answer and NaN have to
  // end in `missed`, so that no NaN gets into `found`.
  PoolPrices fixed([](const AssetID& asset, Date) -> std::optional<double> {
    if (asset.address == kToken) return 2.5;
    if (asset.address == kWETH) return std::nan("");
    return std::nullopt;
  });
  const auto priced = want(ethToken(), kAt);
  const auto unknown = want(ethToken(kOtherToken), kAt);
  const auto notANumber = want(AssetID{Network::ethereum(), kWETH}, kAt);
  auto stop = ReadStop::make();
  // The stop is already set and the budget below is 0.0. Either one alone would end a pass that
  // reads from the network, but here they have no effect.
  stop->stop();

  const auto result = fixed.prices({priced, unknown, priced, notANumber}, {}, {}, 0.0, stop.get());
  // `priced` is given twice and appears once, since the results are keyed by want.
  EXPECT_EQ(result.found, (std::unordered_map<PriceWant, double>{{priced, 2.5}}));
  EXPECT_EQ(result.missed, (std::vector<PriceWant>{unknown, notANumber}));
  EXPECT_FALSE(fixed.cacheURL());
}

TEST_F(PoolPricesTest, AZeroBudgetOrNoWantsReadsAndWritesNothing) {
  auto prices = make();
  const auto wants = std::vector{want(ethToken(), kAt, "0xbuy"), want(AssetID{Network::solana(), kMint}, kAt, "sig")};
  // The first call has wants but no budget, the second a free budget but no wants. Unread wants
  // are not reported as missed, because nothing was found out about them.
  for (const auto& result : {prices->prices(wants, {}, {}, 0.0), prices->prices({}, {}, {}, std::nullopt)}) {
    EXPECT_TRUE(result.found.empty());
    EXPECT_TRUE(result.missed.empty());
  }
  EXPECT_TRUE(explorer.server.requests().empty());
  EXPECT_EQ(solanaNode->calls("getTransaction").size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(factsFile()));
}

TEST_F(PoolPricesTest, AStopSetBeforeTheCallEndsBothBatchesAndWritesNothing) {
  auto prices = make();
  auto stop = ReadStop::make();
  stop->stop();
  // The stop does not leave `prices` as an exception. Both wants are dropped without a word in
  // either list, so a later pass can try them again.
  const auto result =
      prices->prices({want(ethToken(), kAt, "0xbuy"), want(AssetID{Network::solana(), kMint}, kAt, "sig")}, {}, {},
                     std::nullopt, stop.get());
  EXPECT_TRUE(result.found.empty());
  EXPECT_TRUE(result.missed.empty());
  EXPECT_TRUE(explorer.server.requests().empty());
  EXPECT_TRUE(solanaNode->server().requests().empty());
  EXPECT_FALSE(std::filesystem::exists(factsFile())) << "nothing learnt: nothing to write";
}

TEST_F(PoolPricesTest, WantsAreTriedInOrderAsGivenAndOtherNetworksTakeNoPart) {
  // The EVM want has no receipt and no pool: read to the end, missed. The first Solana want
  // is the trader's curve buy; the second finds no transaction and no pool.
  solanaNode->setTransaction("buy", curveBuy(kAt));
  coins->set(kSOLKey, cashBucket(kAt), 150);
  const auto evm = want(ethToken(), kAt, "0xbuy");
  const auto bought = want(AssetID{Network::solana(), kMint}, kAt, "buy");
  const auto lost = want(AssetID{Network::solana(), kMint}, kAt + 1, "gone");
  // This want names no transaction. Like the venue want it ends up in neither list, and no read is
  // made for it.
  const auto noTx = want(AssetID{Network::solana(), kMint}, kAt);
  const auto venue = want(AssetID{Network::hyperliquid(), "HYPE"}, kAt, "0xh");
  auto prices = make();

  const auto result = prices->prices({evm, bought, venue, evm, noTx, bought, lost}, {}, {kTrader}, std::nullopt);

  ASSERT_EQ(result.found.size(), 1u);
  EXPECT_NEAR(result.found.at(bought), 0.1 / 1000 * 150, 1e-12);
  // The missed list keeps repeats: `evm` was given twice and stands here twice, unlike `bought`,
  // which has a single entry in `found`.
  EXPECT_EQ(result.missed, (std::vector<PriceWant>{evm, evm, lost}));
  // Nothing is grouped or remembered between wants: each is read as often as it is given.
  EXPECT_EQ(explorer.requests("eth_getTransactionReceipt").size(), 2u);
  std::vector<std::string> read;
  for (const auto& params : solanaNode->calls("getTransaction")) read.push_back(params[0].get<std::string>());
  // "buy" is fetched twice because it was given twice, and the want without a transaction leaves
  // no trace.
  EXPECT_EQ(read, (std::vector<std::string>{"buy", "buy", "gone"}));
  EXPECT_FALSE(std::filesystem::exists(factsFile())) << "no pool or block learnt: nothing to write";
}

// Both batches are in flight at once and one deadline ends both: the first request of
// each waits for the other's, and the clock then jumps past the deadline.
TEST_F(PoolPricesTest, BothBatchesRunAtOnceUnderOneDeadline) {
  std::mutex mutex;
  std::condition_variable arrived;
  bool evmIn = false;
  bool solanaIn = false;
  bool together = false;
  // Each handler passes its own flag first and the other batch's second. Both flags are read and
  // set under the one mutex, so exactly one of the two first requests sees the other already
  // there.
  const auto meet = [&](bool& mine, const bool& other) {
    std::unique_lock lock(mutex);
    // Without this return a later request of the same batch would find the other flag set and move
    // the clock again.
    if (mine) return;  // later requests pass straight on
    mine = true;
    if (other) {
      together = true;
      // The clock moves before the waiting handler is woken, so by the time either reply goes out
      // the 60-second budget has long passed for both batches.
      monotonic.advance(1'000);
      arrived.notify_all();
    } else {
      // Waiting releases the mutex, which lets the other handler in. The limit is in real seconds:
      // if the batches ran one after the other, the test would fail on `together` and not hang.
      arrived.wait_for(lock, std::chrono::seconds(20), [&] { return together; });
    }
  };
  explorer.server.handle("/v2/api", [&](const test::FixtureRequest&) {
    meet(evmIn, solanaIn);
    return FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", receiptOf({})}}.dump());
  });
  solanaNode->override("getTransaction", [&](const json&) {
    meet(solanaIn, evmIn);
    return FixtureReply::json(FakeSolanaNode::resultBody(curveBuy(kAt)));
  });
  coins->set(kSOLKey, cashBucket(kAt), 150);

  std::vector<PriceWant> wants;
  // The two networks alternate, so `wants[1]` is the first Solana want. Four more of each follow
  // to show that a batch stops at the deadline.
  for (int i = 0; i < 5; ++i) {
    wants.push_back(want(ethToken(), kAt + i, "0xe" + std::to_string(i), std::nullopt, false));
    wants.push_back(want(AssetID{Network::solana(), kMint}, kAt + i, "s" + std::to_string(i)));
  }
  auto prices = make();
  const auto result = prices->prices(wants, {{ethToken(), {listed(kPoolA)}}}, {kTrader}, 60.0);

  EXPECT_TRUE(together);
  // The Solana want needed one read and is priced; the EVM want met the deadline before its
  // pool read and is dropped; no later want of either batch is tried.
  EXPECT_EQ(result.found.size(), 1u);
  EXPECT_TRUE(result.found.contains(wants[1]));
  EXPECT_TRUE(result.missed.empty());
  // One request for each batch is the proof that the deadline ends the work between reads: the
  // reply already under way is still used, and nothing new is started.
  EXPECT_EQ(explorer.server.requests().size(), 1u);
  EXPECT_EQ(solanaNode->calls("getTransaction").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(factsFile())) << "no pool or block learnt: nothing to write";
}

// ---- Cash ------------------------------------------------------------------------------

TEST(PoolCash, APoolPairsTheTokenWithTheCoinOrAStablecoinOnly) {
  struct Case {
    std::string token0;
    std::string token1;
    std::optional<PoolPrices::CashSide> side;
  };
  const AssetID native = AssetID::native(Network::ethereum());
  const AssetID usdc{Network::ethereum(), kUSDC};
  std::string upperWETH = "0xC02AAA39B223FE8D0A0E5C4F27EAD9083C756CC2";
  // The pool below has 18 decimals for token0 and 6 for token1. In the first two cases the token
  // is token1, so the side reads 6 for the token and 18 for the cash; in the third it is token0
  // and the numbers swap. The zero address and wrapped ether both become the native coin, whatever
  // the letter case. The last pool has cash on both sides but not the token, so it has no side.
  const Case cases[] = {
      {std::string(PoolPrices::zeroAddress), kToken, PoolPrices::CashSide{false, native, 6, 18}},
      {upperWETH, kToken, PoolPrices::CashSide{false, native, 6, 18}},
      {kToken, kUSDC, PoolPrices::CashSide{true, usdc, 18, 6}},
      {kToken, kOtherToken, std::nullopt},
      {kUSDC, kWETH, std::nullopt},
  };
  for (const auto& c : cases) {
    const PoolPrices::Pool pool{PoolPrices::Pool::Kind::v2, c.token0, c.token1, 18, 6};
    EXPECT_EQ(PoolPrices::cashSide(ethToken(), pool), c.side) << c.token0 << " " << c.token1;
  }
}

TEST_F(PoolPricesTest, ACashLegIsADollarOrTheCoinPriceAtItsFiveMinuteBucket) {
  auto prices = make(false);
  // The time is a multiple of 300, so it is itself the start of a bucket and the offsets below can
  // be read directly.
  constexpr Date tenOClock = 1'704'103'200;  // 2024-01-01 10:00:00 UTC
  coins->set(kETHKey, tenOClock, 2'000);
  coins->set(kETHKey, tenOClock + 300, 2'010);

  EXPECT_EQ(prices->cashUSD(AssetID{Network::ethereum(), kUSDC}, tenOClock + 149), 1.0);
  // A stablecoin counts as one dollar without a question to the coin source.
  EXPECT_TRUE(coins->asked().empty());

  const AssetID eth = AssetID::native(Network::ethereum());
  EXPECT_EQ(prices->cashUSD(eth, tenOClock + 149), 2'000);  // 10:02:29
  // Times go to the nearest five minutes with the half rounded up: 149 seconds fall back to 10:00,
  // while 150 move on to 10:05.
  EXPECT_EQ(prices->cashUSD(eth, tenOClock + 150), 2'010);  // 10:02:30, half way
  EXPECT_EQ(prices->cashUSD(eth, tenOClock + 151), 2'010);  // 10:02:31
  EXPECT_EQ(prices->cashUSD(eth, tenOClock + 3'600), std::nullopt);
  // The bucket at 10:05 is asked for twice, so answers are not remembered here, and the dollar leg
  // adds no entry.
  EXPECT_EQ(coins->asked(), (std::vector<std::pair<std::string, std::int64_t>>{{kETHKey, tenOClock},
                                                                               {kETHKey, tenOClock + 300},
                                                                               {kETHKey, tenOClock + 300},
                                                                               {kETHKey, tenOClock + 3'600}}));
  // A failing source must not look like a missing price: `nullopt` would let a want be reported as
  // missed, while the exception marks a read that did not work.
  coins->failAll();
  EXPECT_THROW(prices->cashUSD(eth, tenOClock), std::runtime_error);
}

// ---- The facts file --------------------------------------------------------------------

TEST_F(PoolPricesTest, TheFactsFileLoadsWholeOrNotAtAll) {
  const std::string pool = R"({"kind":"v2","token0":")" + kToken + R"(","token1":")" + kUSDC +
                           R"(","decimals0":18,"decimals1":6})";
  // The block entry is valid in each text made here, so a case that fails shows that one bad pool
  // also discards the good block.
  const auto withPool = [&](const std::string& entry) {
    return R"({"pools":{"ethereum:)" + kPoolA + R"(":)" + entry + R"(},"blocks":{"ethereum@1700000000":18600000}})";
  };
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  };
  const Case cases[] = {
      {"whole", withPool(pool), true},
      {"an extra key", withPool(pool.substr(0, pool.size() - 1) + R"(,"fee":3000})"), true},
      {"no blocks", R"({"pools":{"ethereum:)" + kPoolA + R"(":)" + pool + "}}", false},
      {"another kind", withPool(R"({"kind":"v5","token0":"a","token1":"b","decimals0":1,"decimals1":1})"), false},
      {"decimals 64", withPool(R"({"kind":"v2","token0":"a","token1":"b","decimals0":64,"decimals1":1})"), false},
      {"decimals as a fraction", withPool(R"({"kind":"v2","token0":"a","token1":"b","decimals0":1.5,"decimals1":1})"),
       false},
      {"a missing token", withPool(R"({"kind":"v3","token0":"a","decimals0":1,"decimals1":1})"), false},
      {"a block as text", R"({"pools":{},"blocks":{"ethereum@1":"18"}})", false},
      {"not JSON", "pools: none", false},
      {"a list", "[]", false},
  };
  for (const auto& c : cases) {
    // Clearing the folder also removes the ".unreadable" copy of the case before, which would
    // otherwise pass for one made by this case.
    std::filesystem::remove_all(folder.path());
    AtomicFile::write(factsFile(), c.text);
    const auto prices = make();
    EXPECT_EQ(prices->pools().size(), c.loads ? 1u : 0u) << c.what;
    EXPECT_EQ(prices->blocks().size(), c.loads ? 1u : 0u) << c.what;
    // A file that does not decode is kept beside, not written over.
    EXPECT_EQ(std::filesystem::exists(factsFile().string() + ".unreadable"), !c.loads) << c.what;
    if (!c.loads) {
      EXPECT_EQ(readFile(factsFile().string() + ".unreadable"), c.text) << c.what;
    }
  }

  // A file that cannot be read at all is kept beside too: a pipe, one over the size cap.
  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directories(folder.path());
  // Opening a pipe for reading normally waits for a writer, and there is none here. That the load
  // below returns at all is therefore part of the check.
  ASSERT_EQ(::mkfifo(factsFile().c_str(), 0600), 0);
  EXPECT_TRUE(make()->pools().empty());
  EXPECT_TRUE(std::filesystem::is_fifo(factsFile().string() + ".unreadable"));
  // The odd file was moved, not copied, so its old place is free for a new facts file.
  EXPECT_FALSE(std::filesystem::exists(factsFile()));
  std::filesystem::remove_all(folder.path());
  test::writeFileText(factsFile(), "{");
  // Resizing makes the file one byte larger than the read limit without that much text having to
  // be written.
  std::filesystem::resize_file(factsFile(), AtomicFile::defaultReadLimit + 1);
  EXPECT_TRUE(make()->pools().empty());
  EXPECT_EQ(std::filesystem::file_size(factsFile().string() + ".unreadable"), AtomicFile::defaultReadLimit + 1);
}

TEST_F(PoolPricesTest, SavingWritesWhatWasLearntButNeverWhatIsNoPool) {
  contract(kPoolA, kToken, kUSDC, true, 18, 6);
  evmNode.set(kPoolB, "0x0dfe1681", "0x");  // no code there
  explorer.blocks["1700000000"] = 18'600'000;
  explorer.blocks["1700000001"] = 18'600'001;
  auto prices = make();
  const auto node = evmNode.node();
  ASSERT_TRUE(prices->pool(kPoolA, Network::ethereum(), node));
  EXPECT_FALSE(prices->pool(kPoolB, Network::ethereum(), node));
  // A block is looked up by whole second with the fraction cut off: .2 and .9 both belong to
  // 1700000000 and share one request, and the next second needs its own.
  EXPECT_EQ(prices->block(1'700'000'000.2, Network::ethereum()), 18'600'000);
  EXPECT_EQ(prices->block(1'700'000'000.9, Network::ethereum()), 18'600'000);
  EXPECT_EQ(prices->block(1'700'000'001, Network::ethereum()), 18'600'001);
  EXPECT_EQ(explorer.requests("getblocknobytime").size(), 2u);  // one per whole second
  // Looking up pools and blocks one by one leaves the file alone; what was learnt reaches it with
  // this call.
  prices->save();

  const json saved = json::parse(readFile(factsFile()));
  // Pools are keyed by network and address, blocks by network and second. `kPoolB` does not appear
  // at all.
  EXPECT_EQ(saved, json::parse(R"({"pools":{"ethereum:)" + kPoolA + R"(":{"kind":"v2","token0":")" + kToken +
                               R"(","token1":")" + kUSDC + R"(","decimals0":18,"decimals1":6}},)" +
                               R"("blocks":{"ethereum@1700000000":18600000,"ethereum@1700000001":18600001}})"));
  // A new object knows the pool and the blocks, and asks again about the address that was
  // no pool.
  auto again = make();
  EXPECT_EQ(again->pools(), prices->pools());
  EXPECT_EQ(again->blocks(), prices->blocks());
  // The finding that an address is no pool lives only in the object that made it. A contract may
  // be created there later, so a saved "no" could become wrong.
  EXPECT_TRUE(again->notPools().empty());
  EXPECT_EQ(prices->notPools(), (std::set<std::string>{"ethereum:" + kPoolB}));
}

TEST_F(PoolPricesTest, WithoutAFileThePassWorksAndWritesNothing) {
  solanaNode->setTransaction("buy", curveBuy(kAt));
  coins->set(kSOLKey, cashBucket(kAt), 150);
  auto prices = make(false);
  const auto result = prices->prices({want(AssetID{Network::solana(), kMint}, kAt, "buy")}, {}, {kTrader}, 5.0);
  EXPECT_EQ(result.found.size(), 1u);
  // The pass found a price as usual, and the folder stays empty because this object was made
  // without a place for its facts.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PoolPricesPlaces, TheFactsFileLiesBesideThePriceBooksFile) {
  // Only the file name is replaced and the folder stays. Without a price book path there is no
  // place for the facts either.
  EXPECT_EQ(PoolPrices::cacheURLBeside(std::filesystem::path("/cache/Quarvenix/prices-v3.json")),
            std::filesystem::path("/cache/Quarvenix/pool-facts-v1.json"));
  EXPECT_EQ(PoolPrices::cacheURLBeside(std::nullopt), std::nullopt);
}

}  // namespace pool_prices_tests
}  // namespace
}  // namespace qx
