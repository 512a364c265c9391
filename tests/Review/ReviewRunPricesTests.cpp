// The pricing stage of a review run: fees, current prices, names, supplies, and the order of
// the progress reports from the wallet reads to the end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stop_token>

#include "Review/RunFixtures.h"

namespace qx {
namespace {
namespace review_run_prices_tests {  // the file's own names, apart from its folder's in the unity build

using test::Engine;
using test::FixtureReply;
using test::FixtureRequest;
using test::history;
using test::movement;
using test::Reports;
using test::wallet;

const std::string kA = "0x00000000000000000000000000000000000000aa";
const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
constexpr Date kDay = 86'400;

std::string key(const Network& network, const std::string& address) { return network.id() + "|" + address; }

Movement swap(const Network& network, const std::string& tx, Date at, double native, double tokens,
              bool named = true) {
  Movement made = movement(network, kA, tx, at, {{"native", native}, {kToken, tokens}});
  made.fee = 0.0001;
  if (named) made.symbols[kToken] = "PEPE";
  return made;
}

/// A wallet that bought the token 3 days ago and, unless `open`, sold it 2 days ago.
void trade(Engine& engine, const Network& network, bool open, bool named = true) {
  const Date now = engine.clock.now();
  std::vector<Movement> moves{swap(network, "0x01", now - 3 * kDay, -1, 1000, named)};
  if (!open) moves.push_back(swap(network, "0x02", now - 2 * kDay, 2, -1000, named));
  engine.scripted->answers[key(network, kA)].result = history(std::move(moves));
  engine.coins->past["coingecko:ethereum"] = 2000;
}

TEST(ReviewRunPrices, ACurrentPriceFailureEndsTheRunOnlyWithAnOpenPosition) {
  for (const bool open : {false, true}) {
    Engine engine;
    trade(engine, Network::ethereum(), open);
    engine.coins->failNow = true;
    const std::vector<Wallet> wallets{wallet(kA, {Network::ethereum()})};
    if (open) {
      EXPECT_THROW(engine.reviewer->review(wallets, engine.request()), std::runtime_error);
    } else {
      const Review review = engine.reviewer->review(wallets, engine.request());
      ASSERT_EQ(review.trips.size(), 1u);
      EXPECT_TRUE(review.trips[0].isClosed());
      EXPECT_DOUBLE_EQ(review.trips[0].costOfSold, 2000);
    }
  }
}

TEST(ReviewRunPrices, APastPriceFailureEndsTheRun) {
  Engine engine;
  trade(engine, Network::ethereum(), false);
  engine.coins->failPast = true;
  EXPECT_THROW(engine.reviewer->review({wallet(kA, {Network::ethereum()})}, engine.request()), std::runtime_error);
}

std::vector<ReviewProgress::Step> steps(const Reports& reports) {
  std::vector<ReviewProgress::Step> out;
  for (const auto& report : reports.seen) {
    if (out.empty() || !(out.back() == report.step)) out.push_back(report.step);
  }
  return out;
}

TEST(ReviewRunPrices, TheStepsOfARunComeInOrder) {
  using P = ReviewProgress;
  {
    // No transactions: no fees, names or price-history counts.
    Engine engine;
    Reports reports;
    engine.reviewer->review({wallet(kA, {Network::base()})}, engine.request(), reports.handler());
    EXPECT_EQ(steps(reports), (std::vector<P::Step>{P::Reading{}, P::Matching{}, P::Pricing{0}, P::Context{},
                                                    P::TokenAges{}, P::Paths{0, 0, 0}, P::Market{}, P::Checking{},
                                                    P::Testing{}}));
  }
  {
    // A full run on a rollup with an unnamed token: the fees of both swaps are read, the
    // token is named, one trade's history is wanted and the loader's counts follow.
    Engine engine;
    trade(engine, Network::base(), false, false);
    Reports reports;
    engine.reviewer->review({wallet(kA, {Network::base()})}, engine.request(90), reports.handler());
    EXPECT_EQ(steps(reports),
              (std::vector<P::Step>{P::Reading{}, P::Matching{}, P::Fees{2}, P::Pricing{2}, P::Naming{1}, P::Context{},
                                    P::TokenAges{}, P::Paths{1, 0, 0}, P::Paths{1, 0, 1}, P::Paths{1, 1, 1},
                                    P::Market{}, P::Checking{}, P::Testing{}}));
    // The receipts were asked of the explorer.
    EXPECT_FALSE(engine.server.requests("/v2/api").empty());
  }
  {
    // The same in a quick run: no fee is read and no fees step is reported.
    Engine engine;
    trade(engine, Network::base(), false);
    Reports reports;
    engine.reviewer->review({wallet(kA, {Network::base()})}, engine.request(0), reports.handler());
    EXPECT_EQ(steps(reports), (std::vector<P::Step>{P::Reading{}, P::Matching{}, P::Pricing{2}, P::Context{},
                                                    P::TokenAges{}, P::Paths{1, 0, 0}, P::Market{}, P::Checking{},
                                                    P::Testing{}}));
    EXPECT_TRUE(engine.server.requests("/v2/api").empty());
  }
}

TEST(ReviewRunPrices, TheRunsCancellationReachesTheFirstPoolPricing) {
  struct Asked {
    std::mutex mutex;
    std::vector<Date> times;
    std::stop_source cancel;
    bool cancelInside = false;
  };
  const auto run = [](double pathBudget, bool cancelInside) {
    auto asked = std::make_shared<Asked>();
    asked->cancelInside = cancelInside;
    Engine engine(true, [asked](const AssetID&, Date at) {
      std::lock_guard lock(asked->mutex);
      asked->times.push_back(at);
      if (asked->cancelInside) asked->cancel.request_stop();
      return std::optional<double>(0.002);
    });
    const Date now = engine.clock.now();
    // A token that came in by a transfer is priced from its pools with the transactions.
    engine.scripted->answers[key(Network::ethereum(), kA)].result =
        history({movement(Network::ethereum(), kA, "0x01", now - 3 * kDay, {{kToken, 1000}}, false)});
    engine.coins->past["coingecko:ethereum"] = 2000;
    bool cancelled = false;
    try {
      engine.reviewer->review({wallet(kA, {Network::ethereum()})}, engine.request(pathBudget), {},
                              asked->cancel.get_token());
    } catch (const TransportError& error) {
      cancelled = error.failure() == TransportFailure::cancelled;
    }
    return std::make_pair(asked->times, cancelled);
  };

  // The first pricing runs in a quick run too, and the run's cancellation ends the run
  // right after it.
  EXPECT_FALSE(run(0, false).first.empty());
  EXPECT_TRUE(run(0, true).second);
  // Without the cancellation the run goes on.
  EXPECT_FALSE(run(0, false).second);
}

/// 30 scored trips in 30 tokens, token i opened i hours after the first.
std::vector<RoundTrip> scoredTrips(Date start) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 30; ++i) {
    RoundTrip trip;
    char address[43];
    std::snprintf(address, sizeof address, "0x%040d", i + 1);
    trip.asset = AssetID::token(Network::ethereum(), address);
    trip.openedAt = start + i * 3600;
    trip.closedAt = trip.openedAt + 600;
    trip.costOfSold = 10;
    trip.peak = 100;
    trips.push_back(std::move(trip));
  }
  return trips;
}

TEST(ReviewRunPrices, SuppliesOfTheNewest25AreReadAndMissesRemembered) {
  Engine engine(false);
  std::vector<std::string> asked;
  std::mutex mutex;
  engine.server.handle("/v2/api", [&](const FixtureRequest& request) {
    if (request.param("action") != "eth_call") return FixtureReply::json("{}", 404);
    const std::string to = request.param("to");
    {
      std::lock_guard lock(mutex);
      if (request.param("data") == "0x18160ddd") asked.push_back(to);
    }
    // Tokens with an even last digit answer 1,000,000 whole tokens of 18 decimals.
    const int last = to.back() - '0';
    if (last % 2 == 1) {
      return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})");
    }
    const std::string value = request.param("data") == "0x18160ddd" ? "0xd3c21bcecceda1000000" : "0x12";
    return FixtureReply::json(nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", value}}.dump());
  });

