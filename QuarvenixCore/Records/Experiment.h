#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

/// A random-day test schedule of a rule: from `start`, one entry per day telling whether
/// the rule is on that day, drawn from `seed`.
struct Experiment {
  Date start{};
  std::vector<bool> on{};
  std::uint64_t seed{};
  /// The time zone the test was planned in (an IANA id). Its days are counted there, so a
  /// trader who moves to another zone keeps the on and off days the test was drawn on. None
  /// in a test stored before the zone was: its days are counted in the calendar asked with.
  std::optional<std::string> timeZone{};

  /// The test lengths offered, in weeks.
  static constexpr std::array<int, 4> lengths{2, 4, 6, 8};

  /// `start` plus 86,400 seconds per scheduled day (elapsed time, not calendar days).
  Date end() const { return start + static_cast<double>(on.size()) * 86400.0; }
  /// The calendar the test's days are counted in: that of `timeZone` when it is known,
  /// `calendar` otherwise.
  Calendar dayCalendar(const Calendar& calendar) const;
  /// Whole calendar days (of `dayCalendar`) from `start` to the day of `date`; none outside
  /// the schedule.
  std::optional<std::size_t> dayNumber(Date date, const Calendar& calendar) const;
  /// True outside the schedule: the rule is simply on.
  bool isOn(Date date, const Calendar& calendar) const;
  /// False outside the schedule.
  bool isOffDay(Date date, const Calendar& calendar) const;

  bool operator==(const Experiment&) const = default;
};

/// {"start": <date>, "on": [<bool>, ...], "seed": <unsigned integer>}, all required, and
/// "timeZone" (text) when known; the date in the current DateForm.
void to_json(nlohmann::json& j, const Experiment& experiment);
void from_json(const nlohmann::json& j, Experiment& experiment);

}  // namespace qx
