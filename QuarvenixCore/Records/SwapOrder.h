#pragma once
// layer: shared record

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx {

struct PoolSwap;

/// The router and slippage setting of one swap transaction.
struct SwapOrder {
  std::optional<std::string> router;  ///< contract address (EVM) or program id (Solana)
  std::optional<double> tolerance;    ///< allowed slippage as a fraction, 0 to 1

  bool operator==(const SwapOrder&) const = default;

  /// Router functions of pair-pool routers, by selector text ("0x" + 8 hex digits), with
  /// the position of their minimum-output argument. Selectors are computed once from the
  /// signatures.
  static const std::map<std::string, int>& pairRouterCalls();

  /// The selector texts of the universal router's two `execute` entry points.
  static const std::set<std::string>& executeCalls();

  /// Solana programs that never count as the router of a swap.
  static const std::set<std::string>& infrastructurePrograms();

  /// Solana launch-curve and launch-pool programs.
  static const std::set<std::string>& launchPrograms();

  static constexpr std::string_view jupiterProgram = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";

  /// The minimum output an EVM router call demands, in the output token's base units;
  /// nothing when the call is not a single recognised swap.
  static std::optional<double> minimumOut(std::string_view callData);

  /// The router and slippage tolerance of the trader's own Solana swap, read from the
  /// parsed transaction, the traded mint and the trader's signed pool amounts (`tokenIn`
  /// negative for a buy, `cashIn` in SOL). Never fails; either field may be absent.
  static SwapOrder fromSolana(const nlohmann::json& transaction, std::string_view mint,
                              double tokenIn, double cashIn);
  /// The same with the trader's swap as the pool tape recorded it.
  static SwapOrder fromSolana(const nlohmann::json& transaction, std::string_view mint, const PoolSwap& swap);
};

/// Keys "router" and "tolerance", each left out when absent; other keys are ignored.
void to_json(nlohmann::json& json, const SwapOrder& order);
void from_json(const nlohmann::json& json, SwapOrder& order);

}  // namespace qx

template <>
struct std::hash<qx::SwapOrder> {
  std::size_t operator()(const qx::SwapOrder& order) const noexcept;
};
