#pragma once

#include <optional>
#include <string_view>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"

namespace qx::PreTrade {

/// Reads a pasted text as a token: an "0x" address is a token on `evm` (lower-cased), a
/// base58 address a token on Solana (case kept); a wrapped-native alias becomes the native
/// coin. Import references and any other text give none; never guesses a network.
std::optional<AssetID> token(std::string_view text, const Network& evm);

}  // namespace qx::PreTrade
