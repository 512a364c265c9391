// Reading samples for trips: Hyperliquid candles, coin feed series, GeckoTerminal outcomes,
// and a whole load from the network to the cache file.

#include <gtest/gtest.h>

#include <limits>

#include "Foundation/AtomicFile.h"
#include "Paths/PathFixtures.h"
#include "Prices/PriceFixtures.h"

namespace qx {
namespace {
namespace price_path_fetch_tests {  // the file's own names, apart from its folder's in the unity build

using test::evmAddress;
using test::FixtureReply;
using test::json;
using test::kNow;
using test::PathRig;
using test::tripOf;
using Entry = PricePaths::Entry;

// A day before the rig's fixed clock. The longest hold fetched in these tests is 30,000 seconds,
// so each trip opened here has closed well before now.
constexpr Date kOpen = kNow - 86'400;

AssetID eth(int i) { return AssetID::token(Network::ethereum(), evmAddress(i)); }
AssetID hyperliquid(const std::string& coin) { return AssetID{Network::hyperliquid(), coin}; }

// The close travels as text, as the tests' replies need: a case can then pass "x1.2" or "n/a" and
// see what the reader does with a close that is not a number.
json candle(std::int64_t ms, const std::string& close) { return {{"t", ms}, {"T", ms + 59'999}, {"o", close}, {"c", close}, {"n", 3}}; }

TEST(PricePathFetch, IntervalsAndStepsFollowTheHold) {
  // Both limits belong to the finer interval: six hours exactly still reads minutes, and three
  // days exactly still reads quarter hours.
  const std::vector<std::tuple<double, std::string, double>> intervals{
      {21'600, "1m", 60}, {21'601, "15m", 900}, {259'200, "15m", 900}, {259'201, "1h", 3600}};
  for (const auto& [hold, name, period] : intervals) {
    const auto [text, seconds] = PricePaths::candleInterval(hold);
    EXPECT_EQ(text, name) << hold;
    EXPECT_EQ(seconds, period) << hold;
  }
  // The step is the largest listed size that fits twenty times into the hold, and at least 60. A
  // hold of 6000 gives 6000 / 20 = 300, while 5999 gives 299.95 and stays at 60; 1199 would give
  // less than a minute and is held at 60.
  const std::vector<std::pair<double, double>> steps{{1200, 60},    {1199, 60},       {5999, 60},        {6000, 300},
                                                     {18'000, 900}, {72'000, 3600},   {288'000, 14'400}, {864'000, 43'200},
                                                     {1'727'999, 43'200}, {1'728'000, 86'400}};
  for (const auto& [hold, step] : steps) EXPECT_EQ(PricePaths::sampleStep(hold), step) << hold;
}

TEST(PricePathFetch, HyperliquidTripsAskForCandlesAroundTheHold) {
  PathRig rig;
  const auto trip = tripOf(hyperliquid("@107"), kOpen, 600);
  // Widened to 64 bits before the multiplication, because the time in milliseconds is about 1.7e12
  // and does not fit 32 bits.
  const std::int64_t open = static_cast<std::int64_t>(kOpen) * 1000;
  // Out of order, one close that is not a number, two candles at one time.
  rig.server.reply("/info", FixtureReply::json(json::array({candle(open + 120'000, "1.3"), candle(open, "1.0"),
                                                            candle(open + 60'000, "x1.2"), candle(open + 120'000, "1.4")})
                                                   .dump()));
  auto store = rig.store();
  test::FakeCoins coins;
  // A budget of 0 does not hold this request back: fetch still asks for the candles once. The
  // window is one candle period wider than the hold on both sides, so a 600-second hold ends at
  // open + 600,000 + 60,000 milliseconds.
  store->fetch({trip}, coins, 0);

  const auto requests = rig.server.requests("/info");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(json::parse(requests[0].body),
            (json{{"type", "candleSnapshot"},
                  {"req", {{"coin", "@107"}, {"interval", "1m"}, {"startTime", open - 60'000}, {"endTime", open + 660'000}}}}));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  // Samples come out in time order, the unreadable close is dropped without losing the rest, and
  // the two candles at 120 seconds both stay in the order of the reply. The entry also carries the
  // close it was read for, which a later load compares with the trip's.
  EXPECT_EQ(store->entries().at(trip.id()),
            (Entry{kOpen + 600, kNow, PricePaths::Source::hyperliquid, 60,
                   {{kOpen, 1.0}, {kOpen + 120, 1.3}, {kOpen + 120, 1.4}}, std::nullopt}));
}

// Separates two kinds of nothing. An array without a usable close is an answer and becomes an
// entry with a note; an HTTP error or a body that is not an array leaves no entry, only a reason
// for this run, so the trip still counts as unread.
TEST(PricePathFetch, HyperliquidWithoutCandlesIsCachedButWithoutAnAnswerIsReadAgain) {
  struct Reply {
    const char* name;
    FixtureReply reply;
    std::optional<std::string> note;    // the cached entry's note
    std::optional<std::string> reason;  // or the run's reason
  };
  const std::vector<Reply> replies{
      {"no usable close", FixtureReply::json(json::array({candle(1000, "n/a"), candle(2000, "")}).dump()), "no candles", std::nullopt},
      {"an empty reply", FixtureReply::json("[]"), "no candles", std::nullopt},
      {"a server error", FixtureReply::json("{}", 500), std::nullopt, "the price API did not reply"},
      {"a reply that does not read", FixtureReply::json(R"({"error": "busy"})"), std::nullopt, "the price API did not reply"},
  };
  for (const auto& [name, reply, note, reason] : replies) {
    PathRig rig;
    rig.server.reply("/info", reply);
    const auto trip = tripOf(hyperliquid("PURR/USDC"), kOpen, 30'000);
    auto store = rig.store();
    test::FakeCoins coins;
    store->fetch({trip}, coins, 90);
    EXPECT_EQ(json::parse(rig.server.requests()[0].body)["req"]["interval"], "15m") << name;
    if (note) {
      // The source and period are kept even with no samples: 30,000 seconds lies between 21,600
      // and 259,200, hence quarter hours and a period of 900.
      EXPECT_EQ(store->entries().at(trip.id()), (Entry{kOpen + 30'000, kNow, PricePaths::Source::hyperliquid, 900, {}, note}))
          << name;
      EXPECT_EQ(store->describe(trip), *note) << name;
    } else {
      EXPECT_TRUE(store->entries().empty()) << name;
      EXPECT_EQ(store->describe(trip), *reason) << name;
    }
  }
}

TEST(PricePathFetch, CoinTripsTakeTheFeedSeries) {
  PathRig rig;
  const auto coin = tripOf(AssetID::native(Network::base()), kOpen, 7200);
  const auto empty = tripOf(AssetID::native(Network::solana()), kOpen, 7200);
  test::FakeCoins coins;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One bad price and one bad time, since either alone must drop the sample. The JSON library
  // writes a number that is not finite as null, which would not read back as a number.
  coins.samples = {{kOpen + 600, 2001}, {kOpen, 2000}, {kOpen + 900, nan}, {inf, 2002}};
  auto store = rig.store(rig.file());
  store->fetch({coin}, coins, 90);
  coins.samples.clear();
  store->fetch({empty}, coins, 90);

  // The series is read from a step before the open to a step after the close; what is not a
  // finite number is left out, so the cache still saves.
  EXPECT_EQ(store->entries().at(coin.id()),
            (Entry{kOpen + 7200, kNow, PricePaths::Source::chainlink, 300, {{kOpen, 2000}, {kOpen + 600, 2001}}, std::nullopt}));
  EXPECT_EQ(store->entries().at(empty.id()).note, "no price before the coin's first Chainlink round");
  store->save();
  EXPECT_EQ(rig.store(rig.file())->entries(), store->entries());

  // A feed that fails keeps the earlier entry and gives the run's reason.
  coins.fail = true;
  // Moving the clock makes the next check telling: had the failed read replaced the entry, its
  // fetchedAt would be kNow + 3600. The count of three series also shows that fetch asks again for
  // a trip that already has an entry.
  rig.clock.advance(3600);
  store->fetch({coin}, coins, 90);
  EXPECT_EQ(store->entries().at(coin.id()).fetchedAt, kNow);
  EXPECT_EQ(store->unfetched().at(coin.id()), "the chain did not reply");
  EXPECT_EQ(coins.seriesAsked, 3);
  // Neither pass reports progress or wakes the pool reader.
  EXPECT_TRUE(rig.server.requests().empty());
}

TEST(PricePathFetch, PoolReaderOutcomesBecomeEntriesOrReasons) {
  PathRig rig;
  const auto withSamples = tripOf(eth(1), kOpen, 7200);
  const auto quiet = tripOf(eth(2), kOpen, 7200);
  const auto refused = tripOf(eth(3), kOpen, 7200);
  const auto failed = tripOf(eth(4), kOpen, 7200);
  TokenInfo facts;
  facts.supplyAt = kNow;
  std::map<AssetID, TokenInfo> seeded;
  for (int i = 1; i <= 4; ++i) {
    // Seeding one pool for each token lets the reader go straight to candles; no reply for a token
    // or pool lookup is set up here.
    facts.pools = {{evmAddress(0xb0 + i), "uniswap", std::nullopt, 1.0}};
    seeded.emplace(eth(i), facts);
  }
  // Candles of a minute while the trips' step is 300 seconds.
  rig.server.reply(PathRig::candlesPath(evmAddress(0xb1), "minute"),
                   FixtureReply::json(test::candlesReply(test::flatRows(kOpen, kOpen + 7200, 60))));
  rig.server.reply(PathRig::candlesPath(evmAddress(0xb2), "minute"), FixtureReply::json(test::candlesReply({})));
  rig.server.reply(PathRig::candlesPath(evmAddress(0xb3), "minute"), FixtureReply::json("{}", 404));
  rig.server.reply(PathRig::candlesPath(evmAddress(0xb4), "minute"), FixtureReply::json("<html></html>", 502));
  auto store = rig.store();
  store->seed(seeded);
  test::FakeCoins coins;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> meanwhile;
  // The callback runs with the store free: asking it something there does not wait.
  store->fetch({withSamples, quiet, refused, failed}, coins, 90, nullptr, [&](int done, int total) {
    progress.emplace_back(done, total);
    meanwhile.push_back(store->describe(quiet));
  });

  const auto entries = store->entries();
  EXPECT_EQ(entries.at(withSamples.id()).source, PricePaths::Source::geckoterminal);
  // The period is the trip's step, 7200 / 20 = 360 rounded down to 300, and not the candles'
  // minute. The samples are not thinned to that step: 121 candle rows leave 126 samples.
  EXPECT_EQ(entries.at(withSamples.id()).period, 300);
  EXPECT_EQ(entries.at(withSamples.id()).samples.size(), 126u);
  EXPECT_EQ(entries.at(quiet.id()), (Entry{kOpen + 7200, kNow, std::nullopt, std::nullopt, {}, "no trades in its pool at the time of the trade"}));
  EXPECT_EQ(entries.at(refused.id()), (Entry{kOpen + 7200, kNow, std::nullopt, std::nullopt, {}, "not found"}));
  EXPECT_FALSE(entries.contains(failed.id()));
  EXPECT_EQ(store->unfetched().at(failed.id()), "the price API did not reply");
  // There is one call before the first trip and one after each trip. The failed trip still causes
  // a call but does not raise the count, so 3 of 4 appears twice.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {3, 4}}));
  // Even at the last call, when the quiet trip has been counted as done, it is still "not read":
  // results reach the store's entries only after the callbacks.
  EXPECT_EQ(meanwhile, std::vector<std::string>(5, "not read"));
}

TEST(PricePathFetch, ALoadReadsSavesAndServesThePaths) {
  test::LocaleScope locale;
  PathRig rig;
  const auto trip = tripOf(eth(1), kOpen, 7200);
  const auto coin = tripOf(AssetID::native(Network::ethereum()), kOpen, 7200);
  // The token names its pool by id, and the included pool object turns that id into the address
  // used for candles. Both ids must match, or the load would not get to the candle path set up
  // below.
  rig.server.reply(PathRig::tokensPath({evmAddress(1)}),
                   FixtureReply::json(json{{"data", json::array({test::geckoToken(evmAddress(1), {"eth_p"})})},
                                           {"included", json::array({test::geckoPool("eth_p", evmAddress(0xc1), "eth_" + evmAddress(1))})}}
                                          .dump()));
  // Prices rising from 1 to 1.2 over the hold, as the fills did.
  std::vector<std::vector<double>> rows;
  for (Date t = kOpen - 600; t <= kOpen + 7800; t += 300) {
    const double price = 1 + 0.2 * (t - kOpen) / 7200;
    rows.push_back({t, price, price, price, price, 1});
  }
  rig.server.reply(PathRig::candlesPath(evmAddress(0xc1)), FixtureReply::json(test::candlesReply(rows)));
  test::FakeCoins coins;
  coins.samples = test::linearSamples(coin, 300);
  auto store = rig.store(rig.file());
  const auto loaded = store->load(std::vector<RoundTrip>{trip, coin}, coins, PricePaths::geckoBudget);

  EXPECT_EQ(loaded.pending, 0);
  ASSERT_EQ(loaded.paths.size(), 2u);
  EXPECT_EQ(loaded.paths.at(trip.id()).returns.front(), 0);
  // Compared exactly. In doubles 1.2 - 1 misses 0.2 by about 5e-17, while (120 - 100) / 100 gives
  // it, so a change in how returns are computed can fail here.
  EXPECT_EQ(loaded.paths.at(trip.id()).returns.back(), 0.2);
  EXPECT_EQ(store->describe(trip), "GeckoTerminal, 25 samples at intervals of 5 minutes");
  // No save is called in this test: load itself has written the entries and the pool list, and a
  // second store finds them in the file.
  EXPECT_EQ(rig.store(rig.file())->entries(), store->entries());
  EXPECT_TRUE(rig.store(rig.file())->pools().contains(eth(1).priceKey()));
}

}  // namespace price_path_fetch_tests
}  // namespace
}  // namespace qx
