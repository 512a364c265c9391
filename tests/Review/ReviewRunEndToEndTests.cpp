// One review of an EVM wallet and a Solana wallet from start to finish, every reader talking
// to a local fixture: the explorer, a Solana node, a Chainlink node for the coin prices and
// the market service for token facts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Prices/CoinFeed.h"
#include "Prices/CoinPrices.h"
#include "Prices/CoinTape.h"
#include "Review/RunFixtures.h"
#include "Solana/SolanaTxBuilder.h"
#include "support/FakeChainlinkNode.h"
#include "support/FakeSolanaNode.h"

namespace qx {
namespace {
namespace review_run_end_to_end_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::FakeChainlinkNode;
using test::FakeSleeper;
using test::FakeSolanaNode;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;

constexpr Date kNow = 1'790'000'000;
constexpr Date kDay = 86'400;
const std::string kEVMWallet = "0x1111111111111111111111111111111111111111";
const std::string kRouter = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";
const std::string kPepe = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kSolWallet = test::address(21);
const std::string kMint = test::address(30);
const std::string kPool = test::address(31);
const std::string kTokenAccount = test::address(32);

// The trades: 1 ETH for 1,000 PEPE five days ago, sold for 1.5 ETH four days ago; 1 SOL for
// 1,000 of the Solana token three days ago, sold for 0.8 SOL two days ago. The coins stood at
// $2,000 and $100 all along; no fees were paid.
constexpr Date kEVMBuy = kNow - 5 * kDay;
constexpr Date kEVMSell = kNow - 4 * kDay;
constexpr Date kSolBuy = kNow - 3 * kDay;
constexpr Date kSolSell = kNow - 2 * kDay;
constexpr Date kPriceStart = kNow - 30 * kDay;

std::string text(double value) { return json(static_cast<std::int64_t>(value)).dump(); }

json row(const std::string& hash, std::int64_t block, Date time, const std::string& from, const std::string& to,
         const std::string& value) {
  return {{"hash", hash}, {"blockNumber", std::to_string(block)}, {"timeStamp", text(time)}, {"from", from},
          {"to", to},     {"value", value},                         {"gasUsed", "0"},           {"gasPrice", "0"},
          {"isError", "0"}};
}

json tokenRow(const std::string& hash, std::int64_t block, Date time, const std::string& from, const std::string& to) {
  json made = row(hash, block, time, from, to, "1000000000000000000000");
  made["contractAddress"] = kPepe;
  made["tokenDecimal"] = "18";
  made["tokenSymbol"] = "PEPE";
  return made;
}

/// The explorer: the wallet's three lists, and nothing else it knows.
FixtureReply explorer(const FixtureRequest& request) {
  const auto list = [](json rows) { return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", rows}}.dump()); };
  const std::string action = request.param("action");
  const bool firstPage = request.param("page") == "1" || request.param("page").empty();
  if (request.param("module") == "account" && request.param("address") == kEVMWallet && firstPage) {
    // Newest first, as the explorer sorts them.
    if (action == "txlist") {
      return list(json::array({row("0xb2", 210, kEVMSell, kEVMWallet, kRouter, "0"),
                               row("0xb1", 200, kEVMBuy, kEVMWallet, kRouter, "1000000000000000000")}));
    }
    if (action == "tokentx") {
      return list(json::array(
          {tokenRow("0xb2", 210, kEVMSell, kEVMWallet, kRouter), tokenRow("0xb1", 200, kEVMBuy, kRouter, kEVMWallet)}));
    }
    if (action == "txlistinternal") {
      return list(json::array({row("0xb2", 210, kEVMSell, kRouter, kEVMWallet, "1500000000000000000")}));
    }
  }
  if (request.param("module") == "proxy") {
    return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})");
  }
  return FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})");
}

