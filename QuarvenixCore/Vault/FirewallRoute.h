#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/SolanaKey.h"
#include "Vault/FirewallRPC.h"
#include "Vault/VaultNetwork.h"

namespace qx {

/// The channel a vault's exit transaction goes out through.
struct FirewallRoute {
  /// A one-transaction bundle to a block engine, paying a tip.
  struct Jito {
    std::string endpoint;
    std::uint64_t tip = 0;  ///< lamports
    bool operator==(const Jito&) const = default;
  };
  /// A private fast endpoint in place of the public mempool; only the raw send goes there.
  struct Flashbots {
    std::string endpoint;
    bool operator==(const Flashbots&) const = default;
  };
  /// The vault's own node.
  struct PublicNode {
    bool operator==(const PublicNode&) const = default;
  };

  std::variant<Jito, Flashbots, PublicNode> value = PublicNode{};

  static FirewallRoute jito(std::string endpoint, std::uint64_t tip) { return {Jito{std::move(endpoint), tip}}; }
  static FirewallRoute flashbots(std::string endpoint) { return {Flashbots{std::move(endpoint)}}; }
  static FirewallRoute publicNode() { return {PublicNode{}}; }

  // The outside services of the main networks' private routes.
  static constexpr const char* jitoEndpoint = "https://mainnet.block-engine.jito.wtf/api/v1/bundles";
  static constexpr const char* privateEndpoint = "https://rpc.flashbots.net/fast";
  static constexpr std::uint64_t jitoTip = 100000;
  static constexpr const char* jitoTipAccount = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
  static constexpr const char* solanaMainGenesis = "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d";

  /// The route for selling out of a position on the network: private on the main networks,
  /// the vault's own node everywhere else.
  static FirewallRoute exit(const VaultNetwork& network);

  /// A failed Solana simulation or transaction as the trader reads it: the program's error
  /// name from the log or from the vault program's custom code, else a digest of the log.
  /// `programs` are the programs of the transaction's instructions in message order, and
  /// `vaultProgram` the vault program's deployment whose custom codes are its refusals.
  static FirewallFailure solanaFailureText(const nlohmann::json& error, const std::vector<std::string>& logs,
                                           const std::vector<SolanaKey>& programs, const SolanaKey& vaultProgram);

  bool operator==(const FirewallRoute&) const = default;
};

/// The vault's error names in their fixed order; on Solana position i is custom code 6000 + i.
const std::vector<std::string>& firewallErrorNames();

}  // namespace qx
