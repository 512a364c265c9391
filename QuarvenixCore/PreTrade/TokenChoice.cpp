#include "PreTrade/TokenChoice.h"

#include "Foundation/TextTrim.h"

namespace qx::PreTrade {

std::optional<AssetID> token(std::string_view text, const Network& evm) {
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

}  // namespace qx::PreTrade
