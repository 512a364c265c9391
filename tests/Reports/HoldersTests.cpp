#include "Reports/Holders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Hex.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;

/// Wallet keys: multiples of the Ed25519 base point are points of the curve.
const std::string kAlice = SolanaKey::base58Encode(*bytesFromHex("58" + std::string(62, '6')));
const std::string kBob = SolanaKey::base58Encode(*bytesFromHex("c9a3f86aae465f0e56513864510f3997561fa2c9e85ea21dc2292309f3cd6022"));
/// A program-derived address: 32 bytes that are no point of the curve.
const std::string kVault = SolanaKey::base58Encode(*bytesFromHex("02" + std::string(62, '0')));
const std::string kCoinbase = "H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS";
const std::string kMint = "MintMintMintMintMintMintMintMint11111111111";

json ownedBy(const std::string& owner) {
  return json{{"owner", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"},
              {"data", {{"parsed", {{"info", {{"owner", owner}, {"mint", kMint}}}, {"type", "account"}}}}}};
}

TEST(Holders, TheKeysOfTheseTestsAreWhatTheySayTheyAre) {
  EXPECT_TRUE(SolanaKey::isOnCurve(*SolanaKey::base58Decode(kAlice)));
  EXPECT_TRUE(SolanaKey::isOnCurve(*SolanaKey::base58Decode(kBob)));
  EXPECT_FALSE(SolanaKey::isOnCurve(*SolanaKey::base58Decode(kVault)));
}

TEST(Holders, OwnersAddUpTheirAccountsAndLeaveOutOwnExchangeAndProgramOwners) {
  const std::vector<SolanaAccounts::Holder> largest{{"A1", 300}, {"A2", 100}, {"A3", 200}, {"A4", 150},
                                                    {"A5", 120}, {"A6", 50},  {"A7", 40},  {"A8", 30}, {"A9", 20}};
  json odd = ownedBy(kBob);
  odd["data"]["parsed"]["info"]["owner"] = 7;
  const std::vector<SolanaAccounts::AccountState> records{
      ownedBy(kAlice), ownedBy(kAlice),   // one wallet's two accounts
      ownedBy(kVault),                    // a pool's vault
      ownedBy("Me111111111111111111111111111111111111111"),  // the trader
      ownedBy(kCoinbase),                 // an exchange
      std::nullopt,                       // an account that does not exist
      odd,                                // an owner that is no text
      json::object(),
      ownedBy(kBob),
  };
  const Holders::List list = Holders::owners(largest, records, {"Me111111111111111111111111111111111111111"}, 1'000);
  EXPECT_EQ(list, (Holders::List{{kAlice, 0.4}, {kBob, 0.02}}));
  // Fewer records than accounts: only the pairs are read.
  EXPECT_EQ(Holders::owners(largest, {ownedBy(kBob)}, {}, 1'000), (Holders::List{{kBob, 0.3}}));
}

TEST(Holders, OverlapIsSharedOwnersOverAllOwners) {
  EXPECT_EQ(Holders::overlap({}, {}), 0);
  const Holders::List abc{{"a", 0.1}, {"b", 0.2}, {"c", 0.3}};
  EXPECT_EQ(Holders::overlap(abc, abc), 1);
  EXPECT_DOUBLE_EQ(Holders::overlap({{"a", 0.1}, {"b", 0.1}}, {{"b", 0.5}, {"c", 0.1}}), 1.0 / 3);
  EXPECT_EQ(Holders::overlap(abc, {}), 0);
}

class HoldersTop : public ::testing::Test {
 protected:
  test::FakeSolanaNode node;
  test::FakeSleeper sleeper;
  SolanaSource solana{node.url(), std::nullopt, HttpClient::make(), sleeper};

  void SetUp() override {
    node.setResult("getTokenLargestAccounts",
                   {{"context", {{"slot", 1}}},
                    {"value", json::array({{{"address", "A1"}, {"uiAmountString", "300"}},
                                           {{"address", "A2"}, {"uiAmountString", "100"}},
                                           {{"address", "A3"}, {"amount", "5"}}})}});  // no amount text: skipped
    node.setResult("getMultipleAccounts", {{"context", {{"slot", 1}}}, {"value", json::array({ownedBy(kAlice), ownedBy(kBob)})}});
    node.setResult("getTokenSupply", {{"context", {{"slot", 1}}}, {"value", {{"uiAmountString", "2000"}}}});
  }
};

TEST_F(HoldersTop, ReadsAccountsRecordsAndSupplyInTurn) {
  EXPECT_EQ(Holders::top(kMint, solana, {}, 4), (Holders::List{{kAlice, 0.15}, {kBob, 0.05}}));
  EXPECT_EQ(node.calls("getTokenLargestAccounts").at(0), (json{kMint}));
  EXPECT_EQ(node.calls("getMultipleAccounts").at(0).at(0), (json{"A1", "A2"}));
  EXPECT_EQ(node.calls("getTokenSupply").at(0), (json{kMint}));
}

TEST_F(HoldersTop, AnyFailedReadOrMissingSupplyIsNoList) {
  // Records that cannot be read one by one still give what could be read: here nothing.
  node.setResult("getMultipleAccounts", {{"value", json::array({nullptr, json::object()})}});
  EXPECT_EQ(Holders::top(kMint, solana, {}, 4), Holders::List{});

  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"no large accounts", [&] { node.setResult("getTokenLargestAccounts", {{"value", json::array()}}); }},
      {"an unreadable account list", [&] { node.setResult("getTokenLargestAccounts", {{"value", "none"}}); }},
      {"records refused", [&] { node.setResult("getMultipleAccounts", {{"value", json::array({nullptr})}}); }},
      {"no supply", [&] { node.setResult("getTokenSupply", {{"value", json::object()}}); }},
      {"a supply of 0", [&] { node.setResult("getTokenSupply", {{"value", {{"uiAmountString", "0"}}}}); }},
      {"a node error", [&] { node.failNext("getTokenSupply", test::FixtureReply::json(test::FakeSolanaNode::errorBody(-32602, "bad mint")), 20); }},
  };
  for (const auto& c : cases) {
    SetUp();
    c.spoil();
    EXPECT_EQ(Holders::top(kMint, solana, {}, 4), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace qx
