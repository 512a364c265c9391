#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Hex.h"
#include "Review/LiveCash.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using json = nlohmann::json;
using test::FakeSolanaNode;
using test::FixtureReply;
using test::FixtureRequest;

const std::string kApi = "/v2/api";
const std::string kWallet = "0x00000000000000000000000000000000000000aa";
const std::string kWeth = "0x4200000000000000000000000000000000000006";
const std::string kUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";
const std::string kDAI = "0x50c5725949a6f0c72e6c4a641f24049a917db0cb";
const std::string kOther = "0x00000000000000000000000000000000000000bb";
const std::string kOwner = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
const std::string kSolUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kWSOL = "So11111111111111111111111111111111111111112";

Movement touching(std::vector<std::string> assets) {
  Movement movement;
  movement.network = Network::base();
  movement.txID = "0xt";
  for (const auto& asset : assets) movement.deltas[asset] = 1;
  return movement;
}

// An explorer answering from tables: balances by contract ("" for the native coin) and
// decimals replies by contract; a contract absent from a table gets an explorer refusal.
class LiveCashEVM : public ::testing::Test {
 protected:
  test::FixtureServer server;
  test::FakeSleeper sleeper;
  DataSources sources{EVMSource{"KEY", HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper},
                      SolanaSource{server.baseURL() + "/rpc", std::nullopt, HttpClient::make(), sleeper}};
  std::map<std::string, std::string> balances{{"", "2500000000000000000"}, {kWeth, "500000000000000000"}};
  std::map<std::string, std::string> decimals;

  void SetUp() override {
    server.handle(kApi, [this](const FixtureRequest& request) {
      if (request.param("module") == "proxy") {
        const auto it = decimals.find(request.param("to"));
        if (it == decimals.end()) return FixtureReply::json(R"({"error":{"message":"execution reverted"}})");
        return FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", it->second}}.dump());
      }
      const auto it = balances.find(request.param("contractaddress"));
      if (it == balances.end()) return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Error! Invalid contract"})");
      return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", it->second}}.dump());
    });
  }

  std::optional<LiveCash::Held> read(const std::vector<Movement>& movements) {
    return LiveCash::read(sources, kWallet, Network::base(), movements);
  }

  // Each request as its action and contract, in order.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests(kApi)) {
      out.push_back(request.param("action") + " " + request.param("contractaddress") + request.param("to"));
    }
    return out;
  }
};

TEST_F(LiveCashEVM, NativeCoinAddsTheWrappedCoinAndNeedsNoMovements) {
  const auto held = read({});
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, (LiveCash::Held{{AssetID::native(Network::base()), 3.0}}));
  EXPECT_EQ(asked(), (std::vector<std::string>{"balance ", "tokenbalance " + kWeth}));
  EXPECT_EQ(server.requests(kApi).at(1).param("address"), kWallet);
}

TEST_F(LiveCashEVM, ReadsOnlyTheStablecoinsTheMovementsTouchedInAddressOrder) {
  balances[kUSDC] = "1500000";
  balances[kDAI] = "7";
  decimals[kUSDC] = "0x" + hexWord(std::uint64_t{6});  // the usual 32-byte word
  decimals[kDAI] = "0x";  // no decimals: the raw balance is the amount
  const auto held = read({touching({kUSDC, kOther}), touching({kDAI, kUSDC})});
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, (LiveCash::Held{{AssetID::native(Network::base()), 3.0},
                                   {AssetID{Network::base(), kUSDC}, 1.5},
                                   {AssetID{Network::base(), kDAI}, 7.0}}));
  EXPECT_EQ(asked(), (std::vector<std::string>{"balance ", "tokenbalance " + kWeth, "tokenbalance " + kDAI,
                                               "eth_call " + kDAI, "tokenbalance " + kUSDC, "eth_call " + kUSDC}));
  EXPECT_EQ(server.requests(kApi).at(3).param("data"), "0x313ce567");
}

TEST_F(LiveCashEVM, AnyFailureOrBadDecimalsLeavesNoCashAtAll) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"37 decimals", [&] { decimals[kUSDC] = "0x25"; }},
      {"a decimals reply that is not hex", [&] { decimals[kUSDC] = "0x0g"; }},
      {"a reverted decimals call", [&] { decimals.erase(kUSDC); }},
      {"the second stablecoin's balance refused", [&] { balances.erase(kUSDC); }},
      {"the wrapped coin's balance refused", [&] { balances.erase(kWeth); }},
      {"the native balance refused", [&] { balances.erase(""); }},
  };
  for (const auto& c : cases) {
    balances = {{"", "1"}, {kWeth, "0"}, {kUSDC, "1"}, {kDAI, "1"}};
    decimals = {{kUSDC, "0x06"}, {kDAI, "0x12"}};
    ASSERT_TRUE(read({touching({kUSDC, kDAI})})) << c.what;
    c.spoil();
    EXPECT_EQ(read({touching({kUSDC, kDAI})}), std::nullopt) << c.what;
  }
}

