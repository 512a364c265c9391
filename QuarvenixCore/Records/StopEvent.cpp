/*
 * Codes one stop-log entry as JSON, with the kind as exact text, and refuses any kind it does not
 * know.
 */
#include "Records/StopEvent.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::string_view toString(StopEvent::Kind kind) { return kind == StopEvent::Kind::set ? "set" : "ended"; }

std::optional<StopEvent::Kind> stopEventKindFromString(std::string_view text) {
  if (text == "set") return StopEvent::Kind::set;
  if (text == "ended") return StopEvent::Kind::ended;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const StopEvent& event) {
  j = nlohmann::json{{"kind", toString(event.kind)}, {"at", json_coding::encodeDate(event.at)}, {"stop", event.stop}};
}

void from_json(const nlohmann::json& j, StopEvent& event) {
  auto kindText = json_coding::text(j, "kind");
  auto kind = stopEventKindFromString(kindText);
  if (!kind) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kindText);
  // The date and the stop are both read before the assignment, so a failure in either leaves the
  // caller's event as it was.
  event = StopEvent{*kind, json_coding::date(j, "at"), json_coding::member(j, "stop").get<ManualStop>()};
}

}  // namespace qx
