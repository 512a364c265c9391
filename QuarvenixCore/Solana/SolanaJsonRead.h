#pragma once

// Lenient reading of node replies: a member of the wrong kind counts as absent, nothing throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/DecimalText.h"

namespace qx::solanajson {

/// The member of an object, none when `json` is no object or lacks it.
inline const nlohmann::json* member(const nlohmann::json* json, std::string_view key) {
  if (json == nullptr || !json->is_object()) return nullptr;
  auto it = json->find(key);
  return it == json->end() ? nullptr : &*it;
}
inline const nlohmann::json* member(const nlohmann::json& json, std::string_view key) { return member(&json, key); }

inline const nlohmann::json* object(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}
inline const nlohmann::json* array(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}
inline const std::string* text(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}
inline std::optional<double> number(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}
inline std::optional<std::int64_t> integer(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto raw = value->get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}
inline std::optional<bool> flag(const nlohmann::json* json, std::string_view key) {
  const auto* value = member(json, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

/// A decimal text read whole, locale-free; none when it is not one finite number.
inline std::optional<double> decimal(std::string_view text) { return parseDecimalText(text); }

}  // namespace qx::solanajson
