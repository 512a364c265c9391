#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// A 128-bit identifier. Written as the standard 36-character text in upper case, the way
/// the platform's own coder wrote it; read in either case.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  /// A fresh random (version 4) identifier from the system's secure random source.
  static UUID random();
  /// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hex digits of either case); none otherwise.
  static std::optional<UUID> parse(std::string_view text);
  std::string text() const;

  friend bool operator==(const UUID&, const UUID&) = default;
  friend auto operator<=>(const UUID&, const UUID&) = default;
};

/// Coded as its text; a text that is not a UUID fails with DecodingError.
void to_json(nlohmann::json& j, const UUID& uuid);
void from_json(const nlohmann::json& j, UUID& uuid);

}  // namespace qx

template <>
struct std::hash<qx::UUID> {
  std::size_t operator()(const qx::UUID& uuid) const noexcept {
    std::size_t seed = 0;
    for (auto byte : uuid.bytes) seed = seed * 1099511628211ULL ^ byte;
    return seed;
  }
};
