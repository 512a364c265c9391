#include "Records/ManualStop.h"

#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

ManualStop ManualStop::today(Date now, const Calendar& calendar) {
  const auto start = calendar.startOfDay(now);
  if (auto next = calendar.addingDays(start, 1); next && *next > now) return ManualStop{now, *next};
  // A time the calendar cannot place (beyond its range it pins dates to its last day, so
  // the "next day" may lie before `now`): the stop still ends one elapsed day on, from the
  // day's start when that is usable, else from `now`.
  const bool startUsable = start <= now && start + 86400.0 > now;
  return ManualStop{now, startUsable ? start + 86400.0 : now + 86400.0};
}

std::string ManualStop::line(const Calendar& calendar) const {
  return L10n("You set a stop at %@.", {Fmt::time(setAt, calendar)});
}

void to_json(nlohmann::json& j, const ManualStop& stop) {
  j = nlohmann::json{{"setAt", json_coding::encodeDate(stop.setAt)}, {"until", json_coding::encodeDate(stop.until)}};
}

void from_json(const nlohmann::json& j, ManualStop& stop) {
  stop = ManualStop{json_coding::date(j, "setAt"), json_coding::date(j, "until")};
}

}  // namespace qx
