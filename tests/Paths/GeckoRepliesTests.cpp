// GeckoTerminal replies: decoding, a token's pools and the samples of a candle list.

#include <gtest/gtest.h>

#include <string>

#include "Paths/GeckoReplies.h"
#include "Paths/PathFixtures.h"
#include "Paths/PricePaths.h"

namespace qx {
namespace {

using test::geckoPool;
using test::geckoToken;
using test::json;
using Sample = PricePath::Sample;

const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kPoolA = "0xa43fe16908251ee70ef74718545e4fe6c5ccec9f";

AssetID token() { return AssetID::token(Network::ethereum(), kToken); }

TEST(GeckoReplies, TokensDecodeWithoutIncludedOrWithItNull) {
  const json data = json::array({geckoToken(kToken, {"eth_" + kPoolA})});
  for (const json& reply : {json{{"data", data}}, json{{"data", data}, {"included", nullptr}}}) {
    const auto decoded = GeckoTokens::decode(reply.dump());
    ASSERT_TRUE(decoded) << reply.dump();
    EXPECT_FALSE(decoded->included);
    ASSERT_EQ(decoded->data.size(), 1u);
    EXPECT_EQ(decoded->data[0].attributes.address, kToken);
    EXPECT_EQ(decoded->data[0].relationships.topPools.data, (std::vector<GeckoRef>{{"eth_" + kPoolA}}));
  }
}

TEST(GeckoReplies, AMemberOfTheWrongKindFailsTheWholeReply) {
  json pool = geckoPool("eth_" + kPoolA, kPoolA, "eth_" + kToken);
  pool["attributes"]["reserve_in_usd"] = 1500.5;
  const auto numberReserve = json{{"data", json::array({pool})}}.dump();
  json nullAddress = geckoPool("eth_" + kPoolA, kPoolA, "eth_" + kToken);
  nullAddress["attributes"]["address"] = nullptr;
  json row = json{{"data", {{"attributes", {{"ohlcv_list", json::array({json::array({1000, "1.0", 1, 1, 1, 5})})}}}}}};
  json deep = json::array();
  for (int i = 0; i < 200; ++i) deep = json::array({deep});

  EXPECT_FALSE(GeckoPools::decode(numberReserve));
  EXPECT_FALSE(GeckoPools::decode(json{{"data", json::array({nullAddress})}}.dump()));
  EXPECT_FALSE(GeckoPools::decode(R"({"pools": []})"));
  EXPECT_FALSE(GeckoPools::decode("<html>Bad gateway</html>"));
  EXPECT_FALSE(GeckoCandles::decode(row.dump()));
  EXPECT_FALSE(GeckoCandles::decode(json{{"data", {{"attributes", {{"ohlcv_list", deep}}}}}}.dump()));
  EXPECT_FALSE(GeckoTokens::decode(json{{"data", json::array({geckoToken(kToken, {})})}, {"included", "none"}}.dump()));
}

TEST(GeckoReplies, PoolsReadCreationAndReserveLeniently) {
  const std::vector<GeckoPool> pools = GeckoPools::decode(
      json{{"data", json::array({geckoPool("eth_1", kPoolA, "eth_" + kToken, "2024-05-01T12:34:56Z", "1500.25"),
                                 geckoPool("eth_2", test::evmAddress(2), "eth_" + kToken, std::nullopt, "lots"),
                                 geckoPool("eth_3", test::evmAddress(3), "eth_" + kToken, "yesterday", std::nullopt)})}}
          .dump())->data;
  auto withNull = json{{"data", json::array({geckoPool("eth_4", test::evmAddress(4), "eth_" + kToken)})}};
  withNull["data"][0]["attributes"]["pool_created_at"] = nullptr;
  const auto nullCreated = GeckoPools::decode(withNull.dump());
  ASSERT_TRUE(nullCreated);

  EXPECT_EQ(PricePaths::geckoPools(pools, token()),
            (std::vector<PricePaths::Pool>{{kPoolA, 1714566896.0, 1500.25},
                                            {test::evmAddress(2), std::nullopt, 0},
                                            {test::evmAddress(3), std::nullopt, 0}}));
  EXPECT_EQ(PricePaths::geckoPools(nullCreated->data, token()),
            (std::vector<PricePaths::Pool>{{test::evmAddress(4), std::nullopt, 1000}}));
}

TEST(GeckoReplies, PoolsKeepOnlyThoseWithTheTokenOnTheirBaseSide) {
  const std::string mint = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";
  const auto decode = [](const std::vector<json>& objects) { return GeckoPools::decode(json{{"data", objects}}.dump())->data; };
  // On EVM the base token's id is compared in lower case after trimming; on Solana its case
  // counts. A pool holding the token on its quote side, or whose address could change a
  // request path, is not kept.
  const auto evm = decode({geckoPool("a", kPoolA, "eth_0x6982508145454CE325DDBE47A25D4EC3D2311933"),
                           geckoPool("b", test::evmAddress(2), "eth_" + kToken + " \t"),
                           geckoPool("c", test::evmAddress(3), "eth_0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2"),
                           geckoPool("d", "../../tokens", "eth_" + kToken),
                           geckoPool("e", "0xab/cd", "eth_" + kToken)});
  std::vector<std::string> kept;
  for (const auto& pool : PricePaths::geckoPools(evm, token())) kept.push_back(pool.address);
  EXPECT_EQ(kept, (std::vector<std::string>{kPoolA, test::evmAddress(2)}));

  const auto solana = decode({geckoPool("a", "PoolA1", "solana_" + mint), geckoPool("b", "PoolB2", "solana_dezxaz8z7pnrnrjjz3wxborgixca6xjnb7yab1ppb263")});
  const auto pools = PricePaths::geckoPools(solana, AssetID::token(Network::solana(), mint));
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pools[0].address, "PoolA1");
}

TEST(GeckoReplies, CandleRowsBecomeOpensAndCloses) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::vector<Sample> samples;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {"back to back", {{1000, 1.0, 1.5, 0.9, 1.1, 7}, {1060, 1.2, 1.4, 1.0, 1.3, 7}}, {{1000, 1.0}, {1060, 1.1}, {1120, 1.3}}},
      {"one missing between",
       {{1000, 1.0, 1, 1, 1.1, 7}, {1120, 1.2, 1, 1, 1.3, 7}},
       {{1000, 1.0}, {1060, 1.1}, {1120, 1.2}, {1180, 1.3}}},
      {"out of order", {{1060, 1.2, 1.4, 1.0, 1.3, 7}, {1000, 1.0, 1.5, 0.9, 1.1, 7}}, {{1000, 1.0}, {1060, 1.1}, {1120, 1.3}}},
      {"a row of four numbers", {{1000, 1.0, 1, 1}, {1060, 1.2, 1, 1, 1.3}}, {{1060, 1.2}, {1120, 1.3}}},
      {"a row that is not finite", {{1000, 1.0, 1, 1, inf, 7}, {1060, 1.2, 1, 1, 1.3}}, {{1060, 1.2}, {1120, 1.3}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PricePaths::candleSamples(c.rows, 60), c.samples) << c.name;
}

}  // namespace
}  // namespace qx
