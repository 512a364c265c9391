#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"

namespace qx {

/// One coin or token on one network: the key of every per-token table and cache file.
/// Equality and hashing look only at the network id and the address text; ordering is by
/// catalogue order, then address.
struct AssetID {
  Network network;
  /// Contract or mint address, normalised; "native" for the network's own coin; on a venue,
  /// the venue's asset symbol.
  std::string address;

  /// The address text that stands for a network's own coin.
  static constexpr std::string_view kNative = "native";

  static AssetID native(Network network);
  /// The asset with `address` normalised for the network's family; a wrapped-native alias
  /// becomes the native coin.
  static AssetID token(Network network, std::string_view address);
  /// Parses "<network id>:<address>"; none without a colon or when the id names no network.
  static std::optional<AssetID> fromSavedKey(std::string_view savedKey);
  /// Spaces and tabs trimmed at both ends; lower case for evm and hyperliquid, unchanged
  /// case for solana and venue identifiers.
  static std::string normalizedAddress(std::string_view text, Network::Family family);
  /// Reads a pasted text as a token: an "0x" address is a token on `evm` (lower-cased), a
  /// base58 address a token on Solana (case kept); a wrapped-native alias becomes the native
  /// coin. White space at both ends is ignored. Any other text gives none; never guesses a
  /// network. (The pre-trade check reads token text through this.)
  static std::optional<AssetID> fromPastedText(std::string_view text, const Network& evm);

  bool isNative() const { return address == kNative; }
  /// network id + ":" + address, e.g. "solana:native".
  std::string savedKey() const;
  /// The key under which prices of the asset are stored and asked for.
  std::string priceKey() const;
  /// Appends the price key to `out`, for lookups that reuse one buffer.
  void appendPriceKey(std::string& out) const;
  /// A dollar stablecoin, or the dollar that is a venue's or Hyperliquid's own coin.
  bool isStable() const;
  /// The native symbol, or the first 4 characters, "…" and the last 4.
  std::string shortName() const;

  friend bool operator==(const AssetID&, const AssetID&) = default;
  friend std::strong_ordering operator<=>(const AssetID&, const AssetID&) = default;
};

/// {"network": "<id>", "address": "<address>"}; the address is read back unchanged.
void to_json(nlohmann::json& j, const AssetID& asset);
void from_json(const nlohmann::json& j, AssetID& asset);

/// First `count` and last `count` Unicode characters of a text (never a split character).
std::string_view utf8Prefix(std::string_view text, std::size_t count);
std::string_view utf8Suffix(std::string_view text, std::size_t count);

}  // namespace qx

namespace qx::Venues {

/// A venue's asset symbol to its CoinGecko price id ("BTC" to "bitcoin"). Symbols match
/// exactly, case and all; a symbol that is not a key has no entry. Kept with the assets, since
/// a venue asset's price key is made from it.
const std::map<std::string, std::string, std::less<>>& coingecko();

}  // namespace qx::Venues

template <>
struct std::hash<qx::AssetID> {
  std::size_t operator()(const qx::AssetID& asset) const noexcept {
    std::size_t seed = asset.network.idHash();
    seed ^= std::hash<std::string>{}(asset.address) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};
