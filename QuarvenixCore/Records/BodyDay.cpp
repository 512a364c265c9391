/*
 * Writes a day as a JSON object holding its pulses and reads it back.
 */
#include "Records/BodyDay.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const BodyDay& day) { j = nlohmann::json{{"pulses", day.pulses}}; }

void from_json(const nlohmann::json& j, BodyDay& day) {
  const auto& pulses = json_coding::member(j, "pulses");
  if (!pulses.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"pulses\".");
  // The pulses are converted before the assignment, so a throw there leaves day unchanged.
  day = BodyDay{pulses.get<std::vector<Pulse>>()};
}

}  // namespace qx
