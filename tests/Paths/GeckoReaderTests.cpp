// The GeckoTerminal reader: which tokens are looked up, each trip's pool at entry, candle
// windows, and what the budget, the rate limit and the stop flag leave behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Foundation/Http.h"
#include "Paths/PathFixtures.h"

namespace qx {
namespace {

using test::evmAddress;
using test::FixtureReply;
using test::flatRows;
using test::geckoPool;
using test::geckoToken;
using test::json;
using test::PathRig;
using test::tripOf;
using Result = PricePaths::GeckoResult;

const std::string kRateLimit = "the GeckoTerminal rate limit stopped it. Vornacle tries again in the next report.";
constexpr Date kOpen = test::kNow - 86'400;

AssetID eth(int i) { return AssetID::token(Network::ethereum(), evmAddress(i)); }
std::string poolOf(int i) { return evmAddress(0x100000 + i); }

/// Token facts with one pool of no known age, fetched at `at`.
TokenInfo factsWithPool(const std::string& pool, Date at, std::optional<Date> created = std::nullopt) {
  TokenInfo info;
  info.supplyAt = at;
  info.pools = {TokenInfo::Pool{pool, "uniswap", created, 5000.0}};
  return info;
}

/// One trip each in `count` tokens whose known pool answers with candles: one request a token.
std::vector<RoundTrip> tokensWithCandles(PathRig& rig, PricePaths& store, int count) {
  std::map<AssetID, TokenInfo> facts;
  std::vector<RoundTrip> trips;
  for (int i = 1; i <= count; ++i) {
    facts.emplace(eth(i), factsWithPool(poolOf(i), test::kNow));
    trips.push_back(tripOf(eth(i), kOpen, 3600));
    rig.server.reply(PathRig::candlesPath(poolOf(i)), FixtureReply::json(test::candlesReply(flatRows(kOpen - 600, kOpen + 4200, 60))));
  }
  store.seed(facts);
  return trips;
}

std::vector<std::string> tokenRequestChunks(const test::FixtureServer& server) {
  std::vector<std::string> chunks;
  for (const auto& request : server.requests()) {
    const std::string prefix = "/api/v2/networks/eth/tokens/multi/";
    if (request.path.starts_with(prefix)) chunks.push_back(request.path.substr(prefix.size()));
  }
  return chunks;
}

TEST(GeckoReader, NothingToReadMakesNoRequest) {
  PathRig rig;
  auto store = rig.store();
  int calls = 0;
  EXPECT_TRUE(store->readGecko({}, 90, nullptr, [&](int) { ++calls; }).empty());

  const std::vector<RoundTrip> trips{tripOf(AssetID{Network::hyperliquid(), "@107"}, kOpen, 3600),
                                     tripOf(AssetID::token(Network::kraken(), "SOL"), kOpen, 3600),
                                     tripOf(AssetID::native(Network::base()), kOpen, 3600)};
  const auto outcomes = store->readGecko(trips, 90, nullptr, [&](int) { ++calls; });
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& trip : trips) EXPECT_EQ(outcomes.at(trip.id()), Result::missing("not found")) << trip.id();
  EXPECT_TRUE(rig.server.requests().empty());
  EXPECT_EQ(calls, 0);
}

TEST(GeckoReader, TokensAreLookedUpThirtyToARequestAndARefusedChunkIsNotFound) {
  for (int count : {30, 31}) {
    PathRig rig;
    std::vector<RoundTrip> trips;
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i) {
      trips.push_back(tripOf(eth(i), kOpen + i, 3600));
      addresses.push_back(evmAddress(i));
    }
    // The first chunk is refused; the second names the last token's pool.
    const std::vector<std::string> second(addresses.begin() + 30, addresses.end());
    if (!second.empty()) {
      rig.server.reply(PathRig::tokensPath(second),
                       FixtureReply::json(json{{"data", json::array({geckoToken(second[0], {"eth_p"})})},
                                               {"included", json::array({geckoPool("eth_p", poolOf(31), "eth_" + second[0])})}}
                                              .dump()));
      rig.server.reply(PathRig::candlesPath(poolOf(31)), FixtureReply::json(test::candlesReply(flatRows(kOpen, kOpen + 7200, 300))));
    }
    auto store = rig.store();
    const auto outcomes = store->readGecko(trips, 90);

    const auto chunks = tokenRequestChunks(rig.server);
    ASSERT_EQ(chunks.size(), count == 30 ? 1u : 2u);
    EXPECT_EQ(std::count(chunks[0].begin(), chunks[0].end(), ',') + 1, 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(outcomes.at(trips[i].id()), Result::missing("not found"));
    if (count == 31) {
      EXPECT_EQ(chunks[1], evmAddress(31));
      const auto& last = outcomes.at(trips[30].id());
      EXPECT_EQ(last.kind, Result::Case::samples);
      EXPECT_FALSE(last.samples.empty());
      EXPECT_EQ(store->pools().at(eth(31).priceKey()),
                (PricePaths::PoolList{test::kNow, {{poolOf(31), std::nullopt, 1000}}, false}));
    }
  }
}

TEST(GeckoReader, SeedingKeepsTheNewerListOfEveryTokenWhateverTheKeysAroundIt) {
  // The second seeding's tokens lie before, between and after those held, on two networks
  // whose keys sort apart from their order as assets, and one network Gecko does not serve.
  const auto base = [](int i) { return AssetID::token(Network::base(), evmAddress(i)); };
  const auto venue = AssetID::token(Network::kraken(), "SOL");
  PathRig rig;
  auto store = rig.store();
  store->seed({{eth(3), factsWithPool(poolOf(3), 100)},
               {eth(5), factsWithPool(poolOf(5), 100)},
               {base(4), factsWithPool(poolOf(40), 100)}});
  const auto ageOf = [&](int pool) { return factsWithPool(poolOf(pool), 0); };
  struct Seeded {
    AssetID asset;
    Date at;
    int pool;
  };
  const std::vector<Seeded> second{
      {eth(1), 50, 1},  {eth(2), 300, 2}, {eth(3), 200, 33}, {eth(4), 100, 4}, {eth(5), 50, 55},
      {eth(9), 10, 9},  {base(1), 20, 10}, {base(4), 100, 44}, {base(7), 30, 70}, {venue, 100, 80},
  };
  std::map<AssetID, TokenInfo> facts;
  for (const auto& one : second) {
    TokenInfo info = ageOf(one.pool);
    info.supplyAt = one.at;
    facts.emplace(one.asset, info);
  }
  store->seed(facts);

  // Per token: the stamp and pool kept (the earlier list wins a tie).
  const std::vector<std::tuple<AssetID, Date, int>> expected{
      {eth(1), 50, 1},  {eth(2), 300, 2},  {eth(3), 200, 33}, {eth(4), 100, 4},  {eth(5), 100, 5},
      {eth(9), 10, 9},  {base(1), 20, 10}, {base(4), 100, 40}, {base(7), 30, 70},
  };
  const auto held = store->pools();
  EXPECT_EQ(held.size(), expected.size());
  for (const auto& [asset, at, pool] : expected) {
    const auto found = held.find(asset.priceKey());
    ASSERT_NE(found, held.end()) << asset.priceKey();
    EXPECT_EQ(found->second.fetchedAt, at) << asset.priceKey();
    ASSERT_EQ(found->second.pools.size(), 1u) << asset.priceKey();
    EXPECT_EQ(found->second.pools.front().address, poolOf(pool)) << asset.priceKey();
  }
}

TEST(GeckoReader, AListFetchedAtOrAfterEveryOpeningIsNotLookedUpAgain) {
  for (double later : {0.0, 1.0}) {
    PathRig rig;
    rig.server.reply(PathRig::candlesPath(poolOf(1)), FixtureReply::json(test::candlesReply(flatRows(kOpen, kOpen + 7200, 300))));
    auto store = rig.store();
    store->seed({{eth(1), factsWithPool(poolOf(1), kOpen)}});
    store->readGecko({tripOf(eth(1), kOpen - 600, 3600), tripOf(eth(1), kOpen + later, 3600)}, 90);
    EXPECT_EQ(tokenRequestChunks(rig.server).size(), later > 0 ? 1u : 0u) << later;
  }
}

TEST(GeckoReader, PoolAtEntryIsTheMostLiquidPoolCreatedByTheBuy) {
  const Date ten = 1'700'035'200;  // 10:00 UTC
  const PricePaths::PoolList list{0, {{"early", ten, 5000}, {"late", ten + 3600, 9000}}, false};
  const auto at = [&](const PricePaths::PoolList& pools, Date open) {
    const auto pool = PricePaths::poolAtEntry(pools, tripOf(eth(1), open, 600));
    return pool ? pool->address : std::string("none");
  };
  EXPECT_EQ(at(list, ten + 1800), "early");
  EXPECT_EQ(at(list, ten + 3600), "late");
  EXPECT_EQ(at(list, ten - 1), "none");
  EXPECT_EQ(at({0, {{"first", ten, 7000}, {"second", ten, 7000}}, false}, ten), "first");
  EXPECT_EQ(at({0, {{"dated", ten, 7000}, {"undated", std::nullopt, 1}}, false}, ten - 1), "undated");
}

TEST(GeckoReader, AnIncompleteListWithoutAPoolAtEntryIsCompletedOnce) {
  struct Case {
    const char* name;
    std::vector<json> pools;
    Result::Case kind;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"an older pool in the list", {geckoPool("eth_old", poolOf(2), "eth_" + evmAddress(1), "2023-11-13T21:13:20Z")}, Result::Case::samples, ""},
      {"only newer pools", {geckoPool("eth_new", poolOf(3), "eth_" + evmAddress(1), "2023-11-14T21:13:20Z")}, Result::Case::missing, "no pool at entry"},
      {"no pools", {}, Result::Case::missing, "not found"},
  };
  for (const auto& c : cases) {
    PathRig rig;
    rig.server.reply(PathRig::poolListPath(evmAddress(1)), FixtureReply::json(json{{"data", c.pools}}.dump()));
    rig.server.reply(PathRig::candlesPath(poolOf(2)), FixtureReply::json(test::candlesReply(flatRows(kOpen - 3600, kOpen + 7200, 300))));
    auto store = rig.store();
    // The facts know only a pool created an hour after the buy.
    store->seed({{eth(1), factsWithPool(poolOf(1), test::kNow, kOpen + 3600)}});
    const std::vector<RoundTrip> trips{tripOf(eth(1), kOpen, 3600), tripOf(eth(1), kOpen + 60, 3600)};
    const auto outcomes = store->readGecko(trips, 90);

    EXPECT_EQ(rig.server.requests(PathRig::poolListPath(evmAddress(1))).size(), 1u) << c.name;
    EXPECT_TRUE(store->pools().at(eth(1).priceKey()).complete) << c.name;
    for (const auto& trip : trips) {
      EXPECT_EQ(outcomes.at(trip.id()).kind, c.kind) << c.name;
      EXPECT_EQ(outcomes.at(trip.id()).reason, c.reason) << c.name;
    }
  }
}

