#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// Whether a trade happened on a launch curve or after the token graduated to a pool.
enum class LaunchStage { curve, graduated };

std::string_view rawValue(LaunchStage stage);
/// Exact match of "curve" or "graduated".
std::optional<LaunchStage> launchStageFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, LaunchStage stage);
void from_json(const nlohmann::json& json, LaunchStage& stage);

}  // namespace qx
