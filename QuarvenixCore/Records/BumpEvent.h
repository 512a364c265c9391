#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// One logged speed bump: a stop that started or ended, a site visited during a stop, a
/// reload during a reload wait, or a held buy let through or cancelled.
struct BumpEvent {
  /// Raw values "started", "ended", "continued", "reload", "overrode", "held".
  enum class Kind { started, ended, continued, reload, overrode, held };

  Kind kind{};
  Date at{};
  /// The Shortcut that ran, or the site concerned.
  std::string what{};
  /// Whether the action completed; true for events that ran nothing.
  bool ok{};

  bool operator==(const BumpEvent&) const = default;
};

std::string_view toString(BumpEvent::Kind kind);
std::optional<BumpEvent::Kind> bumpEventKindFromString(std::string_view text);

/// {"kind", "at", "what", "ok"}, all four required; other keys ignored.
void to_json(nlohmann::json& j, const BumpEvent& event);
void from_json(const nlohmann::json& j, BumpEvent& event);

}  // namespace qx
