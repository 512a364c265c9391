// Current token prices from DexScreener's tokens endpoint.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "Prices/PriceFixtures.h"
#include "Prices/PriceTape.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using nlohmann::json;
using test::ethToken;
using test::FixtureReply;
using test::FixtureServer;
using Prices = std::unordered_map<AssetID, double>;

// Zero-padded lower-case hex, so text order equals number order for the small values used here:
// address(31) is "0x", 38 zeros and "1f", and sorts after address(30), which ends in "1e".
std::string address(int i) {
  // "0x", 40 digits and the closing zero byte make 43.
  char text[43];
  std::snprintf(text, sizeof text, "0x%040x", i);
  return text;
}

// One entry of the reply array. The price is text, as the parser expects it, and an absent price
// or liquidity leaves its member out altogether instead of writing null; the null case has its own
// check further down.
json pair(const std::string& base, std::optional<std::string> price, std::optional<double> liquidity,
          const std::string& quote = "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2") {
  json out{{"chainId", "ethereum"}, {"baseToken", {{"address", base}, {"symbol", "T"}}}, {"quoteToken", {{"address", quote}}}};
  if (price) out["priceUsd"] = *price;
  if (liquidity) out["liquidity"] = {{"usd", *liquidity}, {"base", 1}};
  return out;
}

// Joins the addresses in the order given and does not sort them, so a caller must pass them in the
// order the request is expected to use.
std::string path(const Network& network, const std::vector<std::string>& addresses) {
  std::string joined;
  for (const auto& one : addresses) joined += (joined.empty() ? "" : ",") + one;
  return "/tokens/v1/" + network.id() + "/" + joined;
}

TEST(DexScreenerPrices, BatchesOfThirtyInTextOrderPerNetwork) {
  FixtureServer server;
  const auto http = HttpClient::make();
  std::vector<AssetID> assets;
  std::vector<std::string> addresses;
  // Counts down so that the assets arrive in reverse: only code that sorts before it cuts batches
  // asks for the two paths registered below. 31 tokens are one more than a batch holds.
  for (int i = 31; i >= 1; --i) {
    assets.push_back(ethToken(address(i)));
    addresses.push_back(address(i));
  }
  std::sort(addresses.begin(), addresses.end());
  // After the sort the first batch holds 1 to 30 and the second holds 31 alone.
  const std::vector<std::string> first(addresses.begin(), addresses.begin() + 30), second{addresses.back()};
  // Prices one token of the thirty. The other 29 must be absent from the result, not present as 0.
  server.reply(path(Network::ethereum(), first), FixtureReply::json(json::array({pair(address(1), "0.5", 10)}).dump()));
  server.reply(path(Network::ethereum(), second), FixtureReply::json(json::array({pair(address(31), "2", 10)}).dump()));
  const std::string bonk = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";
  server.reply(path(Network::solana(), {bonk}), FixtureReply::json(json::array({pair(bonk, "0.00002", 5)}).dump()));

  // Never asked: native coins, stablecoins, Hyperliquid and venue assets, repeats, and an
  // address that could change the request path.
  assets.push_back(AssetID::native(Network::ethereum()));
  assets.push_back(ethToken(test::kUSDC));
  assets.push_back(test::hyperliquidCoin("@107"));
  assets.push_back(AssetID::token(Network::kraken(), "SOL"));
  // Already added by the loop; a second copy must not shift the batch limits or appear twice in a
  // path.
  assets.push_back(ethToken(address(1)));
  assets.push_back(AssetID{Network::ethereum(), "0x1/../../latest?x=1"});
  assets.push_back(AssetID::token(Network::solana(), bonk));

  const auto prices = PriceTape::currentPrices(assets, *http, server.baseURL());
  EXPECT_EQ(prices, (Prices{{ethToken(address(1)), 0.5}, {ethToken(address(31)), 2}, {AssetID::token(Network::solana(), bonk), 0.00002}}));
  std::vector<std::string> paths;
  for (const auto& request : server.requests()) {
    paths.push_back(request.path);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");
    EXPECT_TRUE(request.query.empty());
  }
  // The order in which the batches are requested is left open, so the paths are sorted. The
  // expected list is already in text order: ethereum before solana, and the batch starting at 1
  // before the one starting at 31.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{path(Network::ethereum(), first), path(Network::ethereum(), second),
                                             path(Network::solana(), {bonk})}));

  EXPECT_TRUE(PriceTape::currentPrices({}, *http, server.baseURL()).empty());
  // Still the three requests of the first call: an empty list sends none.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(DexScreenerPrices, TheMostLiquidPairWhereTheTokenIsTheBase) {
  FixtureServer server;
  const auto http = HttpClient::make();
  const std::string a = address(0xa), b = address(0xb), c = address(0xc), d = address(0xd), e = address(0xe);
  // A later pair replaces the kept one only with strictly greater liquidity, so for a the 5000
  // priced "2" beats 1000 and then holds against the equal "3". The price has to be checked before
  // liquidity is compared, or c's 9e9 entries would hold the place and hide "7".
  const json reply = json::array({
      pair(a, "1", 1000), pair(a, "2", 5000), pair(a, "3", 5000),  // the more liquid; the first of equals
      pair(b, "4", std::nullopt), pair(b, "5", 0), pair(b, "6", 1),  // no liquidity counts as 0
      pair(c, std::nullopt, 9e9), pair(c, "n/a", 9e9), pair(c, "7", 1),  // unusable prices never count
      pair(address(0x99), "8", 1, d),  // d only as quote token
      pair(address(0x99), "9", 1),     // a token not asked for
      pair(e, "0", 1),                 // zero passes through unchanged
  });
  const std::vector<std::string> batch{a, b, c, d, e};
  server.reply(path(Network::ethereum(), batch), FixtureReply::json(reply.dump()));
  // A missing price and a price of zero differ: d has no entry at all, while e has one of 0.
  EXPECT_EQ(PriceTape::fetchBatch(Network::ethereum(), batch, *http, server.baseURL()),
            (Prices{{ethToken(a), 2}, {ethToken(b), 6}, {ethToken(c), 7}, {ethToken(e), 0}}));

  // Upper-case addresses asked on an EVM network match the reply's lower case.
  std::string upper = a;
  // Starts after "0x", so the prefix keeps its lower-case x.
  std::transform(upper.begin() + 2, upper.end(), upper.begin() + 2, [](char ch) { return static_cast<char>(std::toupper(ch)); });
  // Registered under the upper-case spelling, as the address is passed to fetchBatch, while the
  // pair in the reply carries the lower-case one.
  server.reply(path(Network::ethereum(), {upper}), FixtureReply::json(json::array({pair(a, "1.5", 1)}).dump()));
  EXPECT_EQ(PriceTape::fetchBatch(Network::ethereum(), {upper}, *http, server.baseURL()), (Prices{{ethToken(a), 1.5}}));
}

