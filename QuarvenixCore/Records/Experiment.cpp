#include "Records/Experiment.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::optional<std::size_t> Experiment::dayNumber(Date date, const Calendar& calendar) const {
  auto days = calendar.daysBetween(start, calendar.startOfDay(date));
  if (!days || *days < 0 || static_cast<std::size_t>(*days) >= on.size()) return std::nullopt;
  return static_cast<std::size_t>(*days);
}

bool Experiment::isOn(Date date, const Calendar& calendar) const {
  auto day = dayNumber(date, calendar);
  return !day || on[*day];
}

bool Experiment::isOffDay(Date date, const Calendar& calendar) const {
  auto day = dayNumber(date, calendar);
  return day && !on[*day];
}

void to_json(nlohmann::json& j, const Experiment& experiment) {
  j = nlohmann::json{{"start", json_coding::encodeDate(experiment.start)}, {"on", experiment.on}, {"seed", experiment.seed}};
}

void from_json(const nlohmann::json& j, Experiment& experiment) {
  Experiment out;
  out.start = json_coding::date(j, "start");
  const auto& on = json_coding::member(j, "on");
  if (!on.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"on\".");
  for (const auto& day : on) out.on.push_back(json_coding::toBool(day, "on"));
  out.seed = json_coding::toUInt(json_coding::member(j, "seed"), "seed");
  experiment = std::move(out);
}

}  // namespace qx
