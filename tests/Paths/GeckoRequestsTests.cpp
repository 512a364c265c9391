// GeckoTerminal requests: pacing, deadline, rate limit and the outcome of every reply; the
// exact token, pool-list and candle requests.

#include <gtest/gtest.h>

#include "Paths/PathFixtures.h"

namespace qx {
namespace {
namespace gecko_requests_tests {  // the file's own names, apart from its folder's in the unity build

using test::FixtureReply;
using test::geckoPool;
using test::geckoToken;
using test::json;
using test::PathRig;
using Case = PricePaths::GeckoReply<std::vector<PricePaths::Pool>>::Case;

const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kPool = "0xa43fe16908251ee70ef74718545e4fe6c5ccec9f";

AssetID token() { return AssetID::token(Network::ethereum(), kToken); }
std::string poolsReply() { return json{{"data", json::array({geckoPool("eth_" + kPool, kPool, "eth_" + kToken)})}}.dump(); }

TEST(GeckoRequests, StartsAreOneSecondApartAndNoneAtTheDeadline) {
  PathRig rig;
  rig.server.reply(PathRig::poolListPath(kToken), FixtureReply::json(poolsReply()));
  auto store = rig.store();

  // The pacing instant starts at the store's creation (1000): a deadline there lets no
  // request start; one a nanosecond later does, at once.
  EXPECT_EQ(store->readPoolList(token(), 1000).kind, Case::limited);
  EXPECT_TRUE(rig.server.requests().empty());
  const auto first = store->readPoolList(token(), 1000.000000001);
  EXPECT_EQ(first.kind, Case::value);
  EXPECT_EQ(first.value, (std::vector<PricePaths::Pool>{{kPool, std::nullopt, 1000}}));
  EXPECT_TRUE(rig.sleeper.waits().empty());

  // The next call waits until a second after the first started.
  rig.monotonic.advance(0.25);
  EXPECT_EQ(store->readPoolList(token(), 2000).kind, Case::value);
  EXPECT_EQ(rig.sleeper.waits(), std::vector<double>{0.75});
  EXPECT_EQ(rig.monotonic.now(), 1001);

  const auto request = rig.server.requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.param("page"), "1");
  EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");
  EXPECT_EQ(request.headers.at("accept"), "application/json");
  EXPECT_EQ(rig.server.requests().size(), 2u);
}

TEST(GeckoRequests, OneRateLimitIsWaitedOutWhenTheWaitEndsBeforeTheDeadline) {
  struct Run {
    const char* name;
    double budget;
    std::vector<int> statuses;
    Case outcome;
    std::size_t requests;
    std::vector<double> waits;
  };
  const std::vector<Run> runs{
      {"429, then an answer", 90, {429, 200}, Case::value, 2, {60}},
      {"429 twice", 90, {429, 429, 200}, Case::limited, 2, {60}},
      {"429 with 30 seconds left", 30, {429, 200}, Case::limited, 1, {}},
  };
  for (const auto& run : runs) {
    PathRig rig;
    std::vector<FixtureReply> replies;
    for (int status : run.statuses) replies.push_back(FixtureReply::json(status == 200 ? poolsReply() : "", status));
    rig.server.script(PathRig::poolListPath(kToken), replies);
    auto store = rig.store();
    EXPECT_EQ(store->readPoolList(token(), rig.monotonic.now() + run.budget).kind, run.outcome) << run.name;
    EXPECT_EQ(rig.server.requests().size(), run.requests) << run.name;
    EXPECT_EQ(rig.sleeper.waits(), run.waits) << run.name;
  }
}

TEST(GeckoRequests, RepliesSortIntoRefusedAndFailedAndNoConnectionIntoUnreachable) {
  struct Reply {
    int status;
    std::string body;
    std::string contentType;
    Case outcome;
  };
  const std::vector<Reply> replies{
      {404, R"({"errors":[{"status":"404","title":"Not Found"}]})", "application/json", Case::refused},
      {400, R"({"errors":[]})", "application/json", Case::refused},
      {401, "", "application/json", Case::refused},
      {500, "<html><body>Internal Server Error</body></html>", "text/html", Case::failed},
      {200, R"({"data": [{"id": "eth_1", "attributes": {"address": "0x1"}}]})", "application/json", Case::failed},
      {503, poolsReply(), "application/json", Case::value},
  };
  for (const auto& reply : replies) {
    PathRig rig;
    FixtureReply scripted = FixtureReply::json(reply.body, reply.status);
    scripted.contentType = reply.contentType;
    rig.server.reply(PathRig::poolListPath(kToken), scripted);
    EXPECT_EQ(rig.store()->readPoolList(token(), 2000).kind, reply.outcome) << reply.status;
  }

  // No reply at all: a port where nothing listens any more.
  std::string closed;
  {
    test::FixtureServer gone;
    closed = gone.baseURL();
  }
  PathRig rig;
  PricePaths store(std::nullopt, HttpClient::make(), {closed, closed}, rig.clock, &rig.monotonic, rig.sleeper);
  EXPECT_EQ(store.readPoolList(token(), 2000).kind, Case::unreachable);
  // The refused request reached nothing, so the next one does not wait a second for it.
  EXPECT_EQ(store.readPoolList(token(), 2000).kind, Case::unreachable);
  EXPECT_TRUE(rig.sleeper.waits().empty());
}

TEST(GeckoRequests, TokenRequestMapsTheRepliedTokensToTheAssetsAsked) {
  PathRig rig;
  const std::vector<std::string> asked{test::evmAddress(0xabc1), test::evmAddress(0xabc2), test::evmAddress(0xabc3)};
  const std::string weth = "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2";
  auto upper = [](std::string text) {
    for (std::size_t i = 2; i < text.size(); ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return text;
  };
  const json reply{
      {"data", json::array({geckoToken(upper(asked[0]), {"eth_p1", "eth_p2", "eth_gone"}), geckoToken(upper(weth), {"eth_p3"}),
                            geckoToken(asked[2], {})})},
      {"included", json::array({geckoPool("eth_p1", test::evmAddress(0xf1), "eth_" + upper(asked[0]), std::nullopt, "10"),
                                geckoPool("eth_p2", test::evmAddress(0xf2), "eth_" + weth, std::nullopt, "20"),
                                geckoPool("eth_p1", test::evmAddress(0xf9), "eth_" + asked[0], std::nullopt, "30"),
                                geckoPool("eth_p3", test::evmAddress(0xf3), "eth_" + weth, std::nullopt, "40")})}};
  rig.server.reply(PathRig::tokensPath(asked), FixtureReply::json(reply.dump()));
  std::vector<AssetID> assets;
  for (const auto& address : asked) assets.push_back(AssetID::token(Network::ethereum(), address));

  const auto read = rig.store()->readTokens(assets, Network::ethereum(), 2000);
  ASSERT_EQ(read.kind, decltype(read)::Case::value);
  // Upper-case hex maps to the lower-case asset asked for; a later pool object of one id
  // replaces the earlier; a pool whose base is another token and an id without an object
  // are left out; a native alias stands for "native"; a token not named stays absent.
  EXPECT_EQ(*read.value, (std::map<AssetID, std::vector<PricePaths::Pool>>{
                             {assets[0], {{test::evmAddress(0xf9), std::nullopt, 30}}},
                             {AssetID::native(Network::ethereum()), {}},
                             {assets[2], {}},
                         }));
  ASSERT_EQ(rig.server.requests().size(), 1u);
  EXPECT_EQ(rig.server.requests()[0].param("include"), "top_pools");
}

TEST(GeckoRequests, CandleRequestAsksForTheWindowsPeriods) {
  struct Period {
    double seconds;
    const char* timeframe;
    const char* aggregate;
  };
  const std::vector<Period> periods{{86'400, "day", "1"},   {43'200, "hour", "12"},  {14'400, "hour", "4"}, {3'600, "hour", "1"},
                                    {900, "minute", "15"}, {300, "minute", "5"}, {60, "minute", "1"}};
  for (const auto& period : periods) {
    PathRig rig;
    rig.server.reply(PathRig::candlesPath(kPool, period.timeframe), FixtureReply::json(test::candlesReply({})));
    const PricePaths::Window window{1'000'000, 1'018'000, period.seconds, {test::tripOf(token(), 1'000'000, 10'000)}};
    const auto read = rig.store()->readCandles(window, kPool, 2000);
    EXPECT_EQ(read.kind, decltype(read)::Case::value) << period.timeframe;
    ASSERT_EQ(rig.server.requests().size(), 1u) << period.seconds;
    EXPECT_EQ(rig.server.requests()[0].param("aggregate"), period.aggregate) << period.seconds;
  }

  PathRig rig;
  rig.server.reply(PathRig::candlesPath(kPool), FixtureReply::json(test::candlesReply(
                                                    {{1'000'900, 1.0, 1, 1, 1.1, 5}, {1'000'000, 0.9, 1, 1, 1.0, 5}})));
  auto store = rig.store();
  const auto trip = test::tripOf(token(), 1'000'000, 18'000);
  const auto read = store->readCandles({1'000'000, 1'018'000, 900, {trip}}, kPool, 2000);
  EXPECT_EQ(read.value, (std::vector<PricePath::Sample>{{1'000'000, 0.9}, {1'000'900, 1.0}, {1'001'800, 1.1}}));
  store->readCandles({0, 1'350'000, 900, {trip}}, kPool, 2000);  // 1,500 periods

  const auto requests = rig.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].paramNames(), (std::vector<std::string>{"aggregate", "before_timestamp", "limit", "currency", "token"}));
  EXPECT_EQ(requests[0].param("aggregate"), "15");
  EXPECT_EQ(requests[0].param("before_timestamp"), "1018900");
  EXPECT_EQ(requests[0].param("limit"), "22");
  EXPECT_EQ(requests[0].param("currency"), "usd");
  EXPECT_EQ(requests[0].param("token"), kToken);
  EXPECT_EQ(requests[1].param("limit"), "1000");
}

TEST(GeckoRequests, AnAddressThatCouldChangeTheRequestIsNeverSent) {
  PathRig rig;
  auto store = rig.store();
  const AssetID odd{Network::ethereum(), "0x12/../../pools?page=9"};
  EXPECT_EQ(store->readPoolList(odd, 2000).kind, Case::refused);
  const PricePaths::Window window{1'000'000, 1'018'000, 900, {test::tripOf(token(), 1'000'000, 10'000)}};
  EXPECT_EQ(store->readCandles(window, "0xab?limit=5", 2000).kind,
            PricePaths::GeckoReply<std::vector<PricePath::Sample>>::Case::refused);
  const auto tokens = store->readTokens({odd}, Network::ethereum(), 2000);
  EXPECT_TRUE(tokens.value && tokens.value->empty());
  EXPECT_TRUE(rig.server.requests().empty());
}

}  // namespace gecko_requests_tests
}  // namespace
}  // namespace qx
