/*
 * Turns a day's note into JSON and back, field by field.
 */
#include "Standings/DayLog.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const DayLog& log) {
  // Made an object first, so a log with neither value gives {} and not null.
  j = nlohmann::json::object();
  if (log.sleep) j["sleep"] = *log.sleep;
  if (log.mood) j["mood"] = *log.mood;
}

void from_json(const nlohmann::json& j, DayLog& log) {
  log = DayLog{json_coding::optionalNumber(j, "sleep"), json_coding::optionalInteger(j, "mood")};
}

}  // namespace qx
