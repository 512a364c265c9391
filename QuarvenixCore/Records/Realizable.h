#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"

#include "Foundation/Date.h"
#include "Records/ExitQuote.h"
#include "Records/PoolState.h"

namespace qx {

/// What an open position could really be sold for now: the dollars a sale of the whole held
/// quantity into the token's pool brings, against its value at the pool's mid price, with
/// the pool state the figure was taken from.
struct Realizable {
  double qty{};     ///< the quantity whose sale was quoted: the trip's held quantity
  double usd{};     ///< dollars the sale brings now
  double marked{};  ///< dollars the same quantity is worth at the pool's mid price
  ExitQuote::Method method{};
  PoolState state{};  ///< the pool state the quote was made on
  double cashUSD{}; ///< dollars per unit of the pool's cash asset

  /// When the pool state was read.
  Date at() const { return state.at; }
  /// The share lost against the mid price: 1 − usd ÷ marked, never below 0; 0 without a
  /// positive mark.
  double haircut() const;
  /// The dollars a sale of `qty` would bring had the pool's price first fallen by the
  /// fraction `drop` (a fall of 99 % or more, or one that is not a number, counts as 99 %),
  /// the state taken as a constant-product pool whatever its kind. 0 without a quantity or
  /// without both reserves. `after(0)` may differ from `usd` when a quoter gave the quote.
  double after(double drop) const;

  /// Dollars per unit of a pool's cash asset: 1 for a dollar; the price of the network's
  /// coin for the coin and its wrapped form (in any letter case where addresses have one);
  /// the asset's own price otherwise. None when `prices` lacks it or holds no positive
  /// finite number for it.
  static std::optional<double> cashPrice(const AssetID& cash, const std::map<AssetID, double>& prices);

  /// All six fields; a field that is not a number makes two records unequal.
  bool operator==(const Realizable&) const = default;
};

// Coding: all six keys are written and all six are required; a missing key, a value of
// the wrong type or an unknown method throws DecodingError and nothing is defaulted.
void to_json(nlohmann::json& json, const Realizable& realizable);
void from_json(const nlohmann::json& json, Realizable& realizable);

}  // namespace qx

/// The three amounts, the method's raw text, the pool state's hash, then `cashUSD`.
template <>
struct std::hash<qx::Realizable> {
  std::size_t operator()(const qx::Realizable& realizable) const noexcept;
};
