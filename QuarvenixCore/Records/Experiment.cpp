/*
 * Places a date on a rule's drawn on/off schedule and stores that schedule as JSON. isOn() and
 * isOffDay() both go through dayNumber(), which counts days in the calendar chosen by
 * dayCalendar(), so they are exact opposites for the same date. Zone calendars sit in a
 * process-wide cache behind a mutex.
 */
#include "Records/Experiment.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

Calendar Experiment::dayCalendar(const Calendar& calendar) const {
  if (!timeZone || *timeZone == calendar.timeZoneID()) return calendar;
  // Asked for every trip of a standing: each zone's calendar is made once. A zone this
  // system's time-zone data does not know counts in the calendar asked with.
  static std::mutex mutex;
  // An unknown zone is stored as an empty entry, so its failing construction is not tried again
  // for each date.
  static std::map<std::string, std::optional<Calendar>, std::less<>> made;
  std::lock_guard lock(mutex);
  auto found = made.find(*timeZone);
  if (found == made.end()) {
    std::optional<Calendar> zone;
    try {
      zone.emplace(*timeZone);
    } catch (const CalendarError&) {
    }
    found = made.emplace(*timeZone, std::move(zone)).first;
  }
  // Returns a copy while the lock is still held, so callers never touch the shared entry.
  return found->second.value_or(calendar);
}

std::optional<std::size_t> Experiment::dayNumber(Date date, const Calendar& asked) const {
  const Calendar calendar = dayCalendar(asked);
  auto days = calendar.daysBetween(start, calendar.startOfDay(date));
  // With 14 entries the valid days are 0 to 13; day 14, or any date before the start, gives none.
  // An empty schedule therefore covers no date.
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
  // Without a planned zone the key is left out, and reading turns a missing key back into none.
  json_coding::putOptional(j, "timeZone", experiment.timeZone);
}

void from_json(const nlohmann::json& j, Experiment& experiment) {
  Experiment out;
  out.start = json_coding::date(j, "start");
  const auto& on = json_coding::member(j, "on");
  // Checked first because the library's iteration also accepts values that are not arrays, such as
  // an object.
  if (!on.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"on\".");
  for (const auto& day : on) out.on.push_back(json_coding::toBool(day, "on"));
  out.seed = json_coding::toUInt(json_coding::member(j, "seed"), "seed");
  out.timeZone = json_coding::optionalText(j, "timeZone");
  experiment = std::move(out);
}

}  // namespace qx