TEST(GeckoReader, WindowsHoldFewerThanNineHundredNinetyNinePeriods) {
  const std::vector<RoundTrip> trips{tripOf(eth(1), 60'000, 600), tripOf(eth(1), 0, 600), tripOf(eth(1), 30'000, 600)};
  const auto windows = PricePaths::windows(trips, 1000, 60);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].start, -120);
  EXPECT_EQ(windows[0].end, 30'720);
  ASSERT_EQ(windows[0].trips.size(), 2u);
  EXPECT_EQ(windows[0].trips[0].openedAt, 0);
  EXPECT_EQ(windows[0].trips[1].openedAt, 30'000);
  EXPECT_EQ(windows[1].start, 59'880);
  EXPECT_EQ(windows[1].end, 60'720);
  EXPECT_EQ(windows[1].period, 60);

  // A single trip longer than the rows still makes a window of its own.
  EXPECT_EQ(PricePaths::windows({tripOf(eth(1), 0, 90'000)}, 1000, 60).size(), 1u);
}

TEST(GeckoReader, EachTripKeepsTheCandlesWithinTwoPeriodsOfItsHold) {
  PathRig rig;
  // One window for both trips (step 300): one request; the reply covers only the second.
  rig.server.reply(PathRig::candlesPath(poolOf(1)),
                   FixtureReply::json(test::candlesReply(flatRows(kOpen + 20'000, kOpen + 27'000, 300))));
  auto store = rig.store();
  store->seed({{eth(1), factsWithPool(poolOf(1), test::kNow)}});
  const std::vector<RoundTrip> trips{tripOf(eth(1), kOpen, 7200), tripOf(eth(1), kOpen + 20'000, 7200)};
  const auto outcomes = store->readGecko(trips, 90);
  EXPECT_EQ(rig.server.requests(PathRig::candlesPath(poolOf(1))).size(), 1u);
  EXPECT_EQ(outcomes.at(trips[0].id()), Result::found({}));
  const auto& second = outcomes.at(trips[1].id());
  ASSERT_FALSE(second.samples.empty());
  EXPECT_GE(second.samples.front().time, kOpen + 20'000 - 600);
  EXPECT_LE(second.samples.back().time, kOpen + 27'200 + 600);
}

TEST(GeckoReader, WhenTheBudgetRunsOutNothingMoreIsAsked) {
  PathRig rig;
  auto store = rig.store();
  const auto trips = tokensWithCandles(rig, *store, 5);
  std::vector<int> done;
  // Starts at 1000, 1001 and 1002; the fourth would start at 1003, past the deadline.
  const auto outcomes = store->readGecko(trips, 2.5, nullptr, [&](int count) { done.push_back(count); });
  EXPECT_EQ(rig.server.requests().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(outcomes.at(trips[i].id()).kind, Result::Case::samples);
  for (int i = 3; i < 5; ++i) EXPECT_EQ(outcomes.at(trips[i].id()), Result::notReached(kRateLimit));
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 3, 3}));
}

TEST(GeckoReader, AStopFlagRaisedDuringTheRunEndsItAsTheRateLimitDoes) {
  PathRig rig;
  auto store = rig.store();
  const auto trips = tokensWithCandles(rig, *store, 3);
  const auto stop = ReadStop::make();
  const auto outcomes = store->readGecko(trips, 90, stop, [&](int) { stop->stop(); });
  EXPECT_EQ(rig.server.requests().size(), 1u);
  EXPECT_EQ(outcomes.at(trips[0].id()).kind, Result::Case::samples);
  EXPECT_EQ(outcomes.at(trips[1].id()), Result::notReached(kRateLimit));
  EXPECT_EQ(outcomes.at(trips[2].id()), Result::notReached(kRateLimit));
}

/// A client that gets no reply: every request fails with one transport failure, and is counted.
class NoReply final : public HttpClient {
 public:
  explicit NoReply(TransportFailure failure) : failure_(failure) {}
  HttpResponse send(const HttpRequest&, std::stop_token) const override {
    ++calls_;
    throw TransportError(failure_);
  }
  int calls() const { return calls_; }

 private:
  TransportFailure failure_;
  mutable std::atomic<int> calls_{0};
};

TEST(GeckoReader, AnAPIThatCannotBeReachedEndsTheRunAtItsFirstRequest) {
  // Three token look-ups (31 tokens of Ethereum, one of Base) and three candle requests of
  // tokens whose pools are known: six requests a second apart when each one gets through.
  std::vector<RoundTrip> trips;
  for (int i = 1; i <= 31; ++i) trips.push_back(tripOf(eth(i), kOpen + i, 3600));
  trips.push_back(tripOf(AssetID::token(Network::base(), evmAddress(7)), kOpen, 3600));
  std::map<AssetID, TokenInfo> facts;
  for (int i = 40; i < 43; ++i) {
    facts.emplace(eth(i), factsWithPool(poolOf(i), test::kNow));
    trips.push_back(tripOf(eth(i), kOpen, 3600));
  }
  struct Run {
    TransportFailure failure;
    int calls;
    std::vector<double> waits;
  };
  const std::vector<Run> runs{
      {TransportFailure::cannotConnectToHost, 1, {}},
      {TransportFailure::cannotFindHost, 1, {}},
      {TransportFailure::notConnectedToInternet, 1, {}},
      // An API that was there but did not finish answering is asked again, at its pace.
      {TransportFailure::timedOut, 6, {1, 1, 1, 1, 1}},
      {TransportFailure::networkConnectionLost, 6, {1, 1, 1, 1, 1}},
  };
  for (const auto& run : runs) {
    const std::string name(toText(run.failure));
    PathRig rig;
    const auto client = std::make_shared<NoReply>(run.failure);
    PricePaths store(std::nullopt, client, {"http://127.0.0.1:9", "http://127.0.0.1:9/info"}, rig.clock, &rig.monotonic,
                     rig.sleeper);
    store.seed(facts);
    std::vector<int> done;
    const auto outcomes = store.readGecko(trips, 90, nullptr, [&](int count) { done.push_back(count); });
    EXPECT_EQ(client->calls(), run.calls) << name;
    EXPECT_EQ(rig.sleeper.waits(), run.waits) << name;
    // Every trip is left for the next review, as one whose request got no reply.
    ASSERT_EQ(outcomes.size(), trips.size()) << name;
    for (const auto& trip : trips) EXPECT_EQ(outcomes.at(trip.id()), Result::notReached(std::string(kAPISilent))) << name;
    EXPECT_EQ(done, std::vector<int>(35, 0)) << name;

    // The next run, at once, asks again without waiting on the request that reached nothing.
    rig.sleeper.clear();
    store.readGecko(trips, 90);
    if (run.waits.empty()) {
      EXPECT_EQ(client->calls(), 2) << name;
      EXPECT_TRUE(rig.sleeper.waits().empty()) << name;
    }
  }
}

TEST(GeckoReader, ARefusedPortEndsTheRunWithNoPause) {
  // The same over the program's own client: nothing listens on the port any more.
  std::string closed;
  {
    test::FixtureServer gone;
    closed = gone.baseURL();
  }
  PathRig rig;
  PricePaths store(std::nullopt, HttpClient::make(), {closed, closed + "/info"}, rig.clock, &rig.monotonic, rig.sleeper);
  std::vector<RoundTrip> trips;
  for (int i = 1; i <= 90; ++i) trips.push_back(tripOf(eth(i), kOpen + i, 3600));
  const auto outcomes = store.readGecko(trips, 90);
  EXPECT_TRUE(rig.sleeper.waits().empty());
  EXPECT_EQ(rig.monotonic.now(), 1000);
  for (const auto& trip : trips) EXPECT_EQ(outcomes.at(trip.id()), Result::notReached(std::string(kAPISilent)));
}

}  // namespace
}  // namespace qx