/// One swap of the Solana wallet: `sol` SOL out (negative: in) for `tokens` of the mint in.
json solanaSwap(const std::string& signature, Date time, double sol, double tokensBefore, double tokensAfter) {
  test::TxBuilder tx(time, 0);
  tx.key(kSolWallet, 10e9, 10e9 - sol * 1e9, true);
  tx.key(kPool, 500e9, 500e9 + sol * 1e9);
  const int account = tx.key(kTokenAccount, 2'039'280, 2'039'280);
  tx.token(account, kMint, kSolWallet, tokensBefore, tokensAfter);
  tx.json()["transaction"]["signatures"] = json::array({signature});
  return tx.json();
}

/// The market service's pairs of one token: a $1,000,000 pool whose value puts the supply at
/// one million tokens, created the day before the token was first bought.
json pairs(const Network& network, const std::string& token, const std::string& symbol, double price, Date created) {
  return json::array({{{"chainId", network.id()},
                       {"dexId", "uniswap"},
                       {"pairAddress", network == Network::solana() ? kPool : "0x" + std::string(40, '9')},
                       {"baseToken", {{"address", token}, {"name", symbol}, {"symbol", symbol}}},
                       {"quoteToken", {{"address", "native"}, {"name", "coin"}, {"symbol", "COIN"}}},
                       {"priceUsd", json(price).dump()},
                       {"fdv", price * 1e6},
                       {"liquidity", {{"usd", 1e6}}},
                       {"pairCreatedAt", static_cast<std::int64_t>(created * 1000)}}});
}

/// The book's view of a coin prices store.
class StoreCoins final : public PriceBook::Coins {
 public:
  explicit StoreCoins(std::shared_ptr<CoinPrices> store) : store_(std::move(store)) {}
  bool isCoin(std::string_view key) const override { return CoinPrices::isCoin(key); }
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>& wanted,
                                                               std::stop_token) override {
    return store_->prices(wanted);
  }
  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token) override {
    return store_->current(keys);
  }
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step, std::stop_token) override {
    return store_->series(key, from, to, step);
  }

 private:
  std::shared_ptr<CoinPrices> store_;
};

struct World {
  FixtureServer explorerServer;
  FixtureServer market;
  FakeSolanaNode solanaNode;
  FakeChainlinkNode chainlink;
  test::FakeClock clock{kNow};
  FakeSleeper sleeper;
  std::shared_ptr<const HttpClient> http = HttpClient::make();
  std::shared_ptr<DataSources> sources;
  std::unique_ptr<Reviewer> reviewer;

