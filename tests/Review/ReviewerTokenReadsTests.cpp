/*
 * Drives a Reviewer built from ReviewerParts against a fixture HTTP server and checks its token
 * facts, card reads and transaction requests. The ReviewerFacts fixture registers token replies
 * and a counting pool-price callback before it builds the Reviewer, so a test can tell a kept
 * price from one asked anew. The requests the server recorded show which reads went out at all.
 * One test holds a server handler on a promise to show that facts finish while contract checks
 * still wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "Foundation/Keccak.h"
#include "OpenBook/BookAnalysis.h"
#include "Records/BookReport.h"
#include "Review/ReviewerFixture.h"

namespace qx {
namespace {
namespace reviewer_token_reads_tests {  // the file's own names, apart from its folder's in the unity build

using test::FixtureReply;
using test::FixtureRequest;
using test::ReviewerParts;

// Seven days in seconds (7 × 86,400), the unit in which Date values are subtracted here.
constexpr double kWeek = 604'800;
const Network kBase = Network::base();
const std::string kToken = "0x00000000000000000000000000000000000000aa";
const std::string kCapped = "0x00000000000000000000000000000000000000bb";
const std::string kPool = "0x00000000000000000000000000000000000000cc";

/// One DexScreener pair of `token`; with `fdv` the book derives a supply from it.
std::string pairOf(const std::string& token, const std::string& price, std::optional<double> fdv = std::nullopt) {
  // The price is passed as text because priceUsd is a quoted JSON string. pairCreatedAt is in
  // milliseconds, so 1700000000000 must come back as firstTraded 1,700,000,000 seconds.
  std::string pair = R"({"chainId":"base","dexId":"uniswap","pairAddress":")" + kPool + R"(","baseToken":{"address":")" +
                     token + R"(","symbol":"TKN"},"priceUsd":")" + price +
                     R"(","liquidity":{"usd":50000},"pairCreatedAt":1700000000000)";
  // The number goes in unquoted; to_string turns 5e6 into 5000000.000000, which is still a valid
  // JSON number.
  if (fdv) pair += ",\"fdv\":" + std::to_string(*fdv);
  return pair + "}";
}

class ReviewerFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    parts_.server.reply("/tokens/v1/base/" + kToken, FixtureReply::json("[" + pairOf(kToken, "2.5") + "]"));
    parts_.server.reply("/tokens/v1/base/" + kCapped, FixtureReply::json("[" + pairOf(kCapped, "2.5", 5e6) + "]"));
    // The pool pricing is a fixed store that counts what it is asked.
    auto fixed = std::make_shared<PoolPrices>([this](const AssetID&, Date) {
      // The callback reads poolPrice_ at the time of the call, so a test can change the pools'
      // answer after the Reviewer is built.
      ++poolAsks_;
      return poolPrice_;
    });
    reviewer_ = parts_.make(fixed);
  }

  Date now() const { return parts_.clock.now(); }
  /// Requests of the chain readers (not the price and token-information reads), which a
  /// line read would make.
  std::size_t chainReads() const {
    // Counts by exclusion: a request outside the two listed path prefixes is taken for a chain
    // read. If price or token information moves to another path, that prefix must be added here or
    // the zero count below fails.
    std::size_t count = 0;
    for (const auto& request : parts_.server.requests()) {
      if (!request.path.starts_with("/tokens/") && !request.path.starts_with("/hyperliquid")) ++count;
    }
    return count;
  }

  // Declared before reviewer_ and so destroyed after it, which keeps the server and stores alive
  // for as long as the Reviewer built from them.
  ReviewerParts parts_;
  std::unique_ptr<Reviewer> reviewer_;
  // Atomic because facts are also read from a second thread in one of the tests.
  std::atomic<int> poolAsks_{0};
  std::optional<double> poolPrice_{};
};

TEST_F(ReviewerFacts, TokenFromItsInformationAndPrice) {
  const AssetID token = AssetID::token(kBase, kToken);
  const TokenFacts facts = reviewer_->facts(token, PreTrade::Needs{});
  EXPECT_EQ(facts.asset, token);
  EXPECT_EQ(facts.symbol, "TKN");
  EXPECT_EQ(facts.firstTraded, 1'700'000'000.0);
  EXPECT_EQ(facts.price, 2.5);
  // A price without a supply gives no market cap; nothing was asked for a week ago.
  EXPECT_EQ(facts.marketCap, std::nullopt);
  EXPECT_EQ(facts.weekAgo, std::nullopt);
  EXPECT_EQ(facts.line, std::nullopt);
  EXPECT_FALSE(facts.tries || facts.origin || facts.links || facts.size);
  EXPECT_EQ(poolAsks_, 0);

  const TokenFacts capped = reviewer_->facts(AssetID::token(kBase, kCapped), PreTrade::Needs{});
  // An ASSERT, since the next line dereferences the optional. A value of 5e6 at a price of 2.5
  // means a supply of 2,000,000, and multiplying back by the price gives 5e6 again.
  ASSERT_TRUE(capped.marketCap);
  EXPECT_DOUBLE_EQ(*capped.marketCap, 5e6);
}

TEST_F(ReviewerFacts, WeekAgoFromTheCacheOrFromPoolsWhenARuleNeedsIt) {
  const AssetID token = AssetID::token(kBase, kToken);
  // Not needed and not cached: none, and no pool is asked.
  EXPECT_EQ(reviewer_->facts(token, PreTrade::Needs{std::nullopt, false}).weekAgo, std::nullopt);
  EXPECT_EQ(poolAsks_, 0);

  // Needed: priced from pools and kept at the hour.
  poolPrice_ = 1.75;
  EXPECT_EQ(reviewer_->facts(token, PreTrade::Needs{std::nullopt, true}).weekAgo, 1.75);
  EXPECT_EQ(poolAsks_, 1);
  // The price was stored under a whole hour, which need not equal now minus a week, so the lookup
  // also passes 3600 seconds.
  EXPECT_EQ(parts_.prices->snapshot().price(token, now() - kWeek, 3600), 1.75);

  // Cached by the earlier read: present even when no rule needs it, and not asked again.
  poolPrice_ = 9.0;
  // The pools would now answer 9.0, so reading 1.75 twice shows that the value came from the cache
  // whether or not it was needed.
  EXPECT_EQ(reviewer_->facts(token, PreTrade::Needs{std::nullopt, false}).weekAgo, 1.75);
  EXPECT_EQ(reviewer_->facts(token, PreTrade::Needs{std::nullopt, true}).weekAgo, 1.75);
  EXPECT_EQ(poolAsks_, 1);
}

TEST_F(ReviewerFacts, NativeStableAndVenueTokensReadNoLine) {
  parts_.coins->now["coingecko:ethereum"] = 3000;
  // A line is requested in every read of this test, so an empty line below is the Reviewer's
  // choice and not a missing request.
  const PreTrade::Needs line{100, false};

  const TokenFacts coin = reviewer_->facts(AssetID::native(kBase), line);
  EXPECT_EQ(coin.symbol, "ETH");
  EXPECT_EQ(coin.price, 3000);
  EXPECT_EQ(coin.firstTraded, std::nullopt);
  EXPECT_EQ(coin.line, std::nullopt);

  const AssetID usdc = AssetID::token(kBase, *kBase.stablecoins().begin());
  // This reply carries a pairCreatedAt like the others, yet firstTraded is expected to stay empty
  // for a stablecoin.
  parts_.server.reply("/tokens/v1/base/" + usdc.address, FixtureReply::json("[" + pairOf(usdc.address, "1.0") + "]"));
  const TokenFacts stable = reviewer_->facts(usdc, line);
  EXPECT_EQ(stable.price, 1.0);
  EXPECT_EQ(stable.firstTraded, std::nullopt);
  EXPECT_EQ(stable.line, std::nullopt);

  const TokenFacts perp = reviewer_->facts(AssetID{Network::hyperliquid(), "HYPE"}, line);
  EXPECT_EQ(perp.line, std::nullopt);
  EXPECT_EQ(chainReads(), 0U);

  // A plain token with a listed pool is looked up in line: the reads above were skipped.
  reviewer_->facts(AssetID::token(kBase, kToken), line);
  // The control for the zero above: without it, that check would also pass if no asset ever caused
  // a line read.
  EXPECT_GT(chainReads(), 0U);
}

TEST_F(ReviewerFacts, FailingPriceReadLeavesPriceAndCapEmpty) {
  parts_.coins->fail = true;
  // The failed read must not escape as an exception; the symbol still arrives because it does not
  // depend on a price.
  const TokenFacts coin = reviewer_->facts(AssetID::native(kBase), PreTrade::Needs{std::nullopt, true});
  EXPECT_EQ(coin.symbol, "ETH");
  EXPECT_EQ(coin.price, std::nullopt);
  EXPECT_EQ(coin.marketCap, std::nullopt);
  EXPECT_EQ(coin.weekAgo, std::nullopt);
}

TEST_F(ReviewerFacts, CompletesWhileAReviewStageWaitsOnTheNetwork) {
  // The explorer holds every contract question until the test lets it go.
  std::promise<void> release;
  // Shared, because the handler may run for several questions and every run has to wait for the
  // same release.
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  std::atomic<bool> enteredOnce{false};
  parts_.server.handle("/v2/api", [&](const FixtureRequest&) {
    // exchange returns the old value, so just the first request fulfils the promise; a second
    // set_value would throw.
    if (!enteredOnce.exchange(true)) entered.set_value();
    // The limit keeps a failing test from hanging forever.
    released.wait_for(std::chrono::seconds(30));
    return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":"0x"})");
  });
  TxActivity activity;
  activity.network = kBase;
  activity.txID = "0x1";
  activity.net = AssetMap<double>{{AssetID::native(kBase), 1.0}};
  activity.receivedFrom = AssetMap<std::string>{{AssetID::native(kBase), kPool}};
  // launch::async forces a separate thread; a deferred call would not start until get() and
  // nothing would be waiting.
  auto checks = std::async(std::launch::async, [&] { return reviewer_->contractChecks({activity}, {}, true); });
  // Facts may start only once a contract question is really held in the handler, or the test would
  // prove nothing about overlap.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

  auto facts = std::async(std::launch::async, [&] { return reviewer_->facts(AssetID::token(kBase, kToken), {}); });
  const auto status = facts.wait_for(std::chrono::seconds(30));
  // A zero wait just polls. It has to come before the release, after which the checks may finish
  // at any moment.
  const bool checksStillWaiting = checks.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  // Released before the ASSERT, because leaving the test early destroys the async futures, and
  // their destructors block until the tasks end.
  release.set_value();
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_TRUE(checksStillWaiting);
  EXPECT_EQ(facts.get().price, 2.5);
  EXPECT_TRUE(checks.get().empty());
}

// ---- Card reads ---------------------------------------------------------------------

RoundTrip openTrip(const std::string& address, Date opened, double invested) {
  RoundTrip trip;
  trip.asset = AssetID::token(kBase, address);
  trip.openedAt = opened;
  trip.invested = invested;
  trip.held = 100;
  trip.peak = 100;
  // The mark equals the average cost, so the trip shows no gain or loss: 400 invested over 100
  // held gives 4 a unit.
  trip.markPrice = invested / 100;
  return trip;
}

TEST(ReviewerCardReads, BetsFromTheBookReaderAndNoExitWithoutAPrice) {
  ReviewerParts parts;
  parts.server.reply("/tokens/v1/base/" + kToken, FixtureReply::json("[" + pairOf(kToken, "2.5") + "]"));
  const auto reviewer = parts.make();
  const Date now = parts.clock.now();
  const AssetID token = AssetID::token(kBase, kToken);

  struct Case {
    const char* name;
    std::vector<RoundTrip> trips;
  };
  for (const Case& c : {Case{"no trips", {}},
                        Case{"two open positions", {openTrip("0x01", now - 3600, 400), openTrip("0x02", now - 7200, 100)}}}) {
    const auto reads = reviewer->cardReads(token, 250, std::nullopt, c.trips, {}, now);
    auto withBuy = c.trips;
    withBuy.push_back(BookReader::trialPosition(token, 250, now));
    // The expected bets are computed from the same trips by BookAnalysis, so this pins agreement
    // between card and book rather than a fixed number.
    EXPECT_EQ(reads.betsNow, BookAnalysis::make(c.trips, {}, {}, {}, now).effectiveBets) << c.name;
    EXPECT_EQ(reads.betsAfter, BookAnalysis::make(withBuy, {}, {}, {}, now).effectiveBets) << c.name;
    EXPECT_EQ(reads.exitImpact, std::nullopt) << c.name;
  }
  // An empty book is no bet; the planned position alone is one.
  const auto empty = reviewer->cardReads(token, 250, std::nullopt, {}, {}, now);
  // Fixed numbers here catch an error that the comparison above would miss because both sides
  // share it.
  EXPECT_EQ(empty.betsNow, 0.0);
  EXPECT_EQ(empty.betsAfter, 1.0);
}

// ---- Transaction requests -----------------------------------------------------------

TEST(ReviewerRequests, ReadThroughThePublicNodeAndPricedByTheObject) {
  ReviewerParts parts;
  parts.coins->now["coingecko:ethereum"] = 3000;
  parts.settings.nodes.byNetwork["base"] = parts.server.baseURL() + "/rpc";
  const auto reviewer = parts.make();

  const std::string token = "0x9999999999999999999999999999999999999999";
  // swapExactETHForTokens(1,000 tokens, [wrapped ether, token], recipient, deadline) paying
  // 0.5 ETH.
  const auto word = [](std::string_view hex) { return std::string(64 - hex.size(), '0') + std::string(hex); };
  // The selector is the first 4 bytes of the hash, which is 10 characters with the 0x. Each
  // argument is a 32-byte word. The array is stored by offset: 0x80 is 128, just past the four
  // head words, where its length 2 and the two addresses follow.
  const std::string data = Keccak::hexOfText("swapExactETHForTokens(uint256,address[],address,uint256)").substr(0, 10) +
                           word("3635c9adc5dea00000") + word("80") + word("aa") + word("1") + word("2") +
                           word("4200000000000000000000000000000000000006") + word(token.substr(2));
  nlohmann::json call = {
      {"to", "0x4752ba5dbc23f44d87826276bf6fd6b1c372ad24"}, {"data", data}, {"value", "0x6f05b59d3b20000"}};
  nlohmann::json request = {
      {"evm", {{"from", "0x1111111111111111111111111111111111111111"}, {"chainId", "0x2105"}, {"calls", {call}}}}};
  const auto read = reviewer->read(request.dump());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->side, OrderIntent::Side::buy);
  EXPECT_EQ(read->asset, AssetID::token(kBase, token));
  // The value 0x6f05b59d3b20000 is 5 × 10^17 wei, or 0.5 ETH, and at 3000 each that makes 1500.
  EXPECT_DOUBLE_EQ(read->usd.value_or(0), 1500.0);
  // The node the settings name was asked (its failure leaves the call data standing).
  EXPECT_FALSE(parts.server.requests("/rpc").empty());
  EXPECT_FALSE(read->simulated);

  // Text that does not parse, valid JSON of the wrong shape and a long run of blanks must all give
  // nullopt and not an exception.
  for (const std::string& unreadable : {std::string("not json"), std::string("[]"), std::string(40'000, ' ')}) {
    EXPECT_EQ(reviewer->read(unreadable), std::nullopt);
  }
}

}  // namespace reviewer_token_reads_tests
}  // namespace
}  // namespace qx
