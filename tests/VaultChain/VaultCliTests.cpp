// quarvenix-cli as a trader runs it: a program of its own against the suite's chain, given
// the keys on its command line as Vornacle shows them (the keyring's part is the scenario's:
// tests/Scenario). Its session bus is one that does not exist, so it touches no keyring.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

#ifndef QX_CLI_PROGRAM
#error "QX_CLI_PROGRAM names the vault tool the suite runs; the build sets it"
#endif

namespace qx::test::vault_chain {
namespace {
namespace vault_cli_tests {

struct Ran {
  int status = -1;
  std::string out, error;
};

/// A folder of the run's own: the keys, the markets file and the tool's data folder.
struct Desk {
  TempDir folder;

  std::string keyFile(const std::string& name, const std::string& text, mode_t mode = 0600) const {
    const auto path = folder / name;
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), mode);
    return path.string();
  }

  Ran run(const std::vector<std::string>& arguments) const {
    ChildProcess::Launch launch;
    launch.program = QX_CLI_PROGRAM;
    launch.arguments = arguments;
    auto environment = ChildProcess::current();
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder / "no-bus").string();
    environment["XDG_DATA_HOME"] = (folder / "data").string();
    environment["ASAN_OPTIONS"] = "detect_leaks=0";
    launch.environment = std::move(environment);
    launch.timeLimit = std::chrono::minutes(2);
    const auto result = ChildProcess::run(launch);
    return {result.end == ChildProcess::Result::End::exited ? result.status : -1, result.out, result.error};
  }
};

/// A port of 127.0.0.1 that a socket holds without listening: nothing answers there.
struct DeadPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  DeadPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~DeadPort() { ::close(fd); }
};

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
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, 0, "quarvenix-cli --firewall create evm --rpc URL --chain NAME --owner-key FILE --price DOLLARS"},
      {"Solana", {"--firewall", "create", "solana", "--rpc", chain().url(), "--owner-key", owner, "--price", "150"}, 1,
       "the Solana vault program is not deployed"},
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

}  // namespace qx::test::vault_chain
