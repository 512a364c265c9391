#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"

namespace qx {

/// What selling a quantity of a held token into its pool brings now, and what the same
/// quantity is worth at the pool's mid price.
struct ExitQuote {
  /// How `cash` was found.
  enum class Method {
    exact,   ///< computed from the pool state
    quoter,  ///< asked of the network's quoter contract
  };

  double cash{};      ///< what the sale brings, in whole units of `cashAsset`
  AssetID cashAsset{};  ///< the pool's cash side
  double atMid{};     ///< the quantity at the state's mid price, same units
  Method method{};
  std::string pool{};   ///< the pool's address

  /// The share lost against the mid price: 1 − cash ÷ atMid, never below 0 (nor a value
  /// that is not a number); 0 without a positive `atMid`.
  double haircut() const;

  bool operator==(const ExitQuote&) const = default;
};

std::string_view rawValue(ExitQuote::Method method);
/// The case whose raw text matches exactly.
std::optional<ExitQuote::Method> exitQuoteMethodFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, ExitQuote::Method method);
/// Throws DecodingError for anything but "exact" and "quoter".
void from_json(const nlohmann::json& json, ExitQuote::Method& method);

/// An object with every field name as a required key.
void to_json(nlohmann::json& json, const ExitQuote& quote);
void from_json(const nlohmann::json& json, ExitQuote& quote);

}  // namespace qx
