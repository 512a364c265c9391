/*
 * Writes a position's first reading as JSON and reads it back, with an unknown holders' figure
 * left out and returned as none.
 */
#include "Records/UnwindAlerts.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const UnwindAlerts::First& first) {
  j = nlohmann::json{{"poolCash", first.poolCash}};
  if (first.holders) j["holders"] = *first.holders;
}

void from_json(const nlohmann::json& j, UnwindAlerts::First& first) {
  first = UnwindAlerts::First{json_coding::number(j, "poolCash"), json_coding::optionalNumber(j, "holders")};
}

}  // namespace qx
