#include <gtest/gtest.h>

#include "Foundation/Base64.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "support/FakeSolanaNode.h"
#include "support/Thrown.h"
#include "VaultSolana/VaultKeys.h"

namespace qx {
namespace {
namespace firewall_solana_client_tests {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// A Solana node holding accounts by key, answering "getAccountInfo" from them.
struct Chain {
  test::FakeSolanaNode node;
  std::map<std::string, json> accounts;

  Chain() {
    node.override("getAccountInfo", [this](const json& params) {
      auto found = accounts.find(params.at(0).get<std::string>());
      json value = found == accounts.end() ? json(nullptr) : found->second;
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"context", {{"slot", 1}}}, {"value", value}}));
    });
  }

  void put(const SolanaKey& key, const Bytes& data, std::uint64_t lamports, const SolanaKey& owner) {
    accounts[key.description()] = {{"data", {base64Encode(data), "base64"}},
                                   {"lamports", lamports},
                                   {"owner", owner.description()},
                                   {"executable", false}};
  }

  FirewallSolanaClient client(const std::string& address) {
    FirewallVault vault;
    vault.network = {VaultNetwork::solanaDevnet(), node.url()};
    vault.address = address;
    return FirewallSolanaClient(vault, nullptr);
  }
};

// The vault program's account with every fixed field zero and six empty slots.
Bytes emptyVaultAccount() { return Bytes(1307 + 6 * 10, 0); }

template <class F>
std::optional<FirewallFailure> failureOf(F&& operation) {
  return thrownOf<FirewallFailure>(std::forward<F>(operation));
}

TEST(FirewallSolanaClient, NetworkBehindANodeURL) {
  test::FakeSolanaNode node;
  auto networkOf = [&](const std::string& genesis, const std::string& url) {
    node.setResult("getGenesisHash", genesis);
    return FirewallSolanaClient::network(url, nullptr);
  };
  EXPECT_EQ(networkOf("EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG", node.url()).chain, VaultNetwork::solanaDevnet());
  // A fresh local validator.
  EXPECT_EQ(networkOf("4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY", node.url()).chain,
            (VaultNetwork::Chain{VaultNetwork::Solana{"4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY"}}));
  // The main cluster behind a local node, and another cluster on a remote host, are refused.
  EXPECT_EQ(failureOf([&] { networkOf("5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d", node.url()); }),
            FirewallFailure::networkNotAllowed());
  node.setResult("getGenesisHash", 42);
  EXPECT_EQ(failureOf([&] { FirewallSolanaClient::network(node.url(), nullptr); }),
            FirewallFailure::node("no genesis hash"));
  // The hosts the node answers on here are this machine's; the rule for other hosts is the
  // networks' own (devnet anywhere, another cluster only here), shown without a request.
  const VaultNetwork::Chain fresh = VaultNetwork::Solana{"4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY"};
  EXPECT_TRUE((VaultNetwork{fresh, "http://[::1]:8899"}.allowed()));
  EXPECT_FALSE((VaultNetwork{fresh, "https://api.testnet.example"}.allowed()));
  EXPECT_TRUE((VaultNetwork{VaultNetwork::solanaDevnet(), "https://rpc.devnet.example"}.allowed()));
}

