#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

struct NetworkInfo;

/// One supported chain or trading venue. The catalogue of twelve entries is fixed at build
/// time; a Network is a cheap handle onto one entry, so it copies like a pointer and compares
/// and hashes by its `id` alone. A default-built Network is the first entry (Ethereum), which
/// lets records holding one be built before they are decoded.
class Network {
 public:
  /// Which reader serves a network, and which address form it accepts.
  enum class Family { evm, solana, hyperliquid, venue };

  Network();

  // The catalogue, in order.
  static Network ethereum();
  static Network base();
  static Network arbitrum();
  static Network optimism();
  static Network polygon();
  static Network bsc();
  static Network avalanche();
  static Network solana();
  static Network hyperliquid();
  static Network coinbase();
  static Network kraken();
  static Network binance();

  /// The twelve networks in catalogue order.
  static const std::vector<Network>& all();
  /// The catalogue network whose id is exactly `id` (case-sensitive).
  static std::optional<Network> named(std::string_view id);
  /// The catalogue networks of one family, in catalogue order.
  static std::vector<Network> of(Family family);

  const std::string& id() const;
  const std::string& name() const;
  Family family() const;
  const std::string& nativeSymbol() const;
  std::optional<std::int64_t> evmChainID() const;
  const std::string& nativePriceKey() const;
  const std::string& priceChain() const;
  /// Addresses that stand for the native coin (the wrapped coin), normalised.
  const std::set<std::string, std::less<>>& nativeAliases() const;
  /// Dollar stablecoins of this network, normalised.
  const std::set<std::string, std::less<>>& stablecoins() const;
  /// Prefix of the explorer's transaction page; empty when there is none.
  const std::string& txURLPrefix() const;
  int order() const;

  /// The explorer page of a transaction (`explorerPage` below this network's prefix); none
  /// for the venues.
  std::optional<std::string> explorerURL(std::string_view tx) const;
  /// The page of an id below an explorer's prefix: the prefix, then the id with every byte
  /// outside the unreserved characters (letters, digits, "-", ".", "_", "~") percent-encoded,
  /// so the id names exactly one page below the prefix, with no query, fragment or path step
  /// of its own. None for an empty prefix, and for an id that is empty, "." or "..".
  static std::optional<std::string> explorerPage(std::string_view prefix, std::string_view id);
  /// Hyperliquid's USDC and the venues' USD are dollars.
  bool nativeIsDollar() const;

  /// The hash of `id`, computed once per catalogue entry.
  std::size_t idHash() const;

  friend bool operator==(const Network& a, const Network& b) { return a.info_ == b.info_; }
  /// Catalogue order; consistent with equality because every entry has its own order. The
  /// catalogue's entries lie in one array in that order, so the handles' places compare as
  /// their orders do, in line: maps keyed by assets compare networks at every step.
  friend std::strong_ordering operator<=>(const Network& a, const Network& b) {
    return std::compare_three_way{}(a.info_, b.info_);
  }

  // Address rules per family.
  /// Whether `text` is a wallet or token address of `family` (spaces and tabs at the ends
  /// are ignored; line breaks are not). A venue address "import:<venue>:<account>" must be
  /// UTF-8 without control characters.
  static bool accepts(Family family, std::string_view text);
  /// The first family, in the order evm, solana, hyperliquid, venue, that accepts `text`.
  /// An "0x" address is therefore always evm.
  static std::optional<Family> familyOf(std::string_view text);
  /// The placeholder text of an address of the family.
  static std::string_view addressExample(Family family);
  /// evm, solana, hyperliquid, venue.
  static const std::vector<Family>& allFamilies();

 private:
  explicit Network(const NetworkInfo* info) : info_(info) {}
  friend struct NetworkCatalogue;
  const NetworkInfo* info_;
};

/// Raw values of the family: "evm", "solana", "hyperliquid", "venue".
std::string_view toString(Network::Family family);
std::optional<Network::Family> networkFamilyFromString(std::string_view text);

/// Trims spaces, tabs and the other Unicode space separators at both ends; line breaks stay.
std::string_view trimmingSpaces(std::string_view text);

/// A network is written as its id string; reading an id outside the catalogue throws
/// DecodingError (dataCorrupted) with "unknown network " and the id.
void to_json(nlohmann::json& j, const Network& network);
void from_json(const nlohmann::json& j, Network& network);
void to_json(nlohmann::json& j, Network::Family family);
void from_json(const nlohmann::json& j, Network::Family& family);

}  // namespace qx

template <>
struct std::hash<qx::Network> {
  std::size_t operator()(const qx::Network& network) const noexcept { return network.idHash(); }
};
