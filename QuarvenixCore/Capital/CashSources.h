#pragma once
// layer: shared record

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Network.h"

namespace qx {

/// Where money that entered or left the trader's wallets came from or went.
struct CashSource {
  enum class Kind {
    exchange,  ///< a known exchange hot wallet; `name` holds the exchange
    bridge,    ///< a bridge; `name` holds it when known
    wallet,    ///< a wallet that is not the trader's
    app,       ///< a contract or program
    returned,  ///< an address the trader had sent funds to earlier
    unknown,   ///< no counterparty is known
  };

  Kind kind{Kind::unknown};
  /// Set only on `exchange` (always) and `bridge` (when the bridge is known).
  std::optional<std::string> name{};

  static CashSource exchange(std::string name) { return {Kind::exchange, std::move(name)}; }
  static CashSource bridge(std::optional<std::string> name = std::nullopt) { return {Kind::bridge, std::move(name)}; }

  bool operator==(const CashSource&) const = default;
};

/// The known exchange hot wallets and bridges, by network family.
namespace CashSources {

/// The known source of an address: on EVM networks looked up lower-cased, on Solana as
/// given (base58 keeps its case); none on the other families and for unknown addresses.
std::optional<CashSource> known(std::string_view address, Network::Family family);
/// Whether `known` names an exchange (a bridge is not one).
bool isExchange(std::string_view address, Network::Family family);

}  // namespace CashSources
}  // namespace qx

/// The case number, then the name with its presence.
template <>
struct std::hash<qx::CashSource> {
  std::size_t operator()(const qx::CashSource& source) const noexcept;
};
