#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/LineInfo.h"
#include "Records/Origin.h"

namespace qx {

/// What is known of one token at the moment of a pre-trade check: its age, prices, market
/// cap, the trader's place in its line of buyers and failed tries, and what callers add that
/// know it (where it was seen, its creator's links to earlier losers, the size of the buy).
struct TokenFacts {
  AssetID asset{};
  std::optional<std::string> symbol{};
  /// When the token first traded; its age counts from here.
  std::optional<Date> firstTraded{};
  /// USD per token now.
  std::optional<double> price{};
  /// USD per token 604,800 seconds earlier.
  std::optional<double> weekAgo{};
  std::optional<double> marketCap{};
  std::optional<LineInfo> line{};
  /// Earlier buys of the token that did not go through just before this one.
  std::optional<std::int64_t> tries{};
  // Set afterwards by the callers that know them.
  std::optional<Origin> origin{};
  /// How many of the trader's losing tokens its creator or the creator's funder touched.
  std::optional<std::int64_t> links{};
  /// USD amount of the buy being checked.
  std::optional<double> size{};

  /// The facts a token reader gives; `origin`, `links` and `size` start empty.
  static TokenFacts make(AssetID asset, std::optional<std::string> symbol, std::optional<Date> firstTraded,
                         std::optional<double> price, std::optional<double> weekAgo, std::optional<double> marketCap,
                         std::optional<LineInfo> line, std::optional<std::int64_t> tries);
};

/// Keys are the field names; every field but "asset" is left out when absent and reads as
/// absent when missing or null. Dates in the carrier's DateFormScope. Reading throws
/// DecodingError for a missing asset or a value of the wrong type; writing throws
/// EncodingError for a number that is not finite.
void to_json(nlohmann::json& json, const TokenFacts& facts);
void from_json(const nlohmann::json& json, TokenFacts& facts);

}  // namespace qx