  const auto supplies = [&](double pathBudget) {
    asked.clear();
    ReviewRun run(*engine.reviewer, {wallet(kA, {Network::ethereum()})}, engine.request(pathBudget), {}, {});
    run.ledger.trips = scoredTrips(engine.clock.now() - 10 * kDay);
    run.addAgesAndSupplies();
    return run;
  };

  supplies(0);
  EXPECT_TRUE(asked.empty());  // a quick run reads no supply

  const ReviewRun first = supplies(90);
  ASSERT_EQ(asked.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(asked[static_cast<std::size_t>(i)], first.ledger.trips[29 - static_cast<std::size_t>(i)].asset.address);
  const auto misses = engine.reviewer->supplyMissesNow();
  EXPECT_EQ(misses.size(), 12u);  // the odd last digits among the newest 25
  // A supply read is kept with the token's information.
  const AssetID& newest = first.ledger.trips[29].asset;
  ASSERT_EQ(newest.address.back(), '0');
  ASSERT_TRUE(first.tokenInfos.contains(newest));
  EXPECT_DOUBLE_EQ(first.tokenInfos.at(newest).supply.value_or(0), 1e6);

  supplies(90);
  // Only the five older tokens are left: the others are known or remembered as misses.
  ASSERT_EQ(asked.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(asked[static_cast<std::size_t>(i)], first.ledger.trips[4 - static_cast<std::size_t>(i)].asset.address);
}

}  // namespace review_run_prices_tests
}  // namespace
}  // namespace qx
