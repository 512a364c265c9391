/*
 * Names the two market families, reads the names back and assigns a network to its family. Parsing
 * compares against toString over the list of families, so the texts are spelled in one place only.
 */
#include "Records/MarketFamily.h"

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"

namespace qx {

const std::vector<MarketFamily>& allMarketFamilies() {
  static const std::vector<MarketFamily> all{MarketFamily::solana, MarketFamily::evm};
  return all;
}

// Whatever is not solana reads as "evm"; a third family would need its own branch here and an
// entry in allMarketFamilies, or parsing could not find it.
std::string_view toString(MarketFamily family) { return family == MarketFamily::solana ? "solana" : "evm"; }

std::optional<MarketFamily> marketFamilyFromString(std::string_view text) {
  for (MarketFamily family : allMarketFamilies())
    if (toString(family) == text) return family;
  return std::nullopt;
}

std::optional<MarketFamily> marketFamily(const Network& network) {
  // Without a default label, compilers can warn when a network family is added but not placed
  // here.
  switch (network.family()) {
    case Network::Family::evm: return MarketFamily::evm;
    case Network::Family::solana: return MarketFamily::solana;
    case Network::Family::hyperliquid:
    case Network::Family::venue: return std::nullopt;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, MarketFamily family) { json = std::string(toString(family)); }

void from_json(const nlohmann::json& json, MarketFamily& family) {
  const std::string text = json_coding::toText(json, "family");
  auto parsed = marketFamilyFromString(text);
  if (!parsed)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize MarketFamily from invalid String value " + text);
  family = *parsed;
}

}  // namespace qx
