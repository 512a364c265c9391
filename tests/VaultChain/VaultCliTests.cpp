// quarvenix-cli as a trader runs it: a program of its own against the suite's chain, given
// the keys on its command line as Vornacle shows them (the keyring's part is the scenario's:
// tests/Scenario). Its session bus is one that does not exist, so it touches no keyring.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Foundation/ChildProcess.h"
#include "Foundation/Hex.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallPolicy.h"
#include "VaultChain/VaultChainFixture.h"
#include "VaultEVM/EVMVaultNode.h"
#include "support/Fakes.h"
#include "support/VaultToolDesk.h"

#ifndef QX_CLI_PROGRAM
#error "QX_CLI_PROGRAM names the vault tool the suite runs; the build sets it"
#endif

namespace qx::test::vault_chain {
namespace {
namespace vault_cli_tests {

/// The tool run against the suite's chain.
struct Desk : VaultToolDesk {
  Desk() : VaultToolDesk(QX_CLI_PROGRAM) {}
};
using Ran = ToolRun;

std::string marketsFile(const Desk& desk, const Markets& markets) {
  const auto path = desk.folder / "markets.json";
  const auto chain = markets.chain();
  std::ofstream(path) << nlohmann::json{{"weth", chain.weth}, {"v2Factory", chain.v2Factory},
                                        {"v3Factory", chain.v3Factory}, {"quoter", chain.quoter}}
                             .dump();
  return path.string();
}

}  // namespace vault_cli_tests
}  // namespace

using namespace vault_cli_tests;

TEST_F(VaultChain, TheToolMakesAVaultForThisComputersKeys) {
  Desk desk;
  const auto [x, y] = cosigner_->coordinates();
  const std::string keeper = hex0x(keeper_->address());
  const UInt128 keeperBefore = chain().client().balance(keeper_->address());
  const Ran made = desk.run({"--firewall", "create", "evm", "--rpc", chain().url(), "--chain", "local", "--markets",
                             marketsFile(desk, markets()), "--owner-key", desk.keyFile("owner.key", chain().privateKeys()[0]),
                             "--price", "2500", "--cosigner", hexLower(cosigner_->compressed()), "--keeper", keeper,
                             "--delay", "1", "--deposit", "2"});
  ASSERT_EQ(made.status, 0) << made.error;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(made.out, found, std::regex("Made vault (0x[0-9a-f]{40}) on Local EVM \\(31337\\)")))
      << made.out;
  EXPECT_NE(made.out.find("press Add Vault"), std::string::npos) << made.out;

