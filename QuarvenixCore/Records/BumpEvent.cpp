/*
 * Converts logged speed bumps to and from JSON, with one name table serving both directions of the
 * kind's text form.
 */
#include "Records/BumpEvent.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

// Ordered as the enumerators of Kind: toString indexes by the enum's number and the parser casts
// the index back, so a new kind needs its name at the same position.
constexpr std::array<std::string_view, 6> kBumpNames = {"started", "ended", "continued", "reload", "overrode", "held"};

}  // namespace

std::string_view toString(BumpEvent::Kind kind) { return kBumpNames[static_cast<size_t>(kind)]; }

std::optional<BumpEvent::Kind> bumpEventKindFromString(std::string_view text) {
  for (size_t i = 0; i < kBumpNames.size(); ++i)
    if (kBumpNames[i] == text) return static_cast<BumpEvent::Kind>(i);
  return std::nullopt;
}

void to_json(nlohmann::json& j, const BumpEvent& event) {
  j = nlohmann::json{{"kind", toString(event.kind)}, {"at", json_coding::encodeDate(event.at)}, {"what", event.what}, {"ok", event.ok}};
}

void from_json(const nlohmann::json& j, BumpEvent& event) {
  auto kindText = json_coding::text(j, "kind");
  auto kind = bumpEventKindFromString(kindText);
  // An unlisted kind throws before event is assigned, leaving the caller's value as it was.
  if (!kind) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kindText);
  event = BumpEvent{*kind, json_coding::date(j, "at"), json_coding::text(j, "what"), json_coding::flag(j, "ok")};
}

}  // namespace qx
