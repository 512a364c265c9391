#pragma once

// The router and slippage setting of the trader's own Solana swap, read from the parsed
// transaction.

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Records/SwapOrder.h"

namespace qx {

struct PoolSwap;

namespace SolanaSwapOrder {

/// Solana programs that never count as the router of a swap.
const std::set<std::string>& infrastructurePrograms();

/// Solana launch-curve and launch-pool programs.
const std::set<std::string>& launchPrograms();

inline constexpr std::string_view jupiterProgram = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";

/// The router and slippage tolerance of the trader's own Solana swap, read from the
/// parsed transaction, the traded mint and the trader's signed pool amounts (`tokenIn`
/// negative for a buy, `cashIn` in SOL). Never fails; either field may be absent.
SwapOrder fromSolana(const nlohmann::json& transaction, std::string_view mint, double tokenIn, double cashIn);
/// The same with the trader's swap as the pool tape recorded it.
SwapOrder fromSolana(const nlohmann::json& transaction, std::string_view mint, const PoolSwap& swap);

}  // namespace SolanaSwapOrder
}  // namespace qx
