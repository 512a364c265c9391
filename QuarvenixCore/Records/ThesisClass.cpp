#include "Records/ThesisClass.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

constexpr std::array<std::string_view, 4> kClasses = {"scalp", "curve", "narrative", "reversion"};
constexpr std::array<std::string_view, 3> kAnchors = {"price", "time", "roomExit"};

}  // namespace

std::string_view toString(ThesisClass thesis) { return kClasses[static_cast<size_t>(thesis)]; }

std::optional<ThesisClass> thesisClassFromString(std::string_view text) {
  for (size_t i = 0; i < kClasses.size(); ++i)
    if (kClasses[i] == text) return static_cast<ThesisClass>(i);
  return std::nullopt;
}

std::string_view toString(ThesisAnchor::Case kind) { return kAnchors[static_cast<size_t>(kind)]; }

void to_json(nlohmann::json& j, ThesisClass thesis) { j = toString(thesis); }

void from_json(const nlohmann::json& j, ThesisClass& thesis) {
  auto text = json_coding::toText(j, "thesis");
  auto parsed = thesisClassFromString(text);
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize ThesisClass from invalid String value " + text);
  thesis = *parsed;
}

void to_json(nlohmann::json& j, const ThesisAnchor& anchor) {
  j = nlohmann::json{{toString(anchor.kind), nlohmann::json{{"_0", anchor.value}}}};
}

void from_json(const nlohmann::json& j, ThesisAnchor& anchor) {
  json_coding::requireObject(j, "anchor");
  std::optional<size_t> found;
  int count = 0;
  for (size_t i = 0; i < kAnchors.size(); ++i)
    if (j.contains(kAnchors[i])) {
      found = i;
      ++count;
    }
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const auto& payload = j.at(kAnchors[*found]);
  anchor = ThesisAnchor{static_cast<ThesisAnchor::Case>(*found), json_coding::number(payload, "_0")};
}

}  // namespace qx
