#include "Records/Experiment.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/TextHash.h"

namespace qx {

Experiment Experiment::plan(int weeks, std::string_view ruleID, Date start, const Calendar& calendar) {
  Experiment out;
  out.start = calendar.startOfDay(start);
  std::string key(ruleID);
  key += '|';
  key += iso8601(out.start).substr(0, 10);
  out.seed = fnv1aHash(key);
  out.on = schedule(static_cast<std::size_t>(std::max(weeks, 0)) * 7, out.seed);
  return out;
}

std::vector<bool> Experiment::schedule(std::size_t days, std::uint64_t seed) {
  std::vector<bool> on(days, false);
  SplitMix64 generator(seed);
  for (std::size_t slot = 0; slot < std::min<std::size_t>(days, 7); ++slot) {
    std::vector<std::size_t> slotDays;
    for (std::size_t day = slot; day < days; day += 7) slotDays.push_back(day);
    for (std::size_t m = slotDays.size(); m >= 2; --m) {
      auto j = static_cast<std::size_t>(generator.index(static_cast<std::int64_t>(m)));
      if (j != m - 1) std::swap(slotDays[m - 1], slotDays[j]);
    }
    std::size_t k = slotDays.size() / 2;
    if (slotDays.size() % 2 == 1 && (generator.next() >> 63) != 0) ++k;
    for (std::size_t i = 0; i < k; ++i) on[slotDays[i]] = true;
  }
  return on;
}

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
