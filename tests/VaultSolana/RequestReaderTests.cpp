/*
 * Checks how a raw request text becomes a GateRequest and when it is turned down. The cases work
 * inwards: size and shape of the JSON, the choice between its tx and evm members, the swap read
 * from balance changes, the dollar value of its cash, and last the time-outs of the network calls.
 * Offline serves the tests that need no EVM node. TimeoutRecorder replaces the HTTP session in the
 * last test, so that one record holds both the Solana and the EVM calls.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"
#include "VaultSolana/RequestReader.h"
#include "VaultSolana/RequestFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace request_reader_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

const std::string kWallet = "0x1111111111111111111111111111111111111111";
const std::string kToken = "0x9999999999999999999999999999999999999999";
const std::string kWETH = "0x4200000000000000000000000000000000000006";
const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";

/// A readable EVM request on Base: 0.5 ETH for a token.
json evmObject() {
  json call = {{"to", "0x4752ba5dbc23f44d87826276bf6fd6b1c372ad24"},
               {"data", test::ethForTokens(1, {kWETH, kToken})},
               {"value", "0x6f05b59d3b20000"}};
  json evm = {{"from", kWallet}, {"chainId", "0x2105"}};
  evm["calls"] = json::array();
  evm["calls"].push_back(std::move(call));
  return evm;
}

// The node lookup yields no node and the price lookup is an empty function, so an EVM request is
// read from its own call data. sleeper stands before solana because members are built in
// declaration order and solana's initialiser uses it.
struct Offline {
  test::FakeSleeper sleeper;
  SolanaSource solana{std::string("http://127.0.0.1:9/unused"), std::nullopt, HttpClient::make(), sleeper};

  std::optional<GateRequest> read(std::string_view request) {
    return RequestReader::read(request, solana, [](const Network&) { return std::nullopt; }, {}, 1);
  }
};

TEST(RequestReader, TheRequestMustBeAnObjectOfAtMost32768Bytes) {
  Offline offline;
  json object = json::object();
  object["evm"] = evmObject();
  const std::string text = object.dump();
  // JSON allows blanks after the value, so the padding changes the size and nothing else. The
  // object must stay shorter than the cap, or this unsigned subtraction would wrap.
  std::string padded = text + std::string(RequestReader::maxRequestBytes - text.size(), ' ');
  ASSERT_EQ(padded.size(), 32'768u);
  EXPECT_TRUE(offline.read(padded));
  padded.push_back(' ');
  EXPECT_FALSE(offline.read(padded));

  // An object inside an array does not count as the request, and an evm member must itself be an
  // object. The last entry is 40 balanced brackets: well-formed and deeply nested, yet still an
  // array.
  for (const std::string& bad : std::vector<std::string>{"", "[]", "[{\"evm\":{}}]", "{\"evm\":", "{}", "{\"evm\":[]}", "{\"other\":1}", "null",
                                std::string(40, '[') + std::string(40, ']')}) {
    EXPECT_FALSE(offline.read(bad)) << bad;
  }
}

TEST(RequestReader, AUsableTxDecidesAloneAndAnUnusableOneFallsToEVM) {
  Offline offline;
  // Valid base64 of zero bytes: no transaction. Within the cap it decides (nothing); past
  // the cap it is not decoded and the EVM request is read.
  const auto withTx = [](json tx) {
    json request = json::object();
    request["tx"] = std::move(tx);
    request["evm"] = evmObject();
    return request.dump();
  };
  // 5,464 characters are 1,366 groups of four, or 4,098 bytes decoded; 5,468 are one group more.
  // Both lengths are multiples of four, so it is the length and not broken base64 that separates
  // the two outcomes.
  EXPECT_FALSE(offline.read(withTx(std::string(5'464, 'A'))));
  EXPECT_FALSE(offline.read(withTx("")));
  EXPECT_TRUE(offline.read(withTx(std::string(5'468, 'A'))));
  EXPECT_TRUE(offline.read(withTx("not base64!")));
  // A tx that is not a string falls to the EVM request just as bad base64 does. Without an evm
  // member there is nothing to fall to, hence the refusal after it.
  EXPECT_TRUE(offline.read(withTx(12)));
  EXPECT_FALSE(offline.read(json{{"tx", "not base64!"}}.dump()));
}

TEST(RequestReader, SwapShapeOfBalanceChanges) {
  const Network sol = Network::solana();
  const AssetID token = AssetID::token(sol, test::key(2));
  const AssetID other = AssetID::token(sol, test::key(3));
  const AssetID native = AssetID::native(sol);
  const AssetID usdc = AssetID::token(sol, test::kUSDC);
  using Side = OrderIntent::Side;
  struct Case {
    const char* name;
    RequestReader::Changes changes;
    std::optional<RequestReader::Shape> shape;
  };
  // Amounts are signed from the signer's side: positive received, negative spent. The shape turns
  // the cash positive and lets the side carry the direction. Cash changes compare by size, so 25
  // USDC beats 0.01 SOL as bare numbers; no price is passed in. If the largest one moves the same
  // way as the token, as with +2 SOL beside +100 tokens, a smaller opposite change is not tried
  // instead.
  const Case cases[] = {
      {"buy with the coin", {{token, 100}, {native, -1.5}}, RequestReader::Shape{Side::buy, token, 1.5, native}},
      {"sell for a stablecoin", {{token, -100}, {usdc, 40}}, RequestReader::Shape{Side::sell, token, 40, usdc}},
      {"the largest cash change decides", {{token, 100}, {native, -0.01}, {usdc, -25}},
       RequestReader::Shape{Side::buy, token, 25, usdc}},
      {"largest cash moves with the token", {{token, 100}, {native, 2}, {usdc, -1}}, std::nullopt},
      {"token for token", {{token, 100}, {other, -5}, {native, -0.01}}, std::nullopt},
      {"no cash", {{token, 100}}, std::nullopt},
      {"no token", {{native, -1}, {usdc, 150}}, std::nullopt},
      {"both received", {{token, 100}, {native, 1}}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RequestReader::swapShape(c.changes), c.shape) << c.name;
}

TEST(RequestReader, DollarValueOfTheCash) {
  const Network sol = Network::solana();
  int asked = 0;
  const RequestReader::PriceLookup price = [&](const AssetID& asset) -> std::optional<double> {
    ++asked;
    // Both branches need a common type, and a plain 200 has none with std::nullopt, hence the
    // explicit optional.
    return asset.isNative() ? std::optional<double>(200) : std::nullopt;
  };
  struct Case {
    const char* name;
    std::optional<double> cash;
    std::optional<AssetID> cashAsset;
    std::optional<double> usd;
    int asked;
  };
  // The last column counts lookups. 1.5 coins at 200 give 300 dollars after one lookup, while 40
  // USDC are taken at face value with none. Missing cash ends the work before the lookup is
  // called.
  const Case cases[] = {
      {"coin: cash times price", 1.5, AssetID::native(sol), 300.0, 1},
      {"stablecoin: no price asked", 40, AssetID::token(sol, test::kUSDC), 40.0, 0},
      {"no price", 3, AssetID::token(sol, test::key(2)), std::nullopt, 1},
      {"no cash", std::nullopt, AssetID::native(sol), std::nullopt, 0},
  };
  for (const auto& c : cases) {
    asked = 0;
    GateRequest request;
    request.cash = c.cash;
    request.cashAsset = c.cashAsset;
    RequestReader::priceCash(request, price);
    EXPECT_EQ(request.usd, c.usd) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
  // A lookup that throws leaves the dollars out and the read standing.
  GateRequest request;
  request.cash = 1;
  request.cashAsset = AssetID::native(sol);
  RequestReader::priceCash(request, [](const AssetID&) -> std::optional<double> { throw std::runtime_error("down"); });
  EXPECT_FALSE(request.usd);
}

/// A session that answers every JSON-RPC call with an empty result after noting its time-out.
class TimeoutRecorder final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request, std::stop_token) const override {
    const auto body = json::parse(request.body);
    const std::string method = body["method"];
    {
      std::lock_guard lock(mutex_);
      // A request that carries no time-out is noted as -1 and so still appears in the record.
      seen.emplace_back(method, request.timeoutSeconds.value_or(-1));
    }
    json result;
    if (method == "getMultipleAccounts") {
      result = {{"value", json::array()}};
      // One null for each address asked, so the answer has the length of the question and reports
      // each account as absent.
      for (std::size_t i = 0; i < body["params"][0].size(); ++i) result["value"].push_back(nullptr);
    } else if (method == "simulateTransaction") {
      result = {{"value", {{"err", nullptr}, {"accounts", json::array()}}}};
    } else if (method == "eth_call") {
      result = "0x" + hexWord(std::uint64_t{6});
    } else {
      result = test::FakeEVMNode::block({{true, json::array()}});
    }
    HttpResponse response;
    response.status = 200;
    response.body = json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump();
    return response;
  }
  // send() is const in the interface, so the record and its lock are mutable. The lock lets calls
  // from several threads add to the same list.
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, double>> seen;
};

TEST(RequestReader, ASpentBudgetStillMakesEveryCallWithTheShortestTimeOut) {
  const auto session = std::make_shared<TimeoutRecorder>();
  test::FakeSleeper sleeper;
  const SolanaSource solana(std::string("http://127.0.0.1:9/rpc"), std::nullopt, session, sleeper);

  test::MessageBuilder b;
  b.signers = {test::key(1)};
  b.writable = {test::key(3)};
  b.readonly = {test::kCurve};
  b.call(test::kCurve, {test::key(3)}, {});
  ASSERT_TRUE(RequestReader::read(json{{"tx", b.base64()}}.dump(), solana, {}, {}, 0));

  json evm = evmObject();
  // The ETH purchase becomes a swap of the token into USDC. The method list at the end then
  // expects an eth_call besides the simulation.
  evm["calls"][0]["data"] = test::tokensForTokens(1, 1, {kToken, kUSDC});
  const auto node = [&](const Network&) { return std::optional<EVMNode>(EVMNode("http://127.0.0.1:9/rpc", session)); };
  json request = json::object();
  request["evm"] = evm;
  ASSERT_TRUE(RequestReader::read(request.dump(), solana, node, {}, 0));

  std::vector<std::string> methods;
  for (const auto& [method, timeout] : session->seen) {
    methods.push_back(method);
    EXPECT_DOUBLE_EQ(timeout, RequestReader::minimumTimeout) << method;
  }
  // Sorting makes the comparison independent of the order in which the calls were made. The list
  // must match exactly, so a call that was skipped and one that was repeated both fail the test.
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (std::vector<std::string>{"eth_call", "eth_simulateV1", "getMultipleAccounts", "simulateTransaction"}));
}

}  // namespace request_reader_tests
}  // namespace
}  // namespace qx