TEST(FirewallSolanaClient, StateReadFailures) {
  Chain chain;
  const SolanaKey vault = test::filledKey(0x31);
  auto client = chain.client(vault.description());
  const std::string noVault = "Failed: no vault at " + vault.description();

  auto missing = failureOf([&] { client.state(); });
  ASSERT_TRUE(missing);
  EXPECT_STREQ(missing->what(), noVault.c_str());

  chain.put(vault, emptyVaultAccount(), 10, SolanaKey::token());
  EXPECT_EQ(failureOf([&] { client.state(); }), FirewallFailure::failed("no vault at " + vault.description()));

  EXPECT_EQ(failureOf([&] { chain.client("not base58 0OIl").state(); }), FirewallFailure::failed("no vault at not base58 0OIl"));

  chain.put(vault, Bytes(1307, 0), 10, FirewallSolana::builtInProgram());
  chain.node.setResult("getMinimumBalanceForRentExemption", 5);
  EXPECT_EQ(failureOf([&] { client.state(); }), FirewallFailure::failed("unreadable vault"));

  chain.put(vault, emptyVaultAccount(), 10, FirewallSolana::builtInProgram());
  chain.node.setResult("getMinimumBalanceForRentExemption", "lots");
  EXPECT_EQ(failureOf([&] { client.state(); }), FirewallFailure::failed("unreadable vault"));

  // A record of a deployment reads only an account of that deployment's program: the built-in
  // id's account is no vault of it, and an id that is no key is no program at all.
  chain.node.setResult("getMinimumBalanceForRentExemption", 5);
  FirewallSolanaClient deployed = client;
  deployed.vault.program = test::filledKey(0x7E).description();
  EXPECT_EQ(failureOf([&] { deployed.state(); }), FirewallFailure::failed("no vault at " + vault.description()));
  chain.put(vault, emptyVaultAccount(), 10, test::filledKey(0x7E));
  EXPECT_NO_THROW(deployed.state());
  EXPECT_EQ(failureOf([&] { client.state(); }), FirewallFailure::failed("no vault at " + vault.description()));
  deployed.vault.program = "0OIl";
  EXPECT_EQ(failureOf([&] { deployed.state(); }), FirewallFailure::failed("no vault program 0OIl"));
}

// The vault's rule for the keeper's value, as the client foresees it: the most a sale brings at
// the readings of the ten minutes before now, which must hold one in every minute and the oldest
// from ten minutes ago or earlier, unless the buy lies within them.
TEST(FirewallSolanaClient, TheKeepersValueFollowsTheVaultsReadings) {
  using Watch = FirewallSolanaClient::Watch;
  constexpr Date kNow = 1'700'000'140;  // 40 s into its minute
  const auto everyMinute = [](Date first, std::uint64_t cash) {
    std::vector<Watch::Reading> out;
    for (int i = 0; i <= 10; ++i) out.push_back({first + 60 * i, 1000, cash});
    return out;
  };
  struct Case {
    const char* name;
    Date boughtAt;
    std::vector<Watch::Reading> readings;
    std::optional<std::uint64_t> value;  ///< of a sale of 1000 tokens
  };
  std::vector<Watch::Reading> oneHigh = everyMinute(kNow - 630, 100);
  oneHigh[4].cash = 300;
  std::vector<Watch::Reading> gap = everyMinute(kNow - 630, 100);
  gap.erase(gap.begin() + 5);
  std::vector<Watch::Reading> olderHigh = everyMinute(kNow - 630, 100);
  olderHigh.insert(olderHigh.begin(), {kNow - 690, 1000, 900});  // a minute before the window
  const std::vector<Case> cases{
      {"one a minute from before the window", 0, everyMinute(kNow - 630, 100), 50},
      {"the highest of the window", 0, oneHigh, 150},
      {"a minute without a reading", 0, gap, std::nullopt},
      {"the oldest reading later than ten minutes ago", 0, everyMinute(kNow - 590, 100), std::nullopt},
      {"a reading from before the window counts no more", 0, olderHigh, 50},
      {"a buy within the window needs no other reading", kNow - 100, {{kNow - 100, 1000, 100}}, 50},
      {"a buy before the window is no reading of it", kNow - 700, {{kNow - 100, 1000, 100}}, std::nullopt},
  };
  for (const Case& c : cases) {
    Watch watch;
    watch.boughtAt = c.boughtAt;
    watch.readings = c.readings;
    EXPECT_EQ(watch.value(1000, kNow), c.value) << c.name;
  }
}

