#include "Records/ManualStop.h"

#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

ManualStop ManualStop::today(Date now, const Calendar& calendar) {
  const auto start = calendar.startOfDay(now);
  // The calendar forms the next day for every time the system hands it; should it not,
  // one elapsed day still ends the stop.
  const auto next = calendar.addingDays(start, 1);
  return ManualStop{now, next ? *next : start + 86400.0};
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