// Each failure must come back as an empty map; an exception would fail the test as well.
TEST(DexScreenerPrices, ABadReplyOrStatusPricesNothingSilently) {
  FixtureServer server;
  const auto http = HttpClient::make();
  const std::string a = address(0xa);
  const std::vector<std::string> batch{a};
  // Sent after a good pair for the same token: one entry without its base token discards the whole
  // reply, including the price already read.
  json noBase = pair(a, "1", 1);
  noBase.erase("baseToken");
  // The same value as a JSON number instead of text does not count as a price.
  json numberPrice = pair(a, "1", 1);
  numberPrice["priceUsd"] = 1.0;
  // The last two bodies are valid and would give a price of 1, so only the status can empty the
  // result.
  const std::vector<FixtureReply> replies{
      FixtureReply::json(json::array({pair(a, "1", 1), noBase}).dump()),
      FixtureReply::json(json::array({numberPrice}).dump()),
      FixtureReply::json(R"({"pairs": []})"),
      FixtureReply::json("[", 200),
      FixtureReply::json(json::array({pair(a, "1", 1)}).dump(), 429),
      FixtureReply::json(json::array({pair(a, "1", 1)}).dump(), 500),
  };
  for (std::size_t i = 0; i < replies.size(); ++i) {
    server.reply(path(Network::ethereum(), batch), replies[i]);
    EXPECT_TRUE(PriceTape::fetchBatch(Network::ethereum(), batch, *http, server.baseURL()).empty()) << i;
  }
  // Six fetches, six requests, the 429 and the 500 included.
  EXPECT_EQ(server.requests().size(), replies.size());  // none retried

  // null counts as missing for the optional members.
  server.reply(path(Network::ethereum(), batch),
               FixtureReply::json(R"([{"baseToken": {"address": ")" + a + R"("}, "priceUsd": "3", "liquidity": null}])"));
  // With null liquidity the pair ranks as 0, yet it still gives the price because no other pair
  // competes.
  EXPECT_EQ(PriceTape::fetchBatch(Network::ethereum(), batch, *http, server.baseURL()), (Prices{{ethToken(a), 3}}));
}

TEST(DexScreenerPrices, OnlyAddressCharactersEnterThePath) {
  struct Case {
    Network network;
    std::string address;
    bool accepted;
  };
  // The accepted form depends on the network: "0x" with at least one hex digit in either case, or
  // base58 text on Solana. Length is not held to 40 digits; the base() entry has 64.
  const Case cases[] = {
      {Network::ethereum(), test::kPepe, true},
      {Network::base(), "0xABCdef" + std::string(58, '0'), true},  // a pool id longer than an address
      {Network::ethereum(), "0x", false},
      {Network::ethereum(), "0x12/../34", false},
      {Network::ethereum(), "0x12,0x34", false},
      {Network::ethereum(), "0x12?x=1", false},
      {Network::ethereum(), "0x12 34", false},
      {Network::solana(), "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263", true},
      {Network::solana(), "Dez0XAZ8", false},  // "0" is not base58
      {Network::solana(), "Dez%2F", false},
      {Network::solana(), "", false},
      {Network::hyperliquid(), "0xabc", true},
      {Network::kraken(), "SOL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DexScreener::acceptsAddress(c.network, c.address), c.accepted) << c.network.id() << " " << c.address;
    // The URL builder applies the same check, so a refused address yields no URL at all.
    EXPECT_EQ(DexScreener::tokensURL("https://api.dexscreener.com", c.network, {c.address}).has_value(), c.accepted);
  }
  // A slash at the end of the base address is not doubled in the result.
  EXPECT_EQ(DexScreener::tokensURL("https://api.dexscreener.com/", Network::ethereum(), {"0xa", "0xb"}),
            "https://api.dexscreener.com/tokens/v1/ethereum/0xa,0xb");
  EXPECT_EQ(DexScreener::pairsURL("https://api.dexscreener.com", Network::solana(), "Dez"),
            "https://api.dexscreener.com/latest/dex/pairs/solana/Dez");
  // A base that is no URL, or an empty address list, gives nullopt, so a caller must test the
  // result before sending a request.
  EXPECT_EQ(DexScreener::tokensURL("not a url", Network::ethereum(), {"0xa"}), std::nullopt);
  EXPECT_EQ(DexScreener::tokensURL("https://api.dexscreener.com", Network::ethereum(), {}), std::nullopt);
}

}  // namespace
}  // namespace qx