  World() {
    explorerServer.handle("/v2/api", explorer);
    solanaNode.setSignatures(kSolWallet, {FakeSolanaNode::entry("solsell", kSolSell), FakeSolanaNode::entry("solbuy", kSolBuy)});
    solanaNode.setTransaction("solbuy", solanaSwap("solbuy", kSolBuy, 1, 0, 1000));
    solanaNode.setTransaction("solsell", solanaSwap("solsell", kSolSell, -0.8, 1000, 0));
    market.handle("/tokens/v1/ethereum/" + kPepe, [](const FixtureRequest&) {
      return FixtureReply::json(pairs(Network::ethereum(), kPepe, "PEPE", 2.5, kEVMBuy - kDay).dump());
    });
    market.handle("/tokens/v1/solana/" + kMint, [](const FixtureRequest&) {
      return FixtureReply::json(pairs(Network::solana(), kMint, "MOON", 0.1, kSolBuy - kDay).dump());
    });

    // The coin prices: each coin's tape holds its price from 30 days back and was checked
    // now; the feeds give the same price as their latest round.
    CoinTape tape;
    for (const auto& [key, price] : std::vector<std::pair<std::string, double>>{{"coingecko:ethereum", 2000},
                                                                                {"coingecko:solana", 100}}) {
      const auto& feed = CoinFeed::byCoin().at(key).front();
      chainlink.addFeed(feed.proxy, 6);
      chainlink.addRounds(feed.proxy, 6, {{static_cast<std::uint32_t>(kPriceStart), static_cast<std::int64_t>(price * 1e8)}});
      CoinTape::Series series;
      series.times = {static_cast<std::uint32_t>(kPriceStart)};
      series.prices = {static_cast<float>(price)};
      series.checked = static_cast<std::uint32_t>(kNow);
      series.phase = 6;
      series.next = 2;
      tape.coins[key] = series;
    }
    EVMPublicNodes nodes;
    nodes.byNetwork["arbitrum"] = chainlink.url();
    auto coins = std::make_shared<StoreCoins>(
        std::make_shared<CoinPrices>(std::nullopt, http, tape, nodes, clock, sleeper));

    sources = std::make_shared<DataSources>(
        EVMSource(std::string("K"), http, EVMExplorerOrigins{explorerServer.baseURL(), explorerServer.baseURL()}, sleeper),
        SolanaSource(solanaNode.url(), std::nullopt, http, sleeper, solanaNode.url()));
    auto prices = std::make_shared<PriceBook>(std::nullopt, http, coins,
                                              PriceBookOrigins{market.baseURL() + "/hl", market.baseURL()}, clock);
    const auto noNode = [](const Network&) { return std::optional<EVMNode>{}; };
    reviewer = std::make_unique<Reviewer>(
        sources, prices,
        std::make_shared<PricePaths>(std::nullopt, http, PricePaths::Origins{market.baseURL(), market.baseURL() + "/hl"}, clock,
                                     nullptr, sleeper),
        std::make_shared<PlaceInLine>(std::nullopt, clock), std::make_shared<PoolBook>(std::nullopt, clock),
        std::make_shared<AttemptBook>(std::nullopt), std::make_shared<SellerBook>(std::nullopt),
        std::make_shared<BookReader>(std::make_shared<PoolNow>(*sources, noNode), clock),
        std::make_shared<TokenInfoBook>(std::nullopt, http, market.baseURL(), clock), std::make_shared<EVMCosts>(std::nullopt),
        nullptr, std::nullopt, nullptr, std::make_shared<ControlBook>(std::nullopt, clock),
        std::make_shared<PoolPrices>(sources->evm, sources->solana, prices->coins(), noNode, std::nullopt),
        ReviewerSettings{http, {}, {}, {}, &clock});
  }
};

