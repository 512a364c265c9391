#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"

namespace qx {

/// The one chain a trading vault lives on and the one JSON-RPC node it is reached through.
struct VaultNetwork {
  // No member initialisers in the two cases: the variant must see them as default-constructible
  // while this struct is still being defined.
  struct EVM {
    std::uint64_t chainId;
    bool operator==(const EVM&) const = default;
  };
  struct Solana {
    std::string genesis;  ///< the cluster's genesis hash, base58
    bool operator==(const Solana&) const = default;
  };
  using Chain = std::variant<EVM, Solana>;

  Chain chain = EVM{0};
  std::string rpc;  ///< the node URL

  static Chain sepolia() { return EVM{11155111}; }
  static Chain baseSepolia() { return EVM{84532}; }
  static Chain solanaDevnet() { return Solana{"EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG"}; }

  /// Whether a vault may be made here: the three test chains, or a node on this machine
  /// whose chain is no main network.
  bool allowed() const;
  /// The display name, from the chain alone.
  std::string name() const;
  /// The vault's cash coin.
  struct Cash {
    std::string symbol;
    int decimals = 0;
    bool operator==(const Cash&) const = default;
  };
  Cash cash() const;
  /// The catalogue network that stands for the vault in rules, prices and trades.
  Network ruleNetwork() const;

  bool isSolana() const { return std::holds_alternative<Solana>(chain); }

  /// The node's web-socket address: "https" and "wss" become "wss", any other scheme "ws";
  /// a port named in the URL is raised by one; host, path and query stay. None when the URL
  /// does not read or its port is the last one.
  std::optional<std::string> socketURL() const;

  bool operator==(const VaultNetwork&) const = default;
};

/// The host of a URL as the node check reads it: percent-encoded, an IPv6 literal without
/// its brackets, empty when there is none.
std::string vaultNodeHost(const std::string& url);

void to_json(nlohmann::json& j, const VaultNetwork& network);
/// Throws `DecodingError`: "Invalid number of keys found, expected one." when "chain" names
/// neither or both cases, and for a wrong chain id, genesis or a missing "rpc".
void from_json(const nlohmann::json& j, VaultNetwork& network);

}  // namespace qx

template <>
struct std::hash<qx::VaultNetwork> {
  std::size_t operator()(const qx::VaultNetwork& network) const noexcept {
    std::size_t seed = network.chain.index();
    if (const auto* evm = std::get_if<qx::VaultNetwork::EVM>(&network.chain))
      seed = seed * 1099511628211ULL ^ std::hash<std::uint64_t>{}(evm->chainId);
    else
      seed = seed * 1099511628211ULL ^ std::hash<std::string>{}(std::get<qx::VaultNetwork::Solana>(network.chain).genesis);
    return seed * 1099511628211ULL ^ std::hash<std::string>{}(network.rpc);
  }
};
