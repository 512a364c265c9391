#include "Records/Regime.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx {

const std::vector<Regime>& allRegimes() {
  static const std::vector<Regime> all{Regime::expansion, Regime::riskOff, Regime::chop};
  return all;
}

int rawValue(Regime regime) { return static_cast<int>(regime); }

std::optional<Regime> regimeFromRawValue(long long raw) {
  for (Regime regime : allRegimes())
    if (rawValue(regime) == raw) return regime;
  return std::nullopt;
}

std::string_view key(Regime regime) {
  switch (regime) {
    case Regime::expansion: return "expansion";
    case Regime::riskOff: return "risk_off";
    case Regime::chop: return "pvp_chop";
  }
  return "expansion";
}

std::string title(Regime regime) {
  switch (regime) {
    // A market regime: prices and new launches are going up
    case Regime::expansion: return L10n("Expansion");
    // A market regime: prices fall or swing hard
    case Regime::riskOff: return L10n("Risk-off");
    // A market regime: no clear direction, traders take from each other
    case Regime::chop: return L10n("Chop");
  }
  return L10n("Expansion");
}

std::optional<Regime> regimeNamed(std::string_view word) {
  const std::string lower = lowercased(word);
  if (lower == "expansion") return Regime::expansion;
  if (lower == "risk_off" || lower == "riskoff") return Regime::riskOff;
  if (lower == "pvp_chop" || lower == "chop") return Regime::chop;
  return std::nullopt;
}

std::optional<std::int64_t> hourNumber(Date date) {
  const double hours = std::trunc(date / 3'600);
  // 2^63 is exact as a double; anything at or past it (or not finite) has no hour number.
  if (!std::isfinite(hours) || hours >= 9'223'372'036'854'775'808.0 || hours < -9'223'372'036'854'775'808.0)
    return std::nullopt;
  return static_cast<std::int64_t>(hours);
}

void to_json(nlohmann::json& json, Regime regime) { json = rawValue(regime); }

void from_json(const nlohmann::json& json, Regime& regime) {
  const auto raw = json_coding::toInt(json, "regime");
  auto parsed = regimeFromRawValue(raw);
  if (!parsed)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Regime from invalid Int value " + std::to_string(raw));
  regime = *parsed;
}

}  // namespace qx
