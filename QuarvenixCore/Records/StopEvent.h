#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/ManualStop.h"

namespace qx {

/// One change of the manual stop, as the stop log keeps it.
struct StopEvent {
  /// Raw values "set" and "ended".
  enum class Kind { set, ended };

  Kind kind{};
  Date at{};
  /// For `set` the stop as set; for `ended` the stop just before it was ended.
  ManualStop stop{};

  bool operator==(const StopEvent&) const = default;
};

std::string_view toString(StopEvent::Kind kind);
/// Exact raw text only ("Set" is not a kind).
std::optional<StopEvent::Kind> stopEventKindFromString(std::string_view text);

/// {"kind", "at", "stop"}, all three required.
void to_json(nlohmann::json& j, const StopEvent& event);
void from_json(const nlohmann::json& j, StopEvent& event);

}  // namespace qx
