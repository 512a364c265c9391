#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// The market regime of one market family at a moment. Stored and sent as its raw value,
/// the integer 1, 2 or 3.
enum class Regime {
  expansion = 1,  ///< prices and new launches are going up
  riskOff = 2,    ///< prices fall or swing hard
  chop = 3,       ///< no clear direction
};

/// The three regimes in raw-value order.
const std::vector<Regime>& allRegimes();
int rawValue(Regime regime);
/// The regime of a raw value; none outside 1 to 3.
std::optional<Regime> regimeFromRawValue(long long raw);
/// The regime's word in rule text and fact keys: "expansion", "risk_off", "pvp_chop".
std::string_view key(Regime regime);
/// The regime's name as shown to the trader, in the trader's language.
std::string title(Regime regime);
/// The regime a word of rule text names, in any case: "expansion"; "risk_off" or
/// "riskoff"; "pvp_chop" or "chop". Any other word names none.
std::optional<Regime> regimeNamed(std::string_view word);

/// The market inputs of one hour of one market family.
struct RegimeMarket {
  /// The coin's return over the last 72 hours as a fraction (0.1 = up 10 %).
  double return72 = 0;
  /// Share of the preceding 180 days' 72-hour returns strictly below `return72`.
  double returnRank = 0;
  /// The same rank of the 24-hour realised volatility; none with too little history.
  std::optional<double> volatilityRank{};
  /// Whether the launches of the last 24 hours are above their usual level; none with too
  /// little history or uncovered launch hours.
  std::optional<bool> launchesHigh{};

  friend bool operator==(const RegimeMarket&, const RegimeMarket&) = default;
};

/// Whole hours since 1970-01-01 00:00 UTC, truncated toward zero: the index of every hourly
/// regime series. None for a date that is not finite or lies beyond the 64-bit range.
std::optional<std::int64_t> hourNumber(Date date);

void to_json(nlohmann::json& json, Regime regime);
/// Reads the integer raw value; anything else throws DecodingError.
void from_json(const nlohmann::json& json, Regime& regime);

}  // namespace qx
