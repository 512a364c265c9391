#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx {

/// What the trader did with one held swap request in the browser.
struct GateEvent {
  /// Raw values "overrode" (went ahead, spending an override slot) and "held" (cancelled).
  enum class Kind { overrode, held };

  Kind kind{};
  Date at{};
  /// The rule the browser named, if any.
  std::optional<std::string> rule{};
  /// The token the page address names, if any.
  std::optional<AssetID> asset{};
  /// The page's host, lower case.
  std::string site{};

  bool operator==(const GateEvent&) const = default;
};

std::string_view toString(GateEvent::Kind kind);
std::optional<GateEvent::Kind> gateEventKindFromString(std::string_view text);

/// {"kind", "at", "rule", "asset", "site"}: "rule" and "asset" only when present and read
/// as absent when missing or null; the rest required. Dates in the carrier's form: the
/// settings use the reference date, inbox files 1970 (set with DateFormScope).
void to_json(nlohmann::json& j, const GateEvent& event);
void from_json(const nlohmann::json& j, GateEvent& event);

}  // namespace qx
