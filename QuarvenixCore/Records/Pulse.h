#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// One timed reading about the trader: a behaviour sign or a body reading.
struct Pulse {
  /// Raw values are the case names ("appSwitch", "heartRate", ...).
  enum class Kind { appSwitch, tabSwitch, look, timeframe, slippage, priorityFee, attempt, heartRate, hrv, restingHeartRate, sleep, alive };

  Date at{};
  Kind kind{};
  /// The reading; its unit depends on the kind. A NaN reading equals nothing.
  double value{};
  /// Context of the reading (for `look` the token's asset key); absent for body readings.
  std::optional<std::string> key{};

  bool operator==(const Pulse&) const = default;
};

std::string_view toString(Pulse::Kind kind);
std::optional<Pulse::Kind> pulseKindFromString(std::string_view text);

/// {"at", "kind", "value", "key"}; "key" only when present, missing or null reads as
/// absent; the other three are required. A value or time that is not finite has no JSON
/// form and throws EncodingError.
void to_json(nlohmann::json& j, const Pulse& pulse);
void from_json(const nlohmann::json& j, Pulse& pulse);

}  // namespace qx
