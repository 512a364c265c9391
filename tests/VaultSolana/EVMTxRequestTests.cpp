/*
 * Checks how RequestReader turns an EVM transaction request into a GateRequest: side, token, cash,
 * dollars and priority fee. The call data is read first; if a node is available, its simulation of
 * the same calls replaces that reading, but only when each call succeeded and was reported. The
 * Reader fixture passes requests as JSON text and supplies an optional fake node and a price
 * lookup, so a test can take either away and see which fields stay empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"
#include "VaultSolana/RequestReader.h"
#include "VaultSolana/RequestFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using test::FakeEVMNode;
using test::FixtureReply;

const std::string kWallet = "0x1111111111111111111111111111111111111111";
const std::string kRouter = "0x4752ba5dbc23f44d87826276bf6fd6b1c372ad24";
const std::string kToken = "0x9999999999999999999999999999999999999999";
const std::string kWETH = "0x4200000000000000000000000000000000000006";  // Base's wrapped ether
const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";  // Base's USDC
const Network kBase = Network::base();

// Without a value the key is left out altogether, not set to null.
json call(const std::string& data, std::optional<std::string> value = std::nullopt) {
  json c = {{"to", kRouter}, {"data", data}};
  if (value) c["value"] = *value;
  return c;
}

// Takes any JSON value for the calls, so a test can also pass something that is no list. The chain
// id 0x2105 is 8453, Base.
json withCalls(json calls) {
  json evm = {{"from", kWallet}, {"chainId", "0x2105"}};
  evm["calls"] = std::move(calls);
  json request = json::object();
  request["evm"] = std::move(evm);
  return request;
}
json evmRequest(const std::vector<json>& calls) { return withCalls(json(calls)); }

/// 0.5 ETH for at least 1,000 tokens of 18 decimals.
json buyWithETH() { return call(test::ethForTokens(1e21, {kWETH, kToken}), "0x6f05b59d3b20000"); }
/// 2,000 tokens for at least 150 USDC.
json sellForUSDC() { return call(test::tokensForTokens(2e21, 150e6, {kToken, kUSDC})); }

// Leave node empty to test call data alone; emplace it to add decimals and simulation. sleeper
// must stay declared before solana, whose initializer uses it, since members are built in
// declaration order.
struct Reader {
  test::FakeSleeper sleeper;
  SolanaSource solana{std::string("http://127.0.0.1:9/unused"), std::nullopt, HttpClient::make(), sleeper};
  std::optional<FakeEVMNode> node;
  int lookups = 0;

  std::optional<GateRequest> read(const json& request, RequestReader::PriceLookup price = {}) {
    return RequestReader::read(
        request.dump(), solana,
        [this](const Network& network) -> std::optional<EVMNode> {
          // Counts how often a node is asked for, including when there is none to give.
          ++lookups;
          EXPECT_EQ(network, kBase);
          if (!node) return std::nullopt;
          return EVMNode(node->url(), HttpClient::make());
        },
        std::move(price), 5);
  }
};

TEST(EVMTxRequest, ChainIdIsHexadecimalText) {
  // The text is read as hexadecimal with or without "0x", so "10" means 16 and "2105" means 8453.
  // A JSON number, empty text and a value of 64 f digits name no network.
  struct Case {
    json chain;
    std::optional<Network> network;
  };
  const Case cases[] = {
      {"1", Network::ethereum()}, {"0x1", Network::ethereum()}, {"0xa", Network::optimism()},
      {"10", std::nullopt},  // chain 16: no network
      {"2105", kBase},       {10, std::nullopt},       {"", std::nullopt},
      {"0x" + std::string(64, 'f'), std::nullopt},
  };
  for (const auto& c : cases) {
    test::FakeSleeper sleeper;
    const SolanaSource solana(std::nullopt, std::nullopt, HttpClient::make(), sleeper);
    json request = evmRequest({buyWithETH()});
    request["evm"]["chainId"] = c.chain;
    // Stays empty if the node lookup is not called, which shows that an unknown chain is refused
    // before any node is sought.
    std::optional<Network> asked;
    const auto read = RequestReader::read(
        request.dump(), solana,
        [&](const Network& network) {
          asked = network;
          return std::optional<EVMNode>();
        },
        {}, 1);
    EXPECT_EQ(read.has_value(), c.network.has_value()) << c.chain;
    EXPECT_EQ(asked, c.network) << c.chain;
  }
}

TEST(EVMTxRequest, CallDataGivesSideTokenAndCash) {
  Reader reader;
  // The price is asked for the coin being spent, not the token bought: 0.5 ETH at 3000 gives 1500
  // dollars.
  auto bought = reader.read(evmRequest({buyWithETH()}), [](const AssetID& asset) -> std::optional<double> {
    EXPECT_TRUE(asset.isNative());
    return 3000.0;
  });
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->side, OrderIntent::Side::buy);
  EXPECT_EQ(bought->asset, AssetID::token(kBase, kToken));
  EXPECT_EQ(bought->cashAsset, AssetID::native(kBase));
  EXPECT_DOUBLE_EQ(*bought->cash, 0.5);
  EXPECT_DOUBLE_EQ(*bought->usd, 1500.0);
  EXPECT_FALSE(bought->simulated || bought->slippage);
  EXPECT_EQ(reader.lookups, 1);

  // Token for token, and stablecoin for the native coin, decide nothing: the next call does.
  const json undecided = {call(test::tokensForTokens(1, 1, {kToken, "0x8888888888888888888888888888888888888888"})),
                          call(test::tokensForTokens(1, 1, {kUSDC, kWETH})), buyWithETH()};
  // Each of the first two calls is skipped, so the token comes from the third.
  bought = reader.read(withCalls(undecided));
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->asset, AssetID::token(kBase, kToken));

  // A sale into a stablecoin without a node cannot learn its decimals: no cash, no dollars.
  const auto sold = reader.read(evmRequest({sellForUSDC()}));
  ASSERT_TRUE(sold);
  EXPECT_EQ(sold->side, OrderIntent::Side::sell);
  EXPECT_EQ(sold->cashAsset, AssetID::token(kBase, kUSDC));
  // The call data holds 150,000,000 raw units, which mean nothing as an amount until the decimals
  // are known.
  EXPECT_FALSE(sold->cash || sold->usd);
  // Side and token are enough for the request to count as read, even with no cash.
  EXPECT_TRUE(sold->isRead());
}

TEST(EVMTxRequest, OnlyTheFirstEightReadableCallsCount) {
  const json noSwap = call("0x095ea7b3");
  const json badTarget = {{"to", "0x123"}, {"data", "0x"}};
  json calls = json::array();
  // Eight calls that are no swap fill the limit, pushing the real swap to ninth place.
  for (int i = 0; i < 8; ++i) calls.push_back(noSwap);
  calls.push_back(buyWithETH());

  Reader reader;
  reader.node.emplace();
  // One successful entry without logs for each of the eight calls, so the simulation finds no
  // trade either.
  reader.node->result("eth_simulateV1", FakeEVMNode::block(std::vector<std::pair<bool, json>>(8, {true, json::array()})));
  const auto read = reader.read(withCalls(calls));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->isRead());  // the ninth call, the swap, was never read
  const auto simulated = reader.node->calls("eth_simulateV1");
  ASSERT_EQ(simulated.size(), 1u);
  // The limit holds for the simulation too: the node is sent eight calls, not nine.
  EXPECT_EQ(simulated[0][0]["blockStateCalls"][0]["calls"].size(), 8u);

  // With eight unusable targets in front there is no request at all, unlike above, where the calls
  // were valid but held no swap.
  for (int i = 0; i < 8; ++i) calls[i] = badTarget;
  EXPECT_FALSE(reader.read(withCalls(calls)));

  json tooLong = buyWithETH();
  // Pads with zeros to 20,001 characters, one over the limit. The swap's own arguments stay
  // untouched at the front, so length alone decides. The subtraction is unsigned and relies on the
  // original data being shorter than that.
  tooLong["data"] = tooLong["data"].get<std::string>() + std::string(20'001 - tooLong["data"].get<std::string>().size(), '0');
  EXPECT_FALSE(reader.read(evmRequest({tooLong})));
  tooLong["data"] = tooLong["data"].get<std::string>().substr(0, 20'000);  // 20,000 characters: read
  EXPECT_TRUE(reader.read(evmRequest({tooLong})));

  // Anything but a list of objects is no list of calls; a bad sender gives nothing either.
  EXPECT_FALSE(reader.read(evmRequest({buyWithETH(), "0x"})));
  EXPECT_FALSE(reader.read(withCalls(json::object())));
  json badSender = evmRequest({buyWithETH()});
  badSender["evm"]["from"] = "0x12";
  EXPECT_FALSE(reader.read(badSender));
}

TEST(EVMTxRequest, StablecoinDecimalsComeFromTheNode) {
  Reader reader;
  reader.node.emplace();
  // Six decimals turn the 150,000,000 raw units into 150.
  reader.node->result("eth_call", "0x" + hexWord(std::uint64_t{6}));
  // The simulation fails here, so the result rests on the call data plus the decimals.
  reader.node->on("eth_simulateV1", [](const json&) { return FixtureReply::json(FakeEVMNode::error("unsupported")); });
  int priced = 0;
  const auto sold = reader.read(evmRequest({sellForUSDC()}), [&](const AssetID&) {
    ++priced;
    return std::optional<double>(1.0);
  });
  ASSERT_TRUE(sold);
  EXPECT_DOUBLE_EQ(*sold->cash, 150.0);
  EXPECT_DOUBLE_EQ(*sold->usd, 150.0);
  EXPECT_EQ(priced, 0);  // a stablecoin's dollars need no price
  EXPECT_FALSE(sold->simulated);
  const auto asked = reader.node->calls("eth_call");
  ASSERT_EQ(asked.size(), 1u);  // only the stablecoin the call data names
  EXPECT_EQ(asked[0][0], (json{{"to", kUSDC}, {"data", "0x313ce567"}}));

  // A failing decimals(), or an answer no ERC-20 gives, leaves the cash absent.
  reader.node->on("eth_call", [](const json&) { return FixtureReply::json(FakeEVMNode::error("execution reverted")); });
  auto unknown = reader.read(evmRequest({sellForUSDC()}));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->side, OrderIntent::Side::sell);
  EXPECT_FALSE(unknown->cash || unknown->usd);
  // This word is 2^256 - 1, while decimals() returns a uint8. The sale must still be read, only
  // without cash.
  reader.node->result("eth_call", "0x" + std::string(64, 'f'));
  unknown = reader.read(evmRequest({sellForUSDC()}));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->cash);
}

TEST(EVMTxRequest, TheSimulationOverridesTheCallData) {
  Reader reader;
  // The simulated logs show 1.5 ETH leaving the wallet where the call data says 0.5, so the cash
  // tells which source was used. At a price of 2000 the dollars must be 3000, not 1000.
  reader.node.emplace();
  const json logs = {test::transferLog(std::string(EVMNode::coinMoves), kWallet, kRouter, 1.5e18),
                     test::transferLog(kToken, kRouter, kWallet, 4.2e21)};
  reader.node->result("eth_simulateV1", FakeEVMNode::block({{true, logs}}));
  json request = evmRequest({buyWithETH()});
  request["evm"]["priority"] = "3b9aca00";
  const auto read = reader.read(request, [](const AssetID&) { return std::optional<double>(2000.0); });
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->simulated);
  EXPECT_EQ(read->side, OrderIntent::Side::buy);
  EXPECT_EQ(read->asset, AssetID::token(kBase, kToken));
  EXPECT_DOUBLE_EQ(*read->cash, 1.5);
  EXPECT_DOUBLE_EQ(*read->usd, 3000.0);
  EXPECT_DOUBLE_EQ(*read->priorityFee, 1.0);
  const auto simulated = reader.node->calls("eth_simulateV1");
  ASSERT_EQ(simulated.size(), 1u);
  // The simulation must run with the wallet as sender and the call's own value, or its transfers
  // would not be the wallet's.
  EXPECT_EQ(simulated[0][0]["blockStateCalls"][0]["calls"][0]["from"], kWallet);
  EXPECT_EQ(simulated[0][0]["blockStateCalls"][0]["calls"][0]["value"], "0x6f05b59d3b20000");
  // Plain ether moves emit no logs of their own; this option makes the node report them as
  // transfer logs, from which the spent coin is read.
  EXPECT_EQ(simulated[0][0]["traceTransfers"], true);

  // One reverting call leaves the call data's reading in place.
  reader.node->result("eth_simulateV1", FakeEVMNode::block({{true, logs}, {false, json::array()}}));
  const auto kept = reader.read(evmRequest({buyWithETH(), call("0x095ea7b3")}));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->simulated);
  // The logs still show 1.5 ETH, but 0.5 from the call data stands, because the second call
  // reverted.
  EXPECT_DOUBLE_EQ(*kept->cash, 0.5);

  // A node that reports fewer calls than it was sent did not simulate them all.
  reader.node->result("eth_simulateV1", FakeEVMNode::block({{true, logs}}));
  EXPECT_FALSE(reader.read(evmRequest({buyWithETH(), call("0x095ea7b3")}))->simulated);
}

// Sums what the wallet gained and lost per asset, in raw units. Of the six logs only the first two
// count, and both fall under the native coin: 5 wrapped ether out and 2 coin in give -3. An asset
// with no net change must have no entry, not a zero one.
TEST(EVMTxRequest, TransferChangesReadOnlyTheWalletsERC20Transfers) {
  auto log = [](const json& raw) {
    EVMNode::Log out;
    out.address = raw["address"];
    out.topics = raw["topics"].get<std::vector<std::string>>();
    out.data = raw["data"];
    return out;
  };
  auto nft = log(test::transferLog(kToken, kRouter, kWallet, 7));
  // An ERC-20 Transfer has three topics. A fourth, as in an ERC-721 transfer with its indexed
  // token id, rules the log out; otherwise the 7 would count as an amount of kToken.
  nft.topics.push_back("0x" + hexWord(std::uint64_t{7}));
  auto unreadable = log(test::transferLog(kToken, kRouter, kWallet, 7));
  // A 32-byte word is 66 characters with its "0x"; these 67 digits without a prefix are no such
  // word, so the log is skipped.
  unreadable.data = std::string(67, '1');
  const std::vector<EVMNode::Log> logs = {
      log(test::transferLog(kWETH, kWallet, kRouter, 5)),  // wrapped ether counts as the coin
      log(test::transferLog(std::string(EVMNode::coinMoves), kRouter, kWallet, 2)),
      log(test::transferLog(kUSDC, kWallet, kWallet, 9)),  // to oneself: no change
      log(test::transferLog(kToken, kRouter, "0x2222222222222222222222222222222222222222", 3)),
      nft,
      unreadable,
  };
  EXPECT_EQ(RequestReader::transferChanges("0x1111111111111111111111111111111111111111", logs, kBase),
            (RequestReader::Changes{{AssetID::native(kBase), -3}}));
}

TEST(EVMTxRequest, PriorityIsWeiInGwei) {
  // 0x3b9aca00 is 1,000,000,000 wei, which is 1 gwei; the prefix makes no difference.
  for (const auto* priority : {"3b9aca00", "0x3b9aca00"}) {
    Reader reader;
    json request = evmRequest({buyWithETH()});
    request["evm"]["priority"] = priority;
    EXPECT_DOUBLE_EQ(*reader.read(request)->priorityFee, 1.0) << priority;
  }
  Reader reader;
  json request = evmRequest({buyWithETH()});
  // The same amount as a JSON number gives no fee, but the rest of the request must still be read:
  // the next line uses the result without checking it.
  request["evm"]["priority"] = 1000000000;
  EXPECT_FALSE(reader.read(request)->priorityFee);
}

}  // namespace
}  // namespace qx
