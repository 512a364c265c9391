#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// Where a token came to the trader's attention: an application, a web site, or the chain
/// (buys the chain did not complete). `key` groups trips and looks by origin; `title` names
/// an origin on screen.
struct Origin {
  enum class Kind { app, site, chain };

  /// The longest label the initialiser keeps, in characters as the user sees them.
  static constexpr std::size_t maxLabelLength = 80;

  Kind kind = Kind::app;
  std::string id;  ///< app: the application's identifier; site: the lower-cased host; chain: a fixed word
  std::optional<std::string> label;

  Origin() = default;
  /// An empty label becomes none; a longer one is cut to its first 80 characters.
  Origin(Kind kind, std::string id, std::optional<std::string> label = std::nullopt);

  /// The kind's raw value, ":", the id, and for a site with a label "/" and the label in
  /// lower case.
  std::string key() const;
  /// app: the label, else the id; site: the id, then " · " and the label when there is one;
  /// chain: "Buys that didn't complete".
  std::string title() const;

  bool operator==(const Origin&) const = default;
};

std::string_view toString(Origin::Kind kind);
std::optional<Origin::Kind> originKindFromString(std::string_view text);

/// {"kind", "id", "label"?}; decoding keeps the values as they stand (no label rules) and
/// throws DecodingError for a missing key, a wrong type or an unknown kind.
void to_json(nlohmann::json& json, const Origin& origin);
void from_json(const nlohmann::json& json, Origin& origin);

}  // namespace qx

template <>
struct std::hash<qx::Origin> {
  std::size_t operator()(const qx::Origin& o) const noexcept {
    std::size_t h = std::hash<int>{}(static_cast<int>(o.kind));
    h ^= std::hash<std::string>{}(o.id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string>{}(o.label.value_or(std::string(1, '\0'))) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