  // What the chain holds is what was asked: this computer's keys, the owner's wallet, the
  // first limits at $2,500 an ETH, an hour's delay, 2 WETH of cash and the keeper's gas money.
  FirewallVault record;
  record.network = chain().network();
  record.address = found[1];
  record.evm = markets().chain();
  const auto state = FirewallEVMClient(record, chain().session()).state();
  EXPECT_EQ(state.keeper, keeper);
  EXPECT_EQ(state.owner, hex0x(owner().address()));
  EXPECT_EQ(state.cosigner, joined({Bytes(x.begin(), x.end()), Bytes(y.begin(), y.end())}));
  FirewallPolicy::Numbers none{100, 2000, 20, 10, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(state.limits, FirewallPolicy::limits(none, 2500, 18, 4'294'967'295u));
  EXPECT_EQ(state.delay, 3600);
  EXPECT_EQ(state.cash, 2 * kEther);
  EXPECT_EQ(chain().client().balance(keeper_->address()) - keeperBefore, kEther / 100);
  // Its rules, none yet, are kept where Vornacle finds the rules in force.
  const FirewallBooks books{desk.folder / "data" / "Quarvenix" / "firewall" / "books"};
  EXPECT_TRUE(books.book(state.policyHash).has_value());

  // The gas the creation took, for the record.
  const auto vault = addressOf(*bytesFromHex0x(record.address));
  const auto latest = *FirewallEVMClient::hexQuantity(chain().rpc("eth_blockNumber"));
  for (std::uint64_t block = latest; block + 12 > latest && block > 0; --block) {
    const auto read = chain().rpc("eth_getBlockByNumber", nlohmann::json::array({fmt::format("0x{:x}", block), true}));
    for (const auto& transaction : read.at("transactions")) {
      const auto receipt = chain().rpc("eth_getTransactionReceipt", nlohmann::json::array({transaction.at("hash")}));
      if (receipt.at("contractAddress").is_string() && receipt.at("contractAddress") == hex0x(vault))
        std::cout << "gas: creation " << chain().gasUsed(transaction.at("hash").get<std::string>()) << "\n";
    }
  }
}

TEST_F(VaultChain, TheToolSaysWhatStopsItAndMakesNothing) {
  Desk desk;
  DeadPort dead;
  const std::string markets = marketsFile(desk, this->markets());
  const std::string owner = desk.keyFile("owner.key", chain().privateKeys()[0]);
  const std::string keys[] = {"--cosigner", hexLower(cosigner_->compressed()), "--keeper", hex0x(keeper_->address())};
  const auto command = [&](const std::string& rpc, const std::string& chainName, const std::string& key,
                           std::vector<std::string> more = {}) {
    std::vector<std::string> out = {"--firewall", "create", "evm", "--rpc", rpc, "--chain", chainName, "--owner-key", key,
                                    "--price", "2500"};
    out.insert(out.end(), std::begin(keys), std::end(keys));
    if (chainName == "local") out.insert(out.end(), {"--markets", markets});
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  // A development node of this computer's that forks a main network.
  EVMVaultNode mainnet;
  mainnet.always("eth_chainId", "0x2105");
  // An account with no coin: a fresh key of its own.
  std::string poor = "0x" + std::string(63, '0') + "7";
  // Files in the place of the key file and the markets file that no one may wait on or read
  // whole: pipes, a folder, a sparse file of 200 MiB.
  const auto pipe = (desk.folder / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto folder = (desk.folder / "markets").string();
  std::filesystem::create_directories(folder);
  const auto huge = (desk.folder / "huge.json").string();
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, std::uintmax_t{200} << 20);
  // Markets files of another chain: a factory, or WETH, where this node holds no contract.
  const auto elsewhere = [&](const std::string& key, const std::string& name) {
    auto chain = this->markets().chain();
    nlohmann::json json{{"weth", chain.weth}, {"v2Factory", chain.v2Factory}, {"v3Factory", chain.v3Factory},
                        {"quoter", chain.quoter}};
    json[key] = "0x" + std::string(38, '0') + "c0";
    const auto path = desk.folder / name;
    std::ofstream(path) << json.dump();
    return path.string();
  };
  const auto withMarkets = [&](const std::string& file) {
    std::vector<std::string> out = command(chain().url(), "base-sepolia", owner);
    out[6] = "local";
    out.insert(out.end(), {"--markets", file});
    return out;
  };
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, 0, "quarvenix-cli --firewall create evm --rpc URL --chain NAME --owner-key FILE --price DOLLARS"},
      {"an EVM key for a Solana vault",
       {"--firewall", "create", "solana", "--rpc", chain().url(), "--owner-key", owner, "--price", "150"}, 1,
       "holds no Solana key pair"},
      {"a key file others can read", command(chain().url(), "local", desk.keyFile("open.key", chain().privateKeys()[0], 0644)),
       1, "can be read or changed by others (its permissions are 0644)"},
      {"a key file that holds no key", command(chain().url(), "local", desk.keyFile("bad.key", "not a key")), 1,
       "holds no private key"},
      {"no node", command("http://127.0.0.1:" + std::to_string(dead.port), "local", owner), 1,
       "no node answers at http://127.0.0.1:" + std::to_string(dead.port)},
      {"the wrong chain", command(chain().url(), "base-sepolia", owner), 1,
       "is on chain 31337, not Base Sepolia (84532): check --rpc and --chain"},
      {"a main network", command(mainnet.url(), "local", owner), 1,
       "is on a chain where no vault may be made: a main network"},
      {"too little ETH", command(chain().url(), "local", desk.keyFile("poor.key", poor)), 1,
       "holds 0.0000 ETH; making the vault needs about"},
      {"a part left in angle brackets",
       {"--firewall", "create", "evm", "--rpc", chain().url(), "--chain", "base-sepolia", "--owner-key", "<your", "key",
        "file>", "--price", "2500"},
       2, "fill in the parts in angle brackets"},
      {"a local chain without its markets",
       {"--firewall", "create", "evm", "--rpc", chain().url(), "--chain", "local", "--owner-key", owner, "--price", "1"}, 2,
       "--chain local needs --markets FILE"},
      {"an option given twice", command(chain().url(), "local", owner, {"--price", "0"}), 2, "--price is given twice"},
      {"a pipe as the key file", command(chain().url(), "local", pipe), 1, "is no plain file (a pipe or a device)"},
      {"a pipe as the markets file", withMarkets(pipe), 1, "the markets file " + pipe + " is no plain file"},
      {"a folder as the markets file", withMarkets(folder), 1, "the markets file " + folder + " is a folder"},
      {"a markets file of 200 MiB", withMarkets(huge), 1, "is 209715200 bytes; a markets file is a JSON object"},
      {"a markets file whose V3 factory has no code here", withMarkets(elsewhere("v3Factory", "other.json")), 1,
       "names 0x" + std::string(38, '0') + "c0 as \"v3Factory\", but the node at " + chain().url() +
           " holds no contract there"},
      {"a markets file whose WETH has no code here", withMarkets(elsewhere("weth", "noweth.json")), 1,
       "names 0x" + std::string(38, '0') + "c0 as \"weth\""},
  };
  const auto before = *FirewallEVMClient::hexQuantity(chain().rpc("eth_blockNumber"));
  for (const Case& c : cases) {
    const Ran ran = desk.run(c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.error;
    const std::string& text = c.status == 0 ? ran.out : ran.error;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
  }
  EXPECT_EQ(*FirewallEVMClient::hexQuantity(chain().rpc("eth_blockNumber")), before) << "a refused run sent something";
}

// A node URL with a user and password and a key in its path, and a node whose error quotes
// it back: nothing the tool prints holds any of them.
TEST_F(VaultChain, TheToolNeverPrintsANodesKey) {
  Desk desk;
  DeadPort dead;
  const std::string owner = desk.keyFile("owner.key", chain().privateKeys()[0]);
  const std::string password = "pa55word-of-the-node", key = "K3yOfTheNodeInItsPath0123456789";
  EVMVaultNode quoting;
  const std::string quoted = "http://trader:" + password + "@127.0.0.1:" + std::to_string(quoting.server().port()) + "/rpc?apikey=" + key;
  quoting.on("eth_chainId", [&](const nlohmann::json&) {
    return EVMVaultNode::error("no plan for key " + key + " at " + quoted);
  });
  const std::string unanswered = "http://trader:" + password + "@127.0.0.1:" + std::to_string(dead.port) + "/v2/" + key;
  for (const std::string& node : {unanswered, quoted}) {
    const Ran ran = desk.run({"--firewall", "create", "evm", "--rpc", node, "--chain", "local", "--markets",
                              marketsFile(desk, markets()), "--owner-key", owner, "--price", "2500", "--cosigner",
                              hexLower(cosigner_->compressed()), "--keeper", hex0x(keeper_->address())});
    EXPECT_EQ(ran.status, 1) << ran.error;
    EXPECT_NE(ran.error.find("no node answers at http://127.0.0.1/"), std::string::npos) << ran.error;
    for (const std::string& secret : {password, key, std::string("trader:")})
      EXPECT_EQ((ran.out + ran.error).find(secret), std::string::npos) << secret << " printed: " << ran.error;
  }
}

// The script of tools/chain puts WETH, the factories and the quoter on a development node and
// writes the markets file the tool takes with --chain local.
TEST_F(VaultChain, TheMarketsScriptWritesAFileTheToolTakes) {
  Desk desk;
  const auto file = desk.folder / "markets.json";
  ChildProcess::Launch launch;
  launch.program = "/usr/bin/env";
  launch.arguments = {"node", (LocalChain::tools().parent_path() / "local-markets.mjs").string(), "--rpc", chain().url(),
                      "--out", file.string()};
  const auto wrote = ChildProcess::run(launch);
  ASSERT_TRUE(wrote.succeeded()) << wrote.error;
  std::ifstream in(file);
  const auto json = nlohmann::json::parse(in);
  for (const char* key : {"weth", "v2Factory", "v3Factory", "quoter"})
    EXPECT_FALSE(chain().code(addressOf(*bytesFromHex0x(json.at(key).get<std::string>()))).empty()) << key;
  const Ran made = desk.run({"--firewall", "create", "evm", "--rpc", chain().url(), "--chain", "local", "--markets",
                             file.string(), "--owner-key", desk.keyFile("owner.key", chain().privateKeys()[0]), "--price",
                             "2500", "--cosigner", hexLower(cosigner_->compressed()), "--keeper",
                             hex0x(keeper_->address())});
  EXPECT_EQ(made.status, 0) << made.error;
  // A node elsewhere is refused before anything is sent.
  launch.arguments = {"node", (LocalChain::tools().parent_path() / "local-markets.mjs").string(), "--rpc",
                      "http://192.0.2.1:8545", "--out", file.string()};
  const auto refused = ChildProcess::run(launch);
  EXPECT_FALSE(refused.succeeded());
  EXPECT_NE(refused.error.find("no node on this computer"), std::string::npos) << refused.error;
}

}  // namespace qx::test::vault_chain
