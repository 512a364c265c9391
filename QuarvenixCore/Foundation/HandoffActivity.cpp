/*
 * Reads what to check from a received activity's JSON, giving none unless it is an object with
 * non-empty text under `valueKey`.
 */
#include "Foundation/HandoffActivity.h"

#include <nlohmann/json.hpp>

namespace qx::HandoffActivity {

std::optional<std::variant<AssetID, std::string>> checkTarget(const nlohmann::json& userInfo) {
  if (!userInfo.is_object()) return std::nullopt;
  auto found = userInfo.find(std::string(valueKey));
  if (found == userInfo.end() || !found->is_string()) return std::nullopt;
  const auto& value = found->get_ref<const std::string&>();
  if (value.empty()) return std::nullopt;
  // Tried first, since the link case accepts whatever text remains.
  if (auto asset = AssetID::fromSavedKey(value)) return *asset;
  return value;
}

}  // namespace qx::HandoffActivity
