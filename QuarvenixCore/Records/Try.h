#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/OrderIntent.h"

namespace qx {

/// One transaction that a trader's wallet paid for and that failed on chain, as a rule a
/// buy: what the trader tried, and what it cost in fees.
struct Try {
  Network network{};
  std::string txID{};
  Date at = 0;
  std::string wallet{};
  OrderIntent intent{};
  /// Fee paid, in units of the network's coin.
  double fee = 0;
  /// On Solana, the part of the fee above the base fee, in SOL; the gas price in gwei on
  /// EVM networks.
  std::optional<double> priority{};
  /// Coin sent to tip accounts in the transaction; none when it sent none.
  std::optional<double> tip{};
  /// Whether it failed on the slippage check of the program it called; none when unknown.
  std::optional<bool> onSlippage{};

  /// The token tried: none when the intent names none; the network's coin when the token
  /// is one of its wrapped-native aliases.
  std::optional<AssetID> asset() const;

  bool operator==(const Try&) const = default;
};

/// Keys are the field names; absent optionals are left out. `at` follows the current date
/// form (seconds since 2001 by default).
void to_json(nlohmann::json& json, const Try& attempt);
void from_json(const nlohmann::json& json, Try& attempt);

}  // namespace qx

template <>
struct std::hash<qx::Try> {
  std::size_t operator()(const qx::Try& attempt) const noexcept;
};
