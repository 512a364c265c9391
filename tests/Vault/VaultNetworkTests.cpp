/*
 * Checks which pairs of chain and node address are allowed, what a network is called, which rule
 * network and cash unit it maps to, and its JSON form. One table drives the first test, with the
 * name and rule network checked for refused networks too. The second test goes to JSON and back,
 * then damages a good value in one way at a time and expects a decoding error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Vault/VaultNetwork.h"

namespace qx {
namespace {
namespace vault_network_tests {

TEST(VaultNetwork, AllowedNamesAndRuleNetworks) {
  struct Case {
    VaultNetwork::Chain chain;
    std::string rpc;
    bool allowed;
    std::string name;
    std::string ruleNetwork;
  };
  const VaultNetwork::Chain local = VaultNetwork::EVM{31337};
  const VaultNetwork::Chain otherCluster = VaultNetwork::Solana{"4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY"};
  const VaultNetwork::Chain mainCluster = VaultNetwork::Solana{"5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d"};
  std::vector<Case> cases{
      {VaultNetwork::sepolia(), "https://rpc.sepolia.org", true, "Sepolia", "ethereum"},
      {VaultNetwork::baseSepolia(), "https://sepolia.base.org", true, "Base Sepolia", "base"},
      {VaultNetwork::solanaDevnet(), "https://api.devnet.solana.com", true, "Solana devnet", "solana"},
      {VaultNetwork::sepolia(), "http://127.0.0.1:8545", true, "Sepolia", "ethereum"},
      {local, "http://localhost:8545", true, "Local EVM (31337)", "base"},
      {local, "http://127.0.0.1:8545", true, "Local EVM (31337)", "base"},
      {local, "http://[::1]:8545", true, "Local EVM (31337)", "base"},
      {local, "https://node.example.com", false, "Local EVM (31337)", "base"},
      {local, "http://127.0.0.2:8545", false, "Local EVM (31337)", "base"},
      {local, "not a url", false, "Local EVM (31337)", "base"},
      {VaultNetwork::EVM{1}, "http://127.0.0.1:8545", false, "Local EVM (1)", "base"},
      {VaultNetwork::EVM{8453}, "http://127.0.0.1:8545", false, "Local EVM (8453)", "base"},
      {otherCluster, "http://[::1]:8899", true, "Solana (local)", "solana"},
      {mainCluster, "http://localhost:8899", false, "Solana (local)", "solana"},
  };
  for (const Case& c : cases) {
    VaultNetwork network{c.chain, c.rpc};
    EXPECT_EQ(network.allowed(), c.allowed) << c.rpc << " " << network.name();
    EXPECT_EQ(network.name(), c.name);
    EXPECT_EQ(network.ruleNetwork().id(), c.ruleNetwork) << c.name;
  }
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  // The cash unit follows from the chain, so the node address can be any text.
  EXPECT_EQ((VaultNetwork{VaultNetwork::sepolia(), "x"}.cash()), (VaultNetwork::Cash{"WETH", 18}));
  EXPECT_EQ((VaultNetwork{VaultNetwork::solanaDevnet(), "x"}.cash()), (VaultNetwork::Cash{"SOL", 9}));
  // The host comes back without brackets, port or path; an address with no host gives an empty
  // string.
  EXPECT_EQ(vaultNodeHost("http://[::1]:8899/"), "::1");
  EXPECT_EQ(vaultNodeHost("file:///tmp/x"), "");
}

TEST(VaultNetwork, StoredForm) {
  VaultNetwork local{VaultNetwork::EVM{31337}, "http://127.0.0.1:8545"};
  nlohmann::json coded = local;
  // The single key inside "chain" says which case it is. The text is compared whole, so a renamed
  // key fails here even if reading and writing still agree with each other.
  EXPECT_EQ(coded.dump(), R"({"chain":{"evm":{"chainId":31337}},"rpc":"http://127.0.0.1:8545"})");
  EXPECT_EQ(coded.get<VaultNetwork>(), local);
  VaultNetwork devnet{VaultNetwork::solanaDevnet(), "https://api.devnet.solana.com"};
  nlohmann::json devnetCoded = devnet;
  EXPECT_EQ(devnetCoded["chain"].dump(), R"({"solana":{"genesis":"EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG"}})");
  EXPECT_EQ(devnetCoded.get<VaultNetwork>(), devnet);

  nlohmann::json both = coded;
  both["chain"]["solana"] = {{"genesis", "x"}};
  // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE reports a
  // decode that goes through.
  try {
    both.get<VaultNetwork>();
    ADD_FAILURE() << "two cases decoded";
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
  }
  nlohmann::json neither = coded;
  neither["chain"] = {{"other", 1}};
  EXPECT_THROW(neither.get<VaultNetwork>(), DecodingError);
  nlohmann::json negative = coded;
  // A negative id must be refused, not wrapped to a large unsigned number.
  negative["chain"]["evm"]["chainId"] = -1;
  EXPECT_THROW(negative.get<VaultNetwork>(), DecodingError);
  nlohmann::json noRpc = coded;
  noRpc.erase("rpc");
  EXPECT_THROW(noRpc.get<VaultNetwork>(), DecodingError);
  EXPECT_NE(std::hash<VaultNetwork>{}(local), std::hash<VaultNetwork>{}(devnet));
}

}  // namespace vault_network_tests
}  // namespace
}  // namespace qx
