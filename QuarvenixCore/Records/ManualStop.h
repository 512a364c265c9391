#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

/// The trader's own stop for today: no trading from `setAt` until `until` (not at it).
struct ManualStop {
  Date setAt{};
  Date until{};

  /// The stop for the rest of `now`'s day: from `now` to the next local midnight, one
  /// calendar day after the day's start (23 or 25 hours on a day the clocks change).
  static ManualStop today(Date now, const Calendar& calendar);
  /// In force at `at`: from `setAt` up to, not at, `until`.
  bool holds(Date at) const { return setAt <= at && at < until; }
  /// The stop cut short at `at`; ending never lengthens it.
  ManualStop ended(Date at) const { return ManualStop{setAt, at < until ? at : until}; }
  /// "You set a stop at 15:20.", the time of `setAt` in the calendar's time zone.
  std::string line(const Calendar& calendar) const;

  bool operator==(const ManualStop&) const = default;
};

/// {"setAt": <date>, "until": <date>}, both required; dates in the current DateForm
/// (Foundation/JsonCoding.h).
void to_json(nlohmann::json& j, const ManualStop& stop);
void from_json(const nlohmann::json& j, ManualStop& stop);

}  // namespace qx
