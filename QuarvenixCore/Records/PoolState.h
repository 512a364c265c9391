#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx {

/// What a token's pool holds at one moment, in whole units: the material of exit quotes and
/// of what an open position could really be sold for.
struct PoolState {
  /// The pool's pricing model.
  enum class Kind { v2, v3, curve, product };

  Kind kind{};
  std::string pool{};   ///< pool contract, curve account, pool account or token vault
  double token{};     ///< token reserve (v3: virtual at the current price)
  double cash{};      ///< reserve of the cash side in whole units of `cashAsset`
  AssetID cashAsset{};  ///< the network's coin or the quote token
  double fee{};       ///< share of a trade's input the pool keeps (0.003 = 0.3 %)
  Date at{};          ///< when the state was read

  /// Cash per token at the current price: cash ÷ token, 0 without a token reserve.
  double mid() const;
  /// Cash a sale of `qty` tokens brings along the constant product, the fee kept from the
  /// tokens put in; 0 for no quantity or no token reserve.
  double sell(double qty) const;
  /// Tokens `amount` of cash buys, the fee kept from the cash put in; 0 for no amount or no
  /// cash reserve.
  double buy(double amount) const;
  /// The pool after its price fell by the fraction `drop` along its constant product; a
  /// fall of 99 % or more (or one that is not a number) counts as 99 %. A pool without both
  /// reserves has no price to fall from and comes back unchanged.
  PoolState fallen(double drop) const;

  bool operator==(const PoolState&) const = default;
};

std::string_view rawValue(PoolState::Kind kind);
/// The case whose raw text matches exactly.
std::optional<PoolState::Kind> poolStateKindFromRawValue(std::string_view text);

// Coding: an object with every field name as a required key; "kind" as its raw text,
// "cashAsset" in the asset's own form, "at" in the carrier's DateFormScope.
void to_json(nlohmann::json& json, const PoolState& state);
void from_json(const nlohmann::json& json, PoolState& state);

}  // namespace qx

/// The seven fields in order; both zeros hash alike, as they compare equal.
template <>
struct std::hash<qx::PoolState> {
  std::size_t operator()(const qx::PoolState& state) const noexcept;
};
