#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"

namespace qx {

/// The markets whose regime is told apart: Solana tokens and the tokens of the EVM chains.
/// Stored and sent as its raw text, "solana" or "evm".
enum class MarketFamily { solana, evm };

/// solana, evm.
const std::vector<MarketFamily>& allMarketFamilies();
std::string_view toString(MarketFamily family);
std::optional<MarketFamily> marketFamilyFromString(std::string_view text);
/// The market family of a network: evm for the EVM chains, solana for Solana, none for
/// Hyperliquid and the trading venues, whose tokens have no pool market here.
std::optional<MarketFamily> marketFamily(const Network& network);

void to_json(nlohmann::json& json, MarketFamily family);
/// Reads the raw text; anything else throws DecodingError.
void from_json(const nlohmann::json& json, MarketFamily& family);

}  // namespace qx
