// libFuzzer target: what a vault's node answers, which the vault clients read as JSON-RPC
// replies and, on Solana, as account data. The first byte picks the client and the rest are
// the node's replies in order (split at NUL bytes). A client either reads what it asked for
// or fails with the vault's own failure; nothing else may come out of a reply.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Hex.h"
#include "FuzzReplies.h"
#include "Records/SolanaKey.h"
#include "Vault/AccountReader.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallVault.h"
#include "Vault/VaultNetwork.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultSolana/FirewallSolanaClient.h"

namespace {

class NoWait final : public qx::Sleeper {
 public:
  bool sleep(double, std::stop_token stop = {}) const override { return !stop.stop_requested(); }
};

const std::string kNode = "http://127.0.0.1:1/";

std::vector<std::uint8_t> address(const char* last) {
  return qx::bytesFromHex0x("0x" + std::string(38, '0') + last).value();
}

void evm(const std::shared_ptr<const qx::HttpClient>& http, const qx::Sleeper& noWait) {
  qx::FirewallVault vault;
  vault.network = {qx::VaultNetwork::baseSepolia(), kNode};
  vault.address = "0x" + std::string(38, '0') + "aa";
  vault.owner = "0x" + std::string(38, '0') + "0e";
  vault.evm = qx::FirewallVault::EVMChain{"0x" + std::string(38, '0') + "ee", "0x" + std::string(38, '0') + "f2",
                                          "0x" + std::string(38, '0') + "f3", "0x" + std::string(38, '0') + "9e"};
  qx::FirewallEVMClient client(vault, http);
  client.sleeper = &noWait;
  const auto token = address("70");
  (void)client.state();
  if (auto held = client.heldPool(token)) (void)held;
  (void)client.pool(token, 1'000'000);
}

void solana(const std::shared_ptr<const qx::HttpClient>& http, const qx::Sleeper& noWait) {
  qx::FirewallVault vault;
  vault.network = {qx::VaultNetwork::solanaDevnet(), kNode};
  vault.address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  qx::FirewallSolanaClient client(vault, http);
  client.sleeper = &noWait;
  (void)client.state();
  const auto mint = qx::SolanaKey::fromText("DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263").value();
  const auto market = client.market(mint);
  (void)client.reserves(market);
  (void)client.quoteBuy(market, 1'000'000);
  (void)client.quoteSell(market, 1'000'000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const NoWait noWait;
  auto http = std::make_shared<qx::fuzz::ScriptedHttp>(data + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: evm(http, noWait); break;
      case 1: solana(http, noWait); break;
      case 2: {
        const qx::FirewallRPC rpc{kNode, http};
        const auto result = rpc.call("eth_call", nlohmann::json::array(), 5);
        (void)qx::FirewallEVMClient::callFailure(result);
        (void)qx::FirewallEVMClient::hexQuantity(result);
        break;
      }
      default: {
        // Account data alone, as the Solana decoders walk it.
        qx::AccountReader reader({data + 1, size - 1});
        while (reader.limits() || reader.u64() || reader.u8()) {
        }
        break;
      }
    }
  } catch (const qx::FirewallFailure&) {
  }
  return 0;
}
