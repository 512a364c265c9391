/*
 * Maps a launch stage to its text and back; the JSON functions go through the same two mappings,
 * so both directions share one spelling.
 */
#include "Records/LaunchStage.h"

#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::string_view rawValue(LaunchStage stage) {
  switch (stage) {
    case LaunchStage::curve: return "curve";
    case LaunchStage::graduated: return "graduated";
  }
  // Reached only by a value that is no enumerator, such as one made by a cast; it then reads as
  // "curve".
  return "curve";
}

std::optional<LaunchStage> launchStageFromRawValue(std::string_view text) {
  if (text == "curve") return LaunchStage::curve;
  if (text == "graduated") return LaunchStage::graduated;
  return std::nullopt;
}

void to_json(nlohmann::json& json, LaunchStage stage) { json = std::string(rawValue(stage)); }

void from_json(const nlohmann::json& json, LaunchStage& stage) {
  auto text = json_coding::toText(json, "");
  auto read = launchStageFromRawValue(text);
  if (!read) throw DecodingError::dataCorrupted("Unknown launch stage \"" + text + "\"");
  stage = *read;
}

}  // namespace qx
