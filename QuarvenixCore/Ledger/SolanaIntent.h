#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"
#include "Records/OrderIntent.h"

namespace qx {

/// Reads what a Solana swap asked for from its instructions: the launch curve, the
/// PumpSwap pool and the Jupiter aggregator by their Anchor discriminators, anything else
/// from the wallet's token balances. Works on parsed transaction objects ("jsonParsed").
/// Never throws.
namespace SolanaIntent {

/// What an instruction's two amounts mean.
enum class Shape { buyTokens, buyCash, sell };

inline constexpr std::string_view curveProgram = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
inline constexpr std::string_view poolProgram = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";
inline constexpr std::string_view jupiterProgram = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";
inline constexpr std::string_view associatedTokenProgram = "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL";

/// Discriminator (16 lowercase hex digits) → shape.
const std::map<std::string, Shape, std::less<>>& curveShapes();
const std::map<std::string, Shape, std::less<>>& curveQuoteShapes();
const std::map<std::string, Shape, std::less<>>& poolShapes();
/// Program → custom error codes that mean the price moved past the order's limit.
const std::map<std::string, std::set<std::int64_t>, std::less<>>& slippageErrors();

/// The outer instructions, and the inner ones of every group in order.
std::pair<std::vector<nlohmann::json>, std::vector<nlohmann::json>> instructions(const nlohmann::json& transaction);

OrderIntent read(const nlohmann::json& transaction, const std::string& wallet, const Network& network);
/// The same reading for a request not yet signed: stablecoin mints are compared in their
/// normalised form.
OrderIntent readRequest(const nlohmann::json& transaction, const std::string& wallet, const Network& network);

/// Whether a failed transaction failed on its price limit; none when it did not fail.
std::optional<bool> instructionError(const nlohmann::json& transaction);

/// The unsigned 64-bit little-endian number at `offset`, as a real.
std::optional<double> u64At(std::span<const std::uint8_t> bytes, long long offset);

}  // namespace SolanaIntent
}  // namespace qx