TEST(FirewallSolanaClient, StateWithRentAndTheChainClock) {
  Chain chain;
  const SolanaKey vault = test::filledKey(0x31);
  auto client = chain.client(vault.description());
  chain.put(vault, emptyVaultAccount(), 2'000'000, FirewallSolana::builtInProgram());
  chain.node.setResult("getMinimumBalanceForRentExemption", 1'500'000);

  auto state = client.state();
  EXPECT_EQ(state.cash, 500'000u);
  EXPECT_FALSE(state.chainTime);  // no clock account
  EXPECT_EQ(chain.node.calls("getMinimumBalanceForRentExemption").back(), json::array({1367}));

  Bytes clock(39, 0);
  chain.put(FirewallSolanaClient::clock(), clock, 1, SolanaKey::system());
  EXPECT_FALSE(client.state().chainTime);
  clock.resize(40, 0);
  clock[32] = 0x00;
  clock[33] = 0xF1;
  clock[34] = 0x53;
  clock[35] = 0x65;  // 1,700,000,000 little-endian
  chain.put(FirewallSolanaClient::clock(), clock, 1, SolanaKey::system());
  EXPECT_EQ(client.state().chainTime, 1'700'000'000);

  chain.node.failNext("getAccountInfo", test::FixtureReply::json(test::FakeSolanaNode::errorBody(-32000, "busy")), 1);
  EXPECT_EQ(failureOf([&] { client.state(); }), FirewallFailure::node("busy"));
}

TEST(FirewallSolanaClient, BalancesHoldingsRentAndPoolCash) {
  Chain chain;
  const SolanaKey vault = test::filledKey(0x31);
  auto client = chain.client(vault.description());

  chain.node.setResult("getBalance", json{{"context", {{"slot", 1}}}});
  EXPECT_EQ(client.balance(test::filledKey(1)), 0u);
  chain.node.setResult("getBalance", json{{"value", "many"}});
  EXPECT_EQ(client.balance(test::filledKey(1)), 0u);
  chain.node.setResult("getBalance", json{{"value", 42}});
  EXPECT_EQ(client.balance(test::filledKey(1)), 42u);
  EXPECT_EQ(chain.node.calls("getBalance").back(), json::array({test::filledKey(1).description(), {{"commitment", "confirmed"}}}));

  auto market = FirewallSolana::Market::pumpCurve(test::filledKey(0x40), SolanaKey::token());
  EXPECT_EQ(client.held(market), 0u);  // never bought
  Bytes tokenAccount(165, 0);
  tokenAccount[64] = 7;
  chain.put(SolanaKey::ata(client.purse(), market.mint, market.tokenProgram), tokenAccount, 1, SolanaKey::token());
  EXPECT_EQ(client.held(market), 7u);

  chain.node.setResult("getMinimumBalanceForRentExemption", nullptr);
  EXPECT_EQ(failureOf([&] { client.rentMinimum(165); }), FirewallFailure::node("no rent"));

  // A curve's real SOL reserve at bytes 32 to 39, a PumpSwap pool's wrapped-SOL account, the
  // fallback for Raydium.
  Bytes curve(39, 0);
  chain.put(market.pool, curve, 1, FirewallSolana::pump());
  EXPECT_EQ(failureOf([&] { client.marketExtraRead(Attestation::Venue::pumpCurve, market.pool, {}, 5); }),
            FirewallFailure::noPool());
  curve.resize(40, 0);
  curve[32] = 9;
  chain.put(market.pool, curve, 1, FirewallSolana::pump());
  EXPECT_EQ(client.marketExtraRead(Attestation::Venue::pumpCurve, market.pool, {}, 5), UInt128{9});
  EXPECT_EQ(client.marketExtraRead(Attestation::Venue::pumpSwap, test::filledKey(0x41), {test::filledKey(0x42), test::filledKey(0x43)}, 5), UInt128{0});
  EXPECT_EQ(client.marketExtraRead(Attestation::Venue::raydiumCpmm, test::filledKey(0x41), {}, 5), UInt128{5});
}

}  // namespace firewall_solana_client_tests
}  // namespace
}  // namespace qx
