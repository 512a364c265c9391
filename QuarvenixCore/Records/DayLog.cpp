/*
 * Builds the text key a day is filed under and converts the day's optional notes to and from JSON.
 */
#include "Records/DayLog.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::string DayLog::key(Date date, const Calendar& calendar) {
  const auto day = calendar.dayParts(date);
  if (!day) return {};
  // Three int values of at most 11 characters, two dashes and the ending null take 36, so 40 is
  // enough.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day->year, day->month, day->day);
  return text;
}

void to_json(nlohmann::json& j, const DayLog& log) {
  j = nlohmann::json::object();
  if (log.sleep) j["sleep"] = *log.sleep;
  if (log.mood) j["mood"] = *log.mood;
}

void from_json(const nlohmann::json& j, DayLog& log) {
  log = DayLog{json_coding::optionalNumber(j, "sleep"), json_coding::optionalInteger(j, "mood")};
}

}  // namespace qx
