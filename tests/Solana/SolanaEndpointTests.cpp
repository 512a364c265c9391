/*
 * Runs the endpoint check against a local fake node, then the pure helpers on fixed inputs. The
 * check turns a node's answers and latency into an EndpointCheck, whose rate follows the same
 * formula as perSecondFor. ReadPace is tested apart, because it keeps a reference point between
 * calls and so depends on their order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Solana/SolanaEndpoint.h"
#include "support/FakeSolanaNode.h"

namespace qx {
namespace {

using test::FakeSolanaNode;
using test::FixtureReply;

TEST(SolanaEndpoint, CheckOfAHealthyNode) {
  FakeSolanaNode node;
  node.setResult("getHealth", "ok");
  node.setResult("getSlot", 250000000);
  node.setResult("getFirstAvailableBlock", 0);
  auto check = SolanaEndpoint::check(node.url(), *SolanaEndpoint::checkSession());
  EXPECT_TRUE(check.healthy);
  EXPECT_TRUE(check.fullHistory);
  EXPECT_FALSE(check.provider);
  // 15 is also the latency reported for a node that gives no usable answer, so a lower value shows
  // a measured time.
  EXPECT_LT(check.latency, 15);
  EXPECT_DOUBLE_EQ(check.perSecond, 4.0 / (std::max(check.latency, 0.02) + 0.05));
  EXPECT_EQ(node.count("getSlot"), 5u);
  for (const auto& request : node.server().requests("/rpc")) {
    EXPECT_EQ(request.headers.count("user-agent"), 0u);
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
  }
}

TEST(SolanaEndpoint, CheckOfANodeThatFails) {
  FakeSolanaNode node;
  node.setResult("getHealth", "behind");
  // The two queued failures are used up first and later getSlot calls succeed, so a rate above
  // zero is still expected.
  node.failNext("getSlot", FixtureReply::json("{}", 500), 2);
  node.setResult("getSlot", 1);
  node.setResult("getFirstAvailableBlock", 2000000);
  auto partial = SolanaEndpoint::check(node.url(), *SolanaEndpoint::checkSession());
  EXPECT_FALSE(partial.healthy);  // answered slots, but not healthy
  EXPECT_FALSE(partial.fullHistory);
  EXPECT_GT(partial.perSecond, 0);

  test::FixtureServer dead;
  dead.reply("/rpc", FixtureReply::json("{}", 503));
  auto none = SolanaEndpoint::check(dead.baseURL() + "/rpc", *SolanaEndpoint::checkSession());
  EXPECT_EQ(none, (EndpointCheck{std::nullopt, false, 15, false, 0}));
}

TEST(SolanaEndpoint, ProvidersAndRates) {
  struct Case {
    std::string url;
    std::optional<std::string> provider;
  };
  // The host's ending decides, in any letter case and at a dot boundary: acme.rpcpool.com matches,
  // notalchemy.com does not.
  for (const auto& c : std::vector<Case>{{"https://mainnet.helius-rpc.com/?api-key=k", "Helius"},
                                         {"https://X.SOLANA-MAINNET.QUIKNODE.PRO/token/", "QuickNode"},
                                         {"https://solana-mainnet.g.alchemy.com/v2/key", "Alchemy"},
                                         {"https://acme.rpcpool.com/key", "Triton"},
                                         {"https://api.mainnet-beta.solana.com", "Solana public endpoint"},
                                         {"https://alchemy.com.evil.example/", std::nullopt},
                                         {"https://notalchemy.com/", std::nullopt},
                                         {"http://127.0.0.1:8899", std::nullopt}}) {
    EXPECT_EQ(SolanaEndpoint::providerName(c.url), c.provider) << c.url;
  }
  EXPECT_EQ(SolanaEndpoint::hostOf("https://user:pw@Node.Example:8899/path?x=1"), "node.example");
  EXPECT_EQ(SolanaEndpoint::providers().size(), 3u);
  EXPECT_EQ(SolanaEndpoint::providers()[0].name, "Helius");

  EXPECT_DOUBLE_EQ(SolanaEndpoint::estimate(900, 0.9), 1000);
  // A zero divisor acts like 0.1, so 900 / 0.1 = 9000 instead of infinity.
  EXPECT_DOUBLE_EQ(SolanaEndpoint::estimate(900, 0), 9000);
  EXPECT_DOUBLE_EQ(SolanaEndpoint::perSecondFor("https://x.example", true, 0.15), 20);
  // Latency counts as at least 0.02: 4 / (0.02 + 0.05) is about 57.1, while 0.15 gives 4 / 0.2 =
  // 20.
  EXPECT_DOUBLE_EQ(SolanaEndpoint::perSecondFor("https://x.example", true, 0.005), 4.0 / 0.07);
  // The formula would give 4 / 3.05, about 1.31, but the public endpoint has its own lower rate.
  EXPECT_DOUBLE_EQ(SolanaEndpoint::perSecondFor(std::string(SolanaEndpoint::publicURL), true, 3), 0.9);
  EXPECT_DOUBLE_EQ(SolanaEndpoint::perSecondFor("https://x.example", false, 0.15), 0);
}

TEST(SolanaEndpoint, ReadPaceEstimatesAfterTwentyItems) {
  ReadPace pace;
  EXPECT_FALSE(pace.secondsLeft(0, 100, 0));
  EXPECT_FALSE(pace.secondsLeft(10, 100, 5));
  // 25 items in 10 seconds is 2.5 a second, so the remaining 75 take 30 seconds.
  EXPECT_EQ(pace.secondsLeft(25, 100, 10), 30);
  EXPECT_FALSE(pace.secondsLeft(5, 100, 20));  // a new read restarts the reference
  EXPECT_EQ(pace.start, (std::pair<Date, long long>{20, 5}));
}

}  // namespace
}  // namespace qx
