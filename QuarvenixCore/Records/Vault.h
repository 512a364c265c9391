#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"

namespace qx {

/// The allowance vault: the trader's own multisig that grants one trading wallet a daily
/// limit in USD. The system holds no key to it; it only keeps this record.
struct Vault {
  /// Raw values "safe" (EVM) and "squads" (Solana).
  enum class Kind { safe, squads };

  /// A raise that was asked for and is waiting out its delay.
  struct Raise {
    double to{};
    Date askedAt{};
    bool operator==(const Raise&) const = default;
  };

  Kind kind{};
  /// The multisig's address, normalised.
  std::string address{};
  Network network{};
  /// The trading wallet that draws the allowance, normalised.
  std::string trading{};
  /// The daily limit in force; absent until first set.
  std::optional<double> limit{};
  std::optional<Date> limitSince{};
  std::optional<Raise> raise{};

  bool operator==(const Vault&) const = default;
};

std::string_view toString(Vault::Kind kind);
std::optional<Vault::Kind> vaultKindFromString(std::string_view text);

/// {"kind", "address", "network", "trading"} required; "limit", "limitSince" and "raise"
/// ({"to", "askedAt"}) only when present. Decoding checks types only.
void to_json(nlohmann::json& j, const Vault& vault);
void from_json(const nlohmann::json& j, Vault& vault);

}  // namespace qx