TEST_F(LiveCashEVM, ANetworkTheExplorerCannotReadHasNoCash) {
  DataSources keyless{EVMSource{std::nullopt, HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper}};
  EXPECT_EQ(LiveCash::read(keyless, kWallet, Network::base(), {}), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LiveCashEVM, VenuesAndHyperliquidAskNothing) {
  for (const auto& network : {Network::hyperliquid(), Network::coinbase(), Network::kraken()}) {
    EXPECT_EQ(LiveCash::read(sources, kWallet, network, {}), std::nullopt) << network.id();
  }
  EXPECT_TRUE(server.requests().empty());
}

json tokenAccount(const std::string& pubkey, const std::string& mint, const std::string& amount, double lamports) {
  return {{"pubkey", pubkey},
          {"account",
           {{"lamports", lamports},
            {"data", {{"parsed", {{"info", {{"mint", mint}, {"tokenAmount", {{"uiAmountString", amount}}}}}}}}}}}};
}

class LiveCashSolana : public ::testing::Test {
 protected:
  FakeSolanaNode node;
  test::FakeSleeper sleeper;
  DataSources sources{EVMSource{"KEY", HttpClient::make(), EVMExplorerOrigins{}, sleeper},
                      SolanaSource{node.url(), std::nullopt, HttpClient::make(), sleeper}};

  void SetUp() override { node.setResult("getBalance", {{"context", {{"slot", 1}}}, {"value", 2'000'000'000}}); }

  std::optional<LiveCash::Held> read() { return LiveCash::read(sources, kOwner, Network::solana(), {}); }
};

TEST_F(LiveCashSolana, AWalletWithoutTokenAccountsHoldsItsSol) {
  EXPECT_EQ(read(), (LiveCash::Held{{AssetID::native(Network::solana()), 2.0}}));
  const auto programs = node.calls("getTokenAccountsByOwner");
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0][1]["programId"], SolanaSource::tokenProgram);
  EXPECT_EQ(programs[1][1]["programId"], SolanaSource::token2022Program);
}

TEST_F(LiveCashSolana, TokenAccountsAddTheirSolAndStablecoinsAddUp) {
  node.setTokenAccounts(kOwner, std::string(SolanaSource::tokenProgram),
                        json::array({tokenAccount("A1", kSolUSDC, "10.5", 2'000'000),
                                     tokenAccount("A2", kWSOL, "1.25", 1'252'039'280),  // wrapped SOL: its lamports only
                                     tokenAccount("A3", "MemeMint1111111111111111111111111111111111", "900", 2'000'000)}));
  node.setTokenAccounts(kOwner, std::string(SolanaSource::token2022Program),
                        json::array({tokenAccount("A4", kSolUSDC + " \n", "4.5", 1'000'000)}));
  const auto held = read();
  ASSERT_TRUE(held);
  ASSERT_EQ(held->size(), 2u);
  EXPECT_NEAR(held->at(AssetID::native(Network::solana())), 2.0 + 0.002 + 1.25203928 + 0.002 + 0.001, 1e-12);
  EXPECT_DOUBLE_EQ(held->at(AssetID{Network::solana(), kSolUSDC}), 15.0);
}

TEST_F(LiveCashSolana, AFailureOfEitherProgramOrTheBalanceLeavesNoCash) {
  node.setTokenAccounts(kOwner, std::string(SolanaSource::tokenProgram),
                        json::array({tokenAccount("A1", kSolUSDC, "10", 2'000'000)}));
  const auto refusal = FixtureReply::json(FakeSolanaNode::errorBody(-32602, "Invalid param"));
  node.override("getTokenAccountsByOwner", [&](const json& params) {
    if (params[1]["programId"] == SolanaSource::token2022Program) return refusal;
    return FixtureReply::json(FakeSolanaNode::resultBody(
        {{"context", {{"slot", 1}}}, {"value", json::array({tokenAccount("A1", kSolUSDC, "10", 2'000'000)})}}));
  });
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(node.calls("getTokenAccountsByOwner").front()[1]["programId"], SolanaSource::tokenProgram);

  node.override("getTokenAccountsByOwner", [&](const json&) { return refusal; });
  EXPECT_EQ(read(), std::nullopt);
  node.failNext("getBalance", refusal, 20);
  EXPECT_EQ(read(), std::nullopt);
}

}  // namespace
}  // namespace qx
