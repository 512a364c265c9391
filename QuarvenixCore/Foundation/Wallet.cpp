/*
 * Builds wallets from an address and its networks, shortens addresses for display, and converts
 * wallets to and from JSON. Creation validates, normalises and sorts; decoding checks keys and
 * types but keeps the stored address and network order.
 */
#include "Foundation/Wallet.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/DecodingError.h"

namespace qx {

std::optional<Wallet> Wallet::create(std::string_view address, std::string label, std::vector<Network> networks) {
  auto family = Network::familyOf(address);
  if (!family) return std::nullopt;
  if (networks.empty()) return std::nullopt;
  // Each network is judged by its own family, not the detected one, which serves only to normalise
  // the address.
  for (const Network& network : networks) {
    if (!Network::accepts(network.family(), address)) return std::nullopt;
  }
  // The default id is freshly random, so two calls with the same arguments give unequal wallets.
  Wallet wallet;
  wallet.address = AssetID::normalizedAddress(address, *family);
  wallet.label = std::move(label);
  // The lowest-ordered network comes first and so decides family(); duplicates are kept.
  std::stable_sort(networks.begin(), networks.end(),
                   [](const Network& a, const Network& b) { return a.order() < b.order(); });
  wallet.networks = std::move(networks);
  return wallet;
}

Network::Family Wallet::family() const { return networks.empty() ? Network::Family::evm : networks.front().family(); }

std::string Wallet::shortForm() const {
  return std::string(utf8Prefix(address, 6)) + "\u2026" + std::string(utf8Suffix(address, 4));
}

std::string Wallet::title() const { return label.empty() ? shortForm() : label; }

void to_json(nlohmann::json& j, const Wallet& wallet) {
  j = nlohmann::json{{"id", wallet.id}, {"address", wallet.address}, {"label", wallet.label}, {"networks", wallet.networks}};
}

void from_json(const nlohmann::json& j, Wallet& wallet) {
  if (!j.is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "a wallet is written as an object");
  // Checked before any lookup, so an absent key reports keyNotFound; a null address passes here
  // and fails the type check below.
  for (const char* key : {"id", "address", "label", "networks"}) {
    if (!j.contains(key)) throw DecodingError(DecodingError::Case::keyNotFound, std::string("missing key ") + key);
  }
  const auto& address = j.at("address");
  const auto& label = j.at("label");
  const auto& networks = j.at("networks");
  if (!address.is_string() || !label.is_string() || !networks.is_array()) {
    throw DecodingError(DecodingError::Case::typeMismatch, "a wallet field has the wrong type");
  }
  // Filling a local keeps the caller's wallet unchanged if the id or a network throws.
  Wallet decoded;
  from_json(j.at("id"), decoded.id);
  decoded.address = address.get<std::string>();
  decoded.label = label.get<std::string>();
  for (const auto& element : networks) {
    Network network;
    from_json(element, network);
    decoded.networks.push_back(network);
  }
  wallet = std::move(decoded);
}

}  // namespace qx
