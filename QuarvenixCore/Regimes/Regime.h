#pragma once
// layer: shared record

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

void to_json(nlohmann::json& json, Regime regime);
/// Reads the integer raw value; anything else throws DecodingError.
void from_json(const nlohmann::json& json, Regime& regime);

}  // namespace qx
