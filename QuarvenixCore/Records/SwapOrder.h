#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The router and slippage setting of one swap transaction.
struct SwapOrder {
  std::optional<std::string> router;  ///< contract address (EVM) or program id (Solana)
  std::optional<double> tolerance;    ///< allowed slippage as a fraction, 0 to 1

  bool operator==(const SwapOrder&) const = default;
};

/// Keys "router" and "tolerance", each left out when absent; other keys are ignored.
void to_json(nlohmann::json& json, const SwapOrder& order);
void from_json(const nlohmann::json& json, SwapOrder& order);

}  // namespace qx

template <>
struct std::hash<qx::SwapOrder> {
  std::size_t operator()(const qx::SwapOrder& order) const noexcept;
};
