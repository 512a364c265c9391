#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/Network.h"

namespace qx {

/// Where money that entered or left the trading wallets came from or went.
struct CashSource {
  enum class Case {
    exchange,  ///< a known exchange hot wallet; `name` holds the exchange
    bridge,    ///< a bridge; `name` when it is known, absent for the zero address
    wallet,    ///< a wallet that is not the trader's
    app,       ///< a contract or program
    returned,  ///< an address the trader had earlier sent funds to
    unknown,   ///< no counterparty is known
  };

  Case kind{Case::unknown};
  /// The exchange's or bridge's name; absent for every other case.
  std::optional<std::string> name{};

  static CashSource exchange(std::string name) { return {Case::exchange, std::move(name)}; }
  static CashSource bridge(std::optional<std::string> name) { return {Case::bridge, std::move(name)}; }
  static CashSource wallet() { return {Case::wallet, std::nullopt}; }
  static CashSource app() { return {Case::app, std::nullopt}; }
  static CashSource returned() { return {Case::returned, std::nullopt}; }
  static CashSource unknown() { return {Case::unknown, std::nullopt}; }

  /// Equal cases, and for an exchange or a bridge equal names (an absent bridge name
  /// equals only an absent one).
  friend bool operator==(const CashSource& a, const CashSource& b) {
    if (a.kind != b.kind) return false;
    return (a.kind != Case::exchange && a.kind != Case::bridge) || a.name == b.name;
  }
};

/// The fixed tables of known exchange hot wallets and bridges.
namespace CashSources {

/// The address money comes from when a bridge mints it.
inline constexpr std::string_view kZeroAddress = "0x0000000000000000000000000000000000000000";

/// The known source of an address: on `evm` looked up lower-cased, on `solana` exactly as
/// given (base58 is case-sensitive); none on `hyperliquid` and `venue` and for an address
/// the tables do not hold.
std::optional<CashSource> known(std::string_view address, Network::Family family);
/// Whether `known` names an exchange (a bridge is no exchange).
bool isExchange(std::string_view address, Network::Family family);

}  // namespace CashSources
}  // namespace qx

template <>
struct std::hash<qx::CashSource> {
  /// The case number, then the name of an exchange or a bridge (presence, then text).
  std::size_t operator()(const qx::CashSource& source) const noexcept;
};
