#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// What an EVM swap call pays in, takes out and accepts as a minimum. Amounts are the
/// call's raw integer units read as reals; tokens are "0x" and 40 lowercase hex digits.
struct SwapReading {
  std::string inToken;
  std::string outToken;
  double inAmount = 0;
  double outMinimum = 0;

  bool operator==(const SwapReading&) const = default;
};

/// What a swap order asked for, as opposed to what it got. Amounts and limit prices stay
/// in the assets' smallest on-chain units; slippage is a fraction.
struct OrderIntent {
  enum class Side { buy, sell };

  std::optional<Side> side;
  std::optional<std::string> token;
  std::optional<double> limitPrice;
  std::optional<double> slippage;
  std::optional<std::string> router;
  std::optional<double> cashAmount;
  std::optional<double> tokenAmount;
  std::optional<std::string> quote;

  bool operator==(const OrderIntent&) const = default;
};

std::string_view toText(OrderIntent::Side side);
std::optional<OrderIntent::Side> orderSideFromText(std::string_view text);

/// Absent fields are left out; a missing key reads as absent.
void to_json(nlohmann::json& json, const OrderIntent& intent);
void from_json(const nlohmann::json& json, OrderIntent& intent);
void to_json(nlohmann::json& json, OrderIntent::Side side);
void from_json(const nlohmann::json& json, OrderIntent::Side& side);

}  // namespace qx

template <>
struct std::hash<qx::OrderIntent> {
  std::size_t operator()(const qx::OrderIntent& intent) const noexcept;
};
