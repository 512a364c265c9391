#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Network.h"

namespace qx {

/// The field studies: what other wallets' buys of comparable tokens did. So far it holds
/// the names under which the Dune tables know each network, which the control trades of
/// the trade reports share.
namespace Field {

/// The Dune chain name of a network: "solana"; the five EVM networks from ethereum to
/// polygon under their own ids; "bnb" for bsc; "avalanche_c" for avalanche; none for
/// Hyperliquid and the import venues.
std::optional<std::string> duneChain(const Network& network);

/// Whether the text is one of the chain names `duneChain` gives.
bool isDuneChain(std::string_view chain);

}  // namespace Field
}  // namespace qx
