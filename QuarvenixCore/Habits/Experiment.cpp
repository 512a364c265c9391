/*
 * Writes an experiment as a JSON object and reads it back, refusing an "on" value that is not an
 * array.
 */
#include "Habits/Experiment.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const Experiment& experiment) {
  j = nlohmann::json{{"start", json_coding::encodeDate(experiment.start)}, {"on", experiment.on}, {"seed", experiment.seed}};
}

void from_json(const nlohmann::json& j, Experiment& experiment) {
  // Decoding fills a local first, so a throw on a bad field leaves the caller's experiment as it
  // was.
  Experiment out;
  out.start = json_coding::date(j, "start");
  const auto& on = json_coding::member(j, "on");
  if (!on.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"on\".");
  for (const auto& day : on) out.on.push_back(json_coding::toBool(day, "on"));
  out.seed = json_coding::toUInt(json_coding::member(j, "seed"), "seed");
  experiment = std::move(out);
}

}  // namespace qx
