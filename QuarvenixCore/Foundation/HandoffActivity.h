#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"

namespace qx::HandoffActivity {

/// Activity type: what the main window shows.
inline constexpr std::string_view view = "app.quarvenix.activity.view";
/// Activity type: the token being checked before a buy.
inline constexpr std::string_view check = "app.quarvenix.activity.check";
/// User-info key of the view activity: the kind of page or object shown.
inline constexpr std::string_view kindKey = "kind";
/// User-info key: the shown object's identifier, or the saved key of the checked token.
inline constexpr std::string_view valueKey = "value";

/// What a received check activity asks for: the check of a token when its value is a saved
/// key, otherwise the value opened as a pasted link. None when the user info has no
/// non-empty text "value".
std::optional<std::variant<AssetID, std::string>> checkTarget(const nlohmann::json& userInfo);

}  // namespace qx::HandoffActivity
