// How the price book reads: coin prices, Hyperliquid candles and mid prices, current prices.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Prices/PriceFixtures.h"
#include "Venues/InfoServer.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace price_readings_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::ethToken;
using test::FakeClock;
using test::FakeCoins;
using test::FixtureReply;
using test::hyperliquidCoin;
using test::InfoServer;
using test::kPepe;

constexpr std::int64_t kNow = 497'222LL * 3600;  // a whole hour
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86'400;

/// Candles of every interval between the request's start and end, each closing at the
/// price of its own open time in seconds (so a test sees which candle was matched).
FixtureReply everyCandle(const json& body) {
  const auto& req = body["req"];
  const std::string interval = req["interval"];
  const std::int64_t step = interval == "5m" ? 300 : interval == "1h" ? 3600 : 86'400;
  json candles = json::array();
  for (std::int64_t open = req["startTime"].get<std::int64_t>() / 1000; open * 1000 <= req["endTime"].get<std::int64_t>();
       open += step) {
    candles.push_back({{"t", open * 1000}, {"T", (open + step) * 1000 - 1}, {"c", std::to_string(open)}, {"n", 3}});
  }
  return FixtureReply::json(candles.dump());
}

struct Readings {
  test::TempDir dir;
  FakeClock clock{static_cast<Date>(kNow)};
  InfoServer info;
  std::shared_ptr<FakeCoins> coins = std::make_shared<FakeCoins>();
  PriceBook book{dir.path() / "prices-v3.json", HttpClient::make(), coins,
                 PriceBookOrigins{info.server.baseURL() + "/info", info.server.baseURL()}, clock};

  Readings() { info.answers["candleSnapshot"] = everyCandle; }

  std::vector<json> candleRequests() const {
    std::vector<json> out;
    for (const auto& body : info.bodies("candleSnapshot")) out.push_back(body["req"]);
    return out;
  }
  std::optional<double> price(const AssetID& asset, std::int64_t at, double granularity = 3600) const {
    return book.snapshot().price(asset, static_cast<Date>(at), granularity);
  }
  /// The misses of the cache file; none saved when the book had nothing to write.
  json savedMisses() const {
    const auto text = AtomicFile::read(dir.path() / "prices-v3.json");
    return text ? json::parse(*text)["misses"] : json::object();
  }
};

TEST(PriceBookLoad, CoinsFromTheStoreHyperliquidFromCandlesTokensNotHere) {
  Readings r;
  const AssetID eth = AssetID::native(Network::ethereum());
  const AssetID hype = hyperliquidCoin("@107");
  const AssetID pepe = ethToken(kPepe);
  const std::int64_t at = kNow - 10 * kHour;
  r.coins->history["coingecko:ethereum"][at] = 3100;

  r.book.load({{eth, at + 100}, {hype, at}, {pepe, at}, {eth, at - 50}, {hyperliquidCoin("@107"), kNow + 10}}, 3600);

  ASSERT_EQ(r.coins->pricesAsked.size(), 1u);
  EXPECT_EQ(r.coins->pricesAsked[0], (std::map<std::string, std::vector<std::int64_t>>{{"coingecko:ethereum", {at}}}));
  EXPECT_EQ(r.price(eth, at), 3100);
  const auto requests = r.candleRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["coin"], "@107");
  EXPECT_EQ(r.price(hype, at), at - kHour);  // the candle closing at `at`
  EXPECT_EQ(r.price(pepe, at), std::nullopt);
  EXPECT_EQ(r.book.unknown({PriceWant{pepe, static_cast<Date>(at)}}, 3600).size(), 1u);  // not missed either

  // Held prices are not read again; a load of the future reads nothing and, with nothing
  // new to save, writes nothing.
  r.info.server.clearRequests();
  std::filesystem::remove(r.dir.path() / "prices-v3.json");
  r.book.load({{eth, at}, {hype, at}, {hype, kNow + 3600}}, 3600);
  EXPECT_EQ(r.coins->pricesAsked.size(), 1u);
  EXPECT_TRUE(r.info.server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "prices-v3.json"));
}

TEST(PriceBookLoad, ACoinFailureStopsTheLoadBeforeAnythingIsStored) {
  Readings r;
  r.coins->fail = true;
  EXPECT_THROW(r.book.load({{AssetID::native(Network::ethereum()), kNow - kHour}, {hyperliquidCoin("@107"), kNow - kHour}},
                           3600),
               std::runtime_error);
  EXPECT_TRUE(r.info.server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "prices-v3.json"));
  EXPECT_TRUE(r.book.snapshot().empty());
}

