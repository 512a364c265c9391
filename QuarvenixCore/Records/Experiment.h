#pragma once
// layer: shared record

#include <array>
#include <cstdint>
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

  /// The test lengths offered, in weeks.
  static constexpr std::array<int, 4> lengths{2, 4, 6, 8};

  /// A test of `weeks` weeks of the rule `ruleID` from the start of the day of `start`,
  /// seeded by the rule id and that instant's UTC calendar date, so the same rule and day
  /// always draw the same schedule.
  static Experiment plan(int weeks, std::string_view ruleID, Date start, const Calendar& calendar);
  /// `days` days drawn from `seed`: every weekday slot is on in half of its weeks (an odd
  /// count gives the extra week to on or off at random).
  static std::vector<bool> schedule(std::size_t days, std::uint64_t seed);

  /// `start` plus 86,400 seconds per scheduled day (elapsed time, not calendar days).
  Date end() const { return start + static_cast<double>(on.size()) * 86400.0; }
  /// Whole calendar days from `start` to the day of `date`; none outside the schedule.
  std::optional<std::size_t> dayNumber(Date date, const Calendar& calendar) const;
  /// True outside the schedule: the rule is simply on.
  bool isOn(Date date, const Calendar& calendar) const;
  /// False outside the schedule.
  bool isOffDay(Date date, const Calendar& calendar) const;

  bool operator==(const Experiment&) const = default;
};

/// {"start": <date>, "on": [<bool>, ...], "seed": <unsigned integer>}, all required; the
/// date in the current DateForm.
void to_json(nlohmann::json& j, const Experiment& experiment);
void from_json(const nlohmann::json& j, Experiment& experiment);

}  // namespace qx