TEST(ReviewRunEndToEnd, AnEVMAndASolanaWalletAreReviewedFromTheirReadsToTheReports) {
  test::LocaleScope locale;
  World world;
  const std::vector<Wallet> wallets{test::wallet(kEVMWallet, {Network::ethereum()}, "Hot"),
                                    test::wallet(kSolWallet, {Network::solana()}, "Sol")};
  Reviewer::Request request;
  request.pathBudget = 30;
  request.now = kNow;
  test::Reports reports;
  const Review review = world.reviewer->review(wallets, request, reports.handler());

  // Both wallets were read; nothing is left out or unread.
  EXPECT_TRUE(review.unread.empty()) << (review.unread.empty() ? "" : review.unread[0].id() + ": " + review.unread[0].why);
  EXPECT_FALSE(review.firstLook);
  EXPECT_EQ(review.generatedAt, kNow);
  EXPECT_EQ(review.readAt, kNow);
  EXPECT_TRUE(review.warnings.empty()) << review.warnings.front();

  // The trips: one per wallet, priced through the coin each was paid in.
  ASSERT_EQ(review.trips.size(), 2u);
  const RoundTrip& pepe = review.trips[0];
  const RoundTrip& moon = review.trips[1];
  EXPECT_EQ(pepe.asset, AssetID::token(Network::ethereum(), kPepe));
  EXPECT_EQ(pepe.symbol, "PEPE");
  EXPECT_EQ(pepe.openedAt, kEVMBuy);
  EXPECT_EQ(pepe.closedAt, kEVMSell);
  EXPECT_DOUBLE_EQ(pepe.costOfSold, 2000);  // 1 ETH at $2,000
  EXPECT_DOUBLE_EQ(pepe.proceeds, 3000);    // 1.5 ETH
  EXPECT_DOUBLE_EQ(pepe.realizedPnL(), 1000);
  EXPECT_EQ(moon.asset, AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(moon.symbol, "MOON");  // named by the market service
  EXPECT_DOUBLE_EQ(moon.costOfSold, 100);   // 1 SOL at $100
  EXPECT_DOUBLE_EQ(moon.proceeds, 80);      // 0.8 SOL
  EXPECT_DOUBLE_EQ(moon.realizedPnL(), -20);
  // Token ages and market caps from the market service's facts: a day old, a million tokens
  // at the price paid ($2 and $0.10 each).
  EXPECT_EQ(pepe.tokenAgeAtEntry, kDay);
  EXPECT_DOUBLE_EQ(pepe.marketCapAtEntry.value_or(0), 2e6);
  EXPECT_DOUBLE_EQ(pepe.marketCapAtExit.value_or(0), 3e6);
  EXPECT_DOUBLE_EQ(moon.marketCapAtEntry.value_or(0), 1e5);

  // The statistics over both networks, and one entry per network in catalogue order.
  EXPECT_EQ(review.stats.scored, 2);
  EXPECT_EQ(review.stats.wins, 1);
  EXPECT_EQ(review.stats.losses, 1);
  EXPECT_EQ(review.stats.winRate, 0.5);
  EXPECT_DOUBLE_EQ(review.stats.closedPnL, 980);
  EXPECT_DOUBLE_EQ(review.stats.grossWin, 1000);
  EXPECT_DOUBLE_EQ(review.stats.grossLoss, -20);
  EXPECT_EQ(review.stats.tokens, 2);
  ASSERT_EQ(review.byNetwork.size(), 2u);
  EXPECT_EQ(review.byNetwork[0].network, Network::ethereum());
  EXPECT_DOUBLE_EQ(review.byNetwork[0].stats.closedPnL, 1000);
  EXPECT_EQ(review.byNetwork[1].network, Network::solana());
  EXPECT_DOUBLE_EQ(review.byNetwork[1].stats.closedPnL, -20);

  // The habit checks speak per network: one closed trade each is too few to judge.
  std::vector<std::string> ids;
  for (const auto& insight : review.insights) ids.push_back(insight.id);
  const auto sample = std::find_if(review.insights.begin(), review.insights.end(),
                                   [](const Insight& insight) { return insight.id == "ethereum.sample"; });
  ASSERT_NE(sample, review.insights.end()) << ::testing::PrintToString(ids);
  EXPECT_EQ(sample->title, "Only 1 closed trade");
  EXPECT_EQ(sample->network, Network::ethereum());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "solana.sample"), ids.end());

  // The reports: the open book is always there (empty here), nothing is pending that a
  // fixture could not answer, and each trip's regime and path stay unknown.
  ASSERT_TRUE(review.book);
  EXPECT_TRUE(review.book->positions.empty());
  ASSERT_TRUE(review.openFacts);
  EXPECT_TRUE(review.openFacts->empty());
  EXPECT_TRUE(review.topHolders.empty());
  EXPECT_EQ(review.skipped.size(), 0u);
  EXPECT_EQ(review.attemptsPending, 0);

  // The run reported its steps in order and ended by testing the rules.
  ASSERT_FALSE(reports.seen.empty());
  EXPECT_EQ(reports.seen.back().step, ReviewProgress::Step{ReviewProgress::Testing{}});
  EXPECT_EQ(reports.seen.back().reads[0].state,
            (ReviewProgress::Read::State{ReviewProgress::Read::Finished{2, 0}}));
  EXPECT_EQ(reports.seen.back().reads[1].state,
            (ReviewProgress::Read::State{ReviewProgress::Read::Finished{2, 0}}));
}

}  // namespace review_run_end_to_end_tests
}  // namespace
}  // namespace qx
