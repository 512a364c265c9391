/*
 * Turns pulses into JSON and back, with one name table serving both directions of the kind.
 */
#include "Records/Pulse.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

// Indexed by the enum's value, so the order must match `Pulse::Kind`: `look` is 2 and its name
// sits at index 2. A new kind needs its name at the same place.
constexpr std::array<std::string_view, 12> kNames = {"appSwitch", "tabSwitch", "look",  "timeframe", "slippage",         "priorityFee",
                                                     "attempt",   "heartRate", "hrv",   "restingHeartRate", "sleep", "alive"};

}  // namespace

std::string_view toString(Pulse::Kind kind) { return kNames[static_cast<size_t>(kind)]; }

// The match is exact, letter case included: "hrv" is found, "HRV" gives none.
std::optional<Pulse::Kind> pulseKindFromString(std::string_view text) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == text) return static_cast<Pulse::Kind>(i);
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Pulse& pulse) {
  if (!std::isfinite(pulse.value)) throw EncodingError("A pulse whose value is not finite cannot be written.");
  j = nlohmann::json{{"at", json_coding::encodeDate(pulse.at)}, {"kind", toString(pulse.kind)}, {"value", pulse.value}};
  if (pulse.key) j["key"] = *pulse.key;
}

void from_json(const nlohmann::json& j, Pulse& pulse) {
  auto kindText = json_coding::text(j, "kind");
  auto kind = pulseKindFromString(kindText);
  if (!kind) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kindText);
  // The pulse is built whole before it is assigned, so a field that throws leaves the old one
  // untouched.
  pulse = Pulse{json_coding::date(j, "at"), *kind, json_coding::number(j, "value"), json_coding::optionalText(j, "key")};
}

}  // namespace qx
