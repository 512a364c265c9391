#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The tags and one-line note of a round trip. Always clean: tags trimmed, none empty, no
/// two equal ignoring case (the first written form stays); the note on one line with no
/// spaces or tabs at either end.
struct TripNote {
  std::vector<std::string> tags{};
  std::string note{};

  /// The only way to make a note from outside text: cleans both parts.
  static TripNote make(const std::vector<std::string>& tags, std::string_view note);

  bool isEmpty() const { return tags.empty() && note.empty(); }
  bool operator==(const TripNote&) const = default;
};

/// {"tags": [...], "note": "..."}; both always written. Reading takes a missing or null key
/// as empty, fails on another JSON type, and cleans what it read.
void to_json(nlohmann::json& j, const TripNote& note);
void from_json(const nlohmann::json& j, TripNote& note);

}  // namespace qx
