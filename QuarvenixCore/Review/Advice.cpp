/*
 * Writes an advice as a JSON object of three texts and reads it back by the same keys, so both
 * directions must change together.
 */
#include "Review/Advice.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const Advice& advice) {
  j = nlohmann::json{{"rule", advice.rule}, {"why", advice.why}, {"measure", advice.measure}};
}

void from_json(const nlohmann::json& j, Advice& advice) {
  advice = Advice{json_coding::text(j, "rule"), json_coding::text(j, "why"), json_coding::text(j, "measure")};
}

}  // namespace qx