TEST(PriceBookCandles, IntervalFollowsGranularityAndAge) {
  struct Case {
    double granularity;
    std::int64_t age;
    std::string interval;
  };
  const Case cases[] = {
      {3600, 150 * kDay, "1h"},  // 3,600 × 4,900 s ≈ 204 days reach it
      {3600, 250 * kDay, "1d"},
      {300, 10 * kDay, "5m"},    // 300 × 4,900 s ≈ 17 days
      {300, 20 * kDay, "1h"},
      {86'400, kDay, "1d"},
      {172'800, 2 * kDay, "1d"},
  };
  for (const auto& c : cases) {
    Readings r;
    const std::int64_t at = kNow - c.age;
    r.book.candles("@107", "hyperliquid:@107", {at}, c.granularity);
    const auto requests = r.candleRequests();
    ASSERT_EQ(requests.size(), 1u) << c.interval;
    EXPECT_EQ(requests[0]["interval"], c.interval) << c.granularity << " " << c.age;
  }
}

TEST(PriceBookCandles, TimesFarApartNeedTwoRequestsWidenedByThePad) {
  Readings r;
  const std::int64_t t1 = kNow - 4500 * kHour, t2 = kNow - 100 * kHour, t3 = kNow - 99 * kHour;
  r.book.candles("@107", "hyperliquid:@107", {t1, t2, t3}, 3600);
  const auto requests = r.candleRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (json{{"coin", "@107"}, {"interval", "1h"}, {"startTime", (t1 - 3600 - 21'600) * 1000},
                               {"endTime", (t1 + 21'600) * 1000}}));
  EXPECT_EQ(requests[1]["startTime"], (t2 - 3600 - 21'600) * 1000);
  EXPECT_EQ(requests[1]["endTime"], (t3 + 21'600) * 1000);
  for (auto t : {t1, t2, t3}) EXPECT_EQ(r.price(hyperliquidCoin("@107"), t), t - kHour);

  // Daily candles: half a day of pad, and the end never after now.
  Readings daily;
  const std::int64_t t = kNow - 300 * kDay;
  daily.book.candles("@107", "hyperliquid:@107", {t, kNow - kHour}, 3600);
  const auto dayRequests = daily.candleRequests();
  ASSERT_EQ(dayRequests.size(), 2u);
  EXPECT_EQ(dayRequests[1]["interval"], "1d");
  EXPECT_EQ(dayRequests[1]["startTime"], (t - 86'400 - 43'200) * 1000);
  EXPECT_EQ(dayRequests[0]["endTime"], kNow * 1000);
}

TEST(PriceBookCandles, NearestCloseWithinThePadOrAMiss) {
  Readings r;
  constexpr std::int64_t t = kNow - 10 * kDay;
  const AssetID near = hyperliquidCoin("NEAR"), far = hyperliquidCoin("FAR"), bad = hyperliquidCoin("BAD");
  r.info.answers["candleSnapshot"] = [](const json& body) {
    const std::string coin = body["req"]["coin"];
    json candles = json::array();
    if (coin == "NEAR") {
      candles = json::array({{{"t", (t - 7200) * 1000}, {"c", "1"}}, {{"t", (t - 3600) * 1000}, {"c", "2"}},
                             {{"t", (t - 3600) * 1000}, {"c", "9"}}});
    } else if (coin == "FAR") {
      candles = json::array({{{"t", (t - 30'000) * 1000}, {"c", "3"}}});
    } else {
      // Closes that are no finite decimal are left out: nothing near remains.
      candles = json::array({{{"t", (t - 3600) * 1000}, {"c", "NaN"}}, {{"t", (t - 7200) * 1000}, {"c", " 4"}}});
    }
    return FixtureReply::json(candles.dump());
  };
  r.book.load({{near, t}, {far, t}, {bad, t}}, 3600);
  EXPECT_EQ(r.price(near, t), 2);  // of equally near candles the first
  EXPECT_EQ(r.price(far, t), std::nullopt);
  EXPECT_EQ(r.price(bad, t), std::nullopt);
  EXPECT_EQ(r.savedMisses(), (json{{"hyperliquid:FAR@" + std::to_string(t), kNow}, {"hyperliquid:BAD@" + std::to_string(t), kNow}}));

  // A miss is not asked again by this book.
  r.info.server.clearRequests();
  r.book.load({{far, t}}, 3600);
  EXPECT_TRUE(r.info.server.requests().empty());
}

TEST(PriceBookCandles, AFailedRequestRecordsNothing) {
  Readings r;
  const std::int64_t t = kNow - 10 * kDay;
  const AssetID hype = hyperliquidCoin("@107");
  r.info.replyText("candleSnapshot", "{}", 500);
  r.book.load({{hype, t}}, 3600);
  EXPECT_EQ(r.price(hype, t), std::nullopt);
  EXPECT_EQ(r.savedMisses(), json::object());

  r.info.answers["candleSnapshot"] = everyCandle;
  r.book.load({{hype, t}}, 3600);
  EXPECT_EQ(r.price(hype, t), t - kHour);
  EXPECT_EQ(r.info.bodies("candleSnapshot").size(), 2u);
}

// ---- current prices

TEST(PriceBookCurrent, ReadsAtMostOnceAMinuteAndAnswersOnlyFreshPrices) {
  Readings r;
  const AssetID eth = AssetID::native(Network::ethereum());
  const AssetID hype = hyperliquidCoin("@107"), nan = hyperliquidCoin("@108"), inf = hyperliquidCoin("@109");
  const AssetID pepe = ethToken(kPepe);
  const AssetID dollar = AssetID::native(Network::kraken());
  r.coins->now["coingecko:ethereum"] = 3000;
  r.info.reply("allMids", {{"@107", "21.5"}, {"@108", "NaN"}, {"@109", "inf"}});
  const std::string tokensPath = "/tokens/v1/ethereum/" + kPepe;
  r.info.server.reply(tokensPath, FixtureReply::json(json::array({{{"baseToken", {{"address", kPepe}}},
                                                                    {"priceUsd", "0.00001"}}}).dump()));
  const std::vector<AssetID> assets{dollar, eth, hype, nan, inf, pepe};

  const auto first = r.book.current(assets);
  EXPECT_EQ(first, (std::unordered_map<AssetID, double>{{dollar, 1.0}, {eth, 3000}, {hype, 21.5}, {pepe, 0.00001}}));
  EXPECT_EQ(r.coins->currentAsked, std::vector<std::vector<std::string>>{{"coingecko:ethereum"}});

  // Within 60 s only the mid prices are asked again.
  r.clock.advance(59);
  EXPECT_EQ(r.book.current(assets), first);
  EXPECT_EQ(r.coins->currentAsked.size(), 1u);
  EXPECT_EQ(r.info.server.requests(tokensPath).size(), 1u);
  EXPECT_EQ(r.info.bodies("allMids").size(), 2u);

  // 61 s after the first reading: read again; the token price, 61 s old and not read again,
  // is not answered (the mid price read 2 s ago still is).
  r.clock.advance(2);
  r.info.replyText("allMids", "{}", 503);
  r.info.server.reply(tokensPath, FixtureReply::json("{}", 429));
  r.coins->now["coingecko:ethereum"] = 3100;
  EXPECT_EQ(r.book.current(assets), (std::unordered_map<AssetID, double>{{dollar, 1.0}, {eth, 3100}, {hype, 21.5}}));
  EXPECT_EQ(r.coins->currentAsked.size(), 2u);
  EXPECT_EQ(r.info.server.requests(tokensPath).size(), 2u);

  // Stable assets alone ask nothing; the coin store's failure is the call's.
  r.info.server.clearRequests();
  EXPECT_EQ(r.book.current({dollar}), (std::unordered_map<AssetID, double>{{dollar, 1.0}}));
  EXPECT_TRUE(r.info.server.requests().empty());
  r.clock.advance(120);
  r.coins->fail = true;
  EXPECT_THROW(r.book.current({eth}), std::runtime_error);
}

TEST(PriceBookSeries, OnlyCoinsHaveSeries) {
  Readings r;
  r.coins->samples = {{static_cast<Date>(kNow - 3600), 3000}, {static_cast<Date>(kNow), 3010}};
  const AssetID eth = AssetID::native(Network::ethereum());
  EXPECT_EQ(r.book.series(eth, kNow - 3600, kNow, 3600), r.coins->samples);
  EXPECT_TRUE(r.book.series(ethToken(kPepe), kNow - 3600, kNow, 3600).empty());
  EXPECT_TRUE(r.book.series(hyperliquidCoin("@107"), kNow - 3600, kNow, 3600).empty());
  EXPECT_EQ(r.coins->seriesAsked, 1);
  r.coins->fail = true;
  EXPECT_TRUE(r.book.series(eth, kNow - 3600, kNow, 3600).empty());
  EXPECT_TRUE(r.info.server.requests().empty());
}

}  // namespace price_readings_tests
}  // namespace
}  // namespace qx
