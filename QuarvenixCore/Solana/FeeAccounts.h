#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx::FeeAccounts {

/// How a known fee-collecting account takes its fee. Every account outside the table counts
/// as an app or platform fee where kinds matter.
enum class Kind { tip, platform };

std::string_view rawValue(Kind kind);
std::optional<Kind> kindFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, Kind kind);
void from_json(const nlohmann::json& json, Kind& kind);

/// The kind of a known fee account; absent for any other address (exact text match).
std::optional<Kind> kind(std::string_view address);

/// The label of a known fee account ("Jito"); absent for any other address.
std::optional<std::string> name(std::string_view address);

}  // namespace qx::FeeAccounts
