#include "Foundation/AssetID.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/TextTrim.h"

namespace qx {

AssetID AssetID::native(Network network) { return AssetID{network, std::string(kNative)}; }

AssetID AssetID::token(Network network, std::string_view address) {
  std::string normalized = normalizedAddress(address, network.family());
  if (network.nativeAliases().contains(normalized)) return native(network);
  return AssetID{network, std::move(normalized)};
}

std::optional<AssetID> AssetID::fromSavedKey(std::string_view savedKey) {
  auto colon = savedKey.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto network = Network::named(savedKey.substr(0, colon));
  if (!network) return std::nullopt;
  return token(*network, savedKey.substr(colon + 1));
}

std::string AssetID::normalizedAddress(std::string_view text, Network::Family family) {
  std::string result(trimmingSpaces(text));
  if (family == Network::Family::evm || family == Network::Family::hyperliquid) {
    // Valid EVM addresses are ASCII, so ASCII folding is the whole rule.
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

std::optional<AssetID> AssetID::fromPastedText(std::string_view text, const Network& evm) {
  std::string_view trimmed = trimWhitespace(text);
  auto family = Network::familyOf(trimmed);
  if (!family) return std::nullopt;
  switch (*family) {
    case Network::Family::venue:
      return std::nullopt;
    case Network::Family::solana:
      return AssetID::token(Network::solana(), trimmed);
    case Network::Family::evm:
    case Network::Family::hyperliquid:
      return AssetID::token(evm, trimmed);
  }
  return std::nullopt;
}

std::string AssetID::savedKey() const { return network.id() + ":" + address; }

std::string AssetID::priceKey() const {
  std::string key;
  appendPriceKey(key);
  return key;
}

void AssetID::appendPriceKey(std::string& out) const {
  if (isNative()) {
    out += network.nativePriceKey();
    return;
  }
  if (network.family() == Network::Family::venue) {
    const auto& table = Venues::coingecko();
    if (auto found = table.find(address); found != table.end()) {
      out += "coingecko:";
      out += found->second;
      return;
    }
  }
  out += network.priceChain();
  out += ':';
  out += address;
}

namespace {

/// The last eight bytes of a text (fewer, zero-filled, for a short one) read as one number.
/// Addresses end in random-looking characters, so two that differ there almost always differ
/// in this number too.
std::uint64_t tailOf(std::string_view text) {
  std::uint64_t tail = 0;
  if (text.size() >= sizeof tail) {
    std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
  } else if (!text.empty()) {
    std::memcpy(&tail, text.data(), text.size());
  }
  return tail;
}

/// Each network's stablecoins by length and tail, so that an address is told to be none of
/// them without reading its text: a network's tails mark bits of one word, an address whose
/// bit is clear is none of them, and only an address whose length and tail match a stable's
/// is compared with it in full.
class StableTails {
 public:
  StableTails() {
    for (const Network& network : Network::all()) {
      const auto at = static_cast<std::size_t>(network.order());
      if (at >= byNetwork_.size()) byNetwork_.resize(at + 1);
      Stables& stables = byNetwork_[at];
      for (const std::string& stable : network.stablecoins()) {
        const std::uint64_t tail = tailOf(stable);
        stables.bits |= std::uint64_t{1} << bitOf(tail);
        stables.entries.push_back(Entry{tail, stable.size(), stable});
      }
    }
  }

  bool holds(const Network& network, std::string_view address) const {
    const auto at = static_cast<std::size_t>(network.order());
    if (at >= byNetwork_.size()) return network.stablecoins().contains(address);
    const Stables& stables = byNetwork_[at];
    const std::uint64_t tail = tailOf(address);
    if ((stables.bits >> bitOf(tail) & 1) == 0) return false;
    for (const Entry& entry : stables.entries)
      if (entry.tail == tail && entry.size == address.size() && entry.text == address) return true;
    return false;
  }

 private:
  static unsigned bitOf(std::uint64_t tail) { return static_cast<unsigned>((tail * 0x9E3779B97F4A7C15ULL) >> 58); }

  struct Entry {
    std::uint64_t tail{};
    std::size_t size{};
    std::string_view text{};  ///< the catalogue's own text, which lives as long as the program
  };
  struct Stables {
    std::uint64_t bits{};  ///< bit `bitOf(tail)` of every stable's tail
    std::vector<Entry> entries{};
  };
  std::vector<Stables> byNetwork_{};
};

}  // namespace

bool AssetID::isStable() const {
  if (isNative()) return network.nativeIsDollar();
  static const StableTails tails;
  return tails.holds(network, address);
}

std::string AssetID::shortName() const {
  if (isNative()) return network.nativeSymbol();
  return std::string(utf8Prefix(address, 4)) + "\u2026" + std::string(utf8Suffix(address, 4));
}

void to_json(nlohmann::json& j, const AssetID& asset) {
  j = nlohmann::json{{"network", asset.network.id()}, {"address", asset.address}};
}

void from_json(const nlohmann::json& j, AssetID& asset) {
  if (!j.is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "an asset is written as an object");
  if (!j.contains("network")) throw DecodingError(DecodingError::Case::keyNotFound, "missing key network");
  if (!j.contains("address")) throw DecodingError(DecodingError::Case::keyNotFound, "missing key address");
  const auto& address = j.at("address");
  if (!address.is_string()) throw DecodingError(DecodingError::Case::typeMismatch, "address is not text");
  Network network;
  from_json(j.at("network"), network);
  asset.network = network;
  asset.address = address.get<std::string>();
}

namespace {
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string_view utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && isContinuationByte(text[i])) ++i;
  }
  return text.substr(0, i);
}

std::string_view utf8Suffix(std::string_view text, std::size_t count) {
  std::size_t i = text.size();
  for (std::size_t n = 0; n < count && i > 0; ++n) {
    --i;
    while (i > 0 && isContinuationByte(text[i])) --i;
  }
  return text.substr(i);
}

}  // namespace qx

namespace qx::Venues {

const std::map<std::string, std::string, std::less<>>& coingecko() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"BTC", "bitcoin"},
      {"ETH", "ethereum"},
      {"SOL", "solana"},
      {"BNB", "binancecoin"},
      {"AVAX", "avalanche-2"},
      {"POL", "polygon-ecosystem-token"},
      {"MATIC", "polygon-ecosystem-token"},
  };
  return table;
}

}  // namespace qx::Venues
