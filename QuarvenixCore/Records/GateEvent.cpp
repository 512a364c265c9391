/*
 * Codes gate events as JSON, with the kind as a word checked against the two known ones when read.
 */
#include "Records/GateEvent.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::string_view toString(GateEvent::Kind kind) { return kind == GateEvent::Kind::overrode ? "overrode" : "held"; }

std::optional<GateEvent::Kind> gateEventKindFromString(std::string_view text) {
  if (text == "overrode") return GateEvent::Kind::overrode;
  if (text == "held") return GateEvent::Kind::held;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const GateEvent& event) {
  j = nlohmann::json{{"kind", toString(event.kind)}, {"at", json_coding::encodeDate(event.at)}, {"site", event.site}};
  // An absent rule or asset leaves its key out instead of writing null.
  if (event.rule) j["rule"] = *event.rule;
  if (event.asset) j["asset"] = *event.asset;
}

void from_json(const nlohmann::json& j, GateEvent& event) {
  auto kindText = json_coding::text(j, "kind");
  auto kind = gateEventKindFromString(kindText);
  // An unknown word is refused, since falling back to a default would record a choice the trader
  // did not make.
  if (!kind) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kindText);
  GateEvent out;
  out.kind = *kind;
  out.at = json_coding::date(j, "at");
  out.rule = json_coding::optionalText(j, "rule");
  if (const auto* asset = json_coding::optionalMember(j, "asset")) out.asset = asset->get<AssetID>();
  out.site = json_coding::text(j, "site");
  // Assigned last, so a missing "site" or a bad asset leaves the caller's event unchanged.
  event = std::move(out);
}

}  // namespace qx
