#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Records/RoundTrip.h"

namespace qx::PreTrade {

/// Reads a pasted text as a token: an "0x" address is a token on `evm` (lower-cased), a
/// base58 address a token on Solana (case kept); a wrapped-native alias becomes the native
/// coin. Import references and any other text give none; never guesses a network.
std::optional<AssetID> token(std::string_view text, const Network& evm);

/// The EVM networks on which a pasted address may be checked: those the wallets watch, in
/// catalogue order, or every EVM network of the catalogue when they watch none.
std::vector<Network> tokenNetworks(const std::vector<Wallet>& wallets);

/// The network to assume for a pasted EVM address: the candidate of `tokenNetworks` with
/// the most trips, the earlier candidate on a tie.
Network defaultTokenNetwork(const std::vector<Wallet>& wallets, const std::vector<RoundTrip>& trips);

/// Up to eight recent trips, one per token (its newest), newest first by close or, while
/// open, by opening; trips in a network's own coin left out.
std::vector<RoundTrip> recentTokens(const std::vector<RoundTrip>& trips);

}  // namespace qx::PreTrade
