#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"
#include "Foundation/UUID.h"

namespace qx {

/// One address the trader watches, with a label and the networks it is read on. Creation
/// validates the address against the networks; a decoded wallet is trusted as stored.
struct Wallet {
  UUID id = UUID::random();
  /// Normalised for its family.
  std::string address;
  /// The trader's name for the wallet; may be empty.
  std::string label;
  /// Sorted by catalogue order when created.
  std::vector<Network> networks;

  /// A wallet for `address` on `networks`, or none when no family accepts the address, the
  /// list is empty, or one of the networks does not accept it. The label is kept as given.
  static std::optional<Wallet> create(std::string_view address, std::string label, std::vector<Network> networks);

  /// The family of the first network (evm when there is none), not of the address: a wallet
  /// read on Hyperliquid is hyperliquid although its "0x" address alone is evm.
  Network::Family family() const;
  /// First 6 characters of the address, "…" and the last 4.
  std::string shortForm() const;
  /// The label when it is not empty, otherwise the short form.
  std::string title() const;

  friend bool operator==(const Wallet&, const Wallet&) = default;
};

/// {"id": "<UUID>", "address": ..., "label": ..., "networks": ["<id>", ...]}; all four keys
/// are required and values are read back unchanged.
void to_json(nlohmann::json& j, const Wallet& wallet);
void from_json(const nlohmann::json& j, Wallet& wallet);

}  // namespace qx

template <>
struct std::hash<qx::Wallet> {
  std::size_t operator()(const qx::Wallet& wallet) const noexcept {
    std::size_t seed = std::hash<qx::UUID>{}(wallet.id);
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(wallet.address));
    combine(std::hash<std::string>{}(wallet.label));
    combine(wallet.networks.size());
    for (const auto& network : wallet.networks) combine(network.idHash());
    return seed;
  }
};
